// Text fields as scripts see them: the TextField objects of the fields on
// the display lists, createTextField, TextFormat, and fields bound to variables.
#include "swf/avm1/Interpreter.h"
#include "swf/avm1/Machine.h"
#include "swf/avm1/Pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

// Missing arguments read as undefined, so a setter called with none converts an undefined value
// instead of indexing past the vector.
Value arg(const Args& a, std::size_t i) {
    return i < a.size() ? a[i] : Value();
}
// Length of one matrix column: how far one unit along that axis is stretched, whatever the
// rotation. For a scale of 0.6 and a skew of 0.8 it gives 1.
double scaleOf(double a, double b) {
    return std::sqrt(a * a + b * b);
}
// Pixels to twips at 20 a pixel, rounded and clamped to plus or minus 2^30 so large values fit the
// 32-bit result. 1.26 px gives 25 twips, and an infinite quotient lands on the clamp.
std::int32_t twips(double pixels) {
    return std::int32_t(std::clamp(std::round(pixels * 20), -double(1 << 30), double(1 << 30)));
}
// Packs a colour as the number 0xRRGGBB that scripts see; alpha is dropped.
double rgbOf(const Rgba& c) {
    return double((c.r << 16) | (c.g << 8) | c.b);
}
// The inverse of rgbOf: the number is truncated, and its low 24 bits give red, green and blue,
// always fully opaque. For 0x1FF8040 the bytes are 0xFF, 0x80 and 0x40, and -1 wraps to white. NaN
// and the infinities become black.
Rgba rgbFrom(double n) {
    const auto v = std::isfinite(n) ? std::uint32_t(std::int64_t(n)) : 0u;
    return Rgba{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
}

// The alignment name scripts read. Left, and any value that matches no case, reads "left".
const char* alignName(EditText::Align a) {
    switch (a) {
    case EditText::Right:
        return "right";
    case EditText::Center:
        return "center";
    case EditText::Justify:
        return "justify";
    case EditText::Left:
        break;
    }
    return "left";
}

// The text of HTML without its tags: what the field's text property reads.
QString plainOfHtml(const QString& html) {
    QString out;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            // A '<' with no closing '>' ends the output there: the rest is taken as an unfinished
            // tag and dropped.
            const qsizetype end = html.indexOf(u'>', i);
            if (end < 0)
                break;
            // Tag names compare case-insensitively after trimming, but attributes are kept, so
            // "<BR >" counts as a break and "<br clear=all>" does not.
            const QString tag = html.mid(i + 1, end - i - 1).trimmed().toLower();
            if (tag == u"br" || tag == u"br/" || tag == u"/p")
                out += u'\r';
            i = end;
        } else if (c == u'&') {
            const qsizetype end = html.indexOf(u';', i);
            // With no ';' after the '&' (end is -1), or with "&;", the name is empty. No entity
            // then matches, and the '&' is kept as a plain character.
            const QString name = end > i ? html.mid(i + 1, end - i - 1) : QString();
            const char* known[][2] = {
                {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
            bool found = false;
            for (const auto& k : known)
                if (name == QLatin1String(k[0])) {
                    out += QLatin1String(k[1]);
                    // Skips past the ';' so the entity's letters are not copied too. "&amp;lt;"
                    // therefore yields "&lt;" and is not decoded twice.
                    i = end;
                    found = true;
                    break;
                }
            if (!found)
                out += c;
        } else {
            out += c;
        }
    }
    // For example, "<p>a</p><p>b</p>" first becomes "a\rb\r" and then "a\rb".
    if (out.endsWith(u'\r'))
        out.chop(1); // the last paragraph's end is not a line of its own
    return out;
}

// Escapes &, <, > and double quotes, so plain text on an HTML field reads back through htmlText as
// markup that shows the same characters.
QString escapeHtml(const QString& s) {
    QString out = s.toHtmlEscaped();
    return out;
}

// One entry per TextField property. installTextFields instantiates a getter and a setter from the
// templates below for each entry.
enum class Prop {
    Type,
    Text,
    HtmlText,
    Html,
    TextColor,
    Background,
    BackgroundColor,
    Border,
    BorderColor,
    AutoSize,
    WordWrap,
    Multiline,
    EmbedFonts,
    Selectable,
    Password,
    Variable,
    MaxChars,
    Length,
    X,
    Y,
    XScale,
    YScale,
    Alpha,
    Visible,
    Rotation,
    Name,
    Width,
    Height,
    Parent,
    Target,
};

// A script object's field, resolved afresh: the display object on its parent's list, and that
// parent. The parent scopes a bound variable and the field's target path.
struct FieldRef {
    DisplayObject* object = nullptr;
    MovieClip* parent = nullptr;
    // Null when the object no longer resolves to a text field. Every accessor then does nothing
    // and returns undefined.
    TextFieldState* state() const { return object ? object->field.get() : nullptr; }
};

// Both pointers stay null unless fieldOf finds the field still on its parent's display list, at
// its depth and with a matching serial.
FieldRef refOf(Machine& m, const Value& self) {
    FieldRef r;
    if (Object* o = self.object()) {
        r.object = m.fieldOf(o);
        r.parent = r.object ? o->fieldParent : nullptr;
    }
    return r;
}

// A bound field's variable follows what a script writes to the field.
void writeVariable(Machine& m, const FieldRef& r) {
    // Only a bound field with a known parent writes back. The variable is set by path on the
    // parent's timeline to the stored text as it stands.
    TextFieldState* s = r.state();
    if (!s || s->field.variableName.isEmpty() || !r.parent)
        return;
    m.setVariableAt(QString::fromUtf8(s->field.variableName), r.parent,
                    s->textIsHtml && s->field.html ? s->text : s->text);
}

// The switch is on a template constant, so each instantiation uses one case. Positions and sizes
// are stored in twips and returned in pixels; scales and alpha are returned as percentages.
template <Prop P> Value getField(Machine& m, const Value& self, const Args&) {
    const FieldRef r = refOf(m, self);
    TextFieldState* s = r.state();
    if (!s)
        return {};
    const EditText& f = s->field;
    const Matrix& mx = r.object->matrix;
    switch (P) {
    case Prop::Text:
        // Text stored as markup reads back with its tags stripped. Text set as plain reads back as
        // stored, even on an HTML field.
        return s->textIsHtml && f.html ? plainOfHtml(s->text) : s->text;
    case Prop::HtmlText:
        // Plain text on an HTML field is escaped so htmlText stays valid markup: "a<b" reads
        // "a&lt;b". A non-HTML field returns its text unchanged.
        return s->textIsHtml && f.html ? s->text : (f.html ? escapeHtml(s->text) : s->text);
    case Prop::Html:
        return f.html;
    case Prop::TextColor:
        // A field with no colour of its own reads as black, 0.
        return rgbOf(f.color.value_or(Rgba{0, 0, 0, 255}));
    case Prop::Background:
        return f.background;
    case Prop::BackgroundColor:
        return rgbOf(f.backgroundColor);
    case Prop::Border:
        return f.border;
    case Prop::BorderColor:
        return rgbOf(f.borderColor);
    case Prop::AutoSize:
        // When autoSize is on, it reads back the anchor's name; when it is off, it reads "none".
        return f.autoSize ? QString::fromLatin1(alignName(f.autoSizeAnchor))
                          : QStringLiteral("none");
    case Prop::WordWrap:
        return f.wordWrap;
    case Prop::Multiline:
        return f.multiline;
    case Prop::EmbedFonts:
        return f.useOutlines;
    case Prop::Selectable:
        return !f.noSelect;
    case Prop::Password:
        return f.password;
    case Prop::Variable:
        // An empty variable name reads as undefined, not as an empty string.
        return f.variableName.isEmpty() ? Value() : Value(QString::fromUtf8(f.variableName));
    case Prop::MaxChars:
        // A field with no limit reads undefined here.
        return f.maxLength ? Value(double(*f.maxLength)) : Value();
    case Prop::Type:
        return f.readOnly ? QStringLiteral("dynamic") : QStringLiteral("input");
    case Prop::Length:
        // Counts the characters of the text as the text property reads it, so tags and entities of
        // markup are not counted.
        return double((s->textIsHtml && f.html ? plainOfHtml(s->text) : s->text).size());
    case Prop::X:
        return mx.translateX / 20.0;
    case Prop::Y:
        return mx.translateY / 20.0;
    case Prop::XScale:
        return poseOf(*r.object).xScale * 100;
    case Prop::YScale:
        return poseOf(*r.object).yScale * 100;
    case Prop::Alpha:
        // alphaMult is kept in 256ths: 256 reads 100, and 128 reads 50.
        return r.object->colorTransform.alphaMult * 100.0 / 256.0;
    case Prop::Visible:
        return r.object->visible;
    case Prop::Rotation:
        return poseOf(*r.object).rotation;
    case Prop::Name:
        return QString::fromUtf8(r.object->name);
    case Prop::Width:
        // The box's width times the stretch of the x axis, in pixels. A box 2000 twips wide at a
        // stretch of 1.5 reads 150.
        return (f.bounds.xMax - f.bounds.xMin) * scaleOf(mx.scaleX, mx.rotateSkew0) / 20.0;
    case Prop::Height:
        return (f.bounds.yMax - f.bounds.yMin) * scaleOf(mx.rotateSkew1, mx.scaleY) / 20.0;
    case Prop::Parent:
        return m.clipObject(r.parent);
    case Prop::Target: {
        // The first seven characters of the parent's dotted path are dropped, and its dots become
        // slashes. A slash and the field's own name follow.
        QString path = m.targetPath(r.parent).mid(7).replace(u'.', u'/');
        return path + u'/' + QString::fromUtf8(r.object->name);
    }
    }
    return {};
}

template <Prop P> Value setField(Machine& m, const Value& self, const Args& a) {
    // Converting the value can run the movie's code (valueOf, toString),
    // which may remove the field: it is done before the field is looked up.
    const Value v = arg(a, 0);
    // Textual properties convert with toString and all others with toNumber. Each value is
    // converted once, before the field is looked up.
    constexpr bool textual = P == Prop::Text || P == Prop::HtmlText || P == Prop::AutoSize ||
                             P == Prop::Variable || P == Prop::Name;
    const double d = textual ? 0.0 : m.toNumber(v);
    // A boolean autoSize skips string conversion, so it reaches its case as a boolean. A null or
    // undefined variable also skips it and becomes an empty name, which unbinds the field.
    const QString text = textual && !(P == Prop::AutoSize && v.isBoolean()) &&
                                 !(P == Prop::Variable && v.isNullish())
                             ? m.toString(v)
                             : QString();
    m.limitString(text);
    const bool finite = std::isfinite(d);
    const FieldRef r = refOf(m, self);
    TextFieldState* s = r.state();
    if (!s)
        return {};
    EditText& f = s->field;
    Matrix& mx = r.object->matrix;
    switch (P) {
    case Prop::Text:
        // Setting text marks it as plain, so a later htmlText read escapes it on an HTML field.
        s->text = text;
        s->textIsHtml = false;
        writeVariable(m, r);
        break;
    case Prop::HtmlText:
        s->text = text;
        // The text counts as markup only if the field is HTML at this moment; otherwise the same
        // string is kept as plain text.
        s->textIsHtml = f.html;
        writeVariable(m, r);
        break;
    case Prop::Html:
        f.html = m.toBoolean(v);
        break;
    case Prop::TextColor:
        f.color = rgbFrom(d);
        break;
    case Prop::Background:
        f.background = m.toBoolean(v);
        break;
    case Prop::BackgroundColor:
        f.backgroundColor = rgbFrom(d);
        break;
    case Prop::Border:
        f.border = m.toBoolean(v);
        break;
    case Prop::BorderColor:
        f.borderColor = rgbFrom(d);
        break;
    case Prop::AutoSize: {
        // true anchors the field left and false turns autoSize off. A string is matched
        // case-insensitively, so "CENTER" anchors it at the centre.
        const QString name = text.toLower();
        if (v.isBoolean()) {
            f.autoSize = v.boolean();
            f.autoSizeAnchor = EditText::Left;
        } else if (name == u"left" || name == u"center" || name == u"right") {
            f.autoSize = true;
            f.autoSizeAnchor = name == u"left"     ? EditText::Left
                               : name == u"center" ? EditText::Center
                                                   : EditText::Right;
        } else {
            f.autoSize = false; // "none" and what Flash does not know
        }
        break;
    }
    case Prop::WordWrap:
        f.wordWrap = m.toBoolean(v);
        break;
    case Prop::Multiline:
        f.multiline = m.toBoolean(v);
        break;
    case Prop::EmbedFonts:
        f.useOutlines = m.toBoolean(v);
        break;
    case Prop::Selectable:
        f.noSelect = !m.toBoolean(v);
        break;
    case Prop::Password:
        f.password = m.toBoolean(v);
        break;
    case Prop::Variable:
        // Clearing bound lets the next syncTextFields pass seed a still-unset variable from this
        // field's text.
        f.variableName = text.toUtf8();
        s->bound = false;
        break;
    case Prop::Type: {
        // Only the two names count; anything else leaves the field as it is.
        const QString type = m.toString(v).toLower();
        if (type == QLatin1String("input"))
            f.readOnly = false;
        else if (type == QLatin1String("dynamic"))
            f.readOnly = true;
        break;
    }
    case Prop::MaxChars:
        // Null, NaN, the infinities, zero and negatives remove the limit. Other values are
        // truncated and capped: 70000 gives 65535, and 3.9 gives 3.
        if (v.isNullish() || !finite || d <= 0)
            f.maxLength.reset();
        else
            f.maxLength = std::uint16_t(std::min(d, 65535.0));
        break;
    case Prop::X:
        if (finite)
            mx.translateX = twips(d);
        break;
    case Prop::Y:
        if (finite)
            mx.translateY = twips(d);
        break;
    case Prop::XScale:
    case Prop::YScale: {
        if (!finite)
            break;
        // A percentage becomes a factor here: 50 becomes 0.5.
        setPoseScale(*r.object, P == Prop::XScale, d / 100);
        break;
    }
    case Prop::Alpha:
        if (finite)
            r.object->colorTransform.alphaMult =
                std::int16_t(std::clamp(d * 2.56, -32768.0, 32767.0));
        break;
    case Prop::Visible:
        r.object->visible = m.toBoolean(v);
        break;
    case Prop::Rotation: {
        if (!finite)
            break;
        setPoseRotation(*r.object, d);
        break;
    }
    case Prop::Name:
        r.object->name = text.toUtf8();
        break;
    case Prop::Width:
    case Prop::Height: {
        // A field's size is its box, not its scale.
        if (!finite || d < 0)
            break;
        // The box is resized so that, after the current stretch, it spans d pixels. With a stretch
        // of 2, a _width of 100 makes the box 50 px (1000 twips) wide, and xMin stays where it is.
        const bool w = P == Prop::Width;
        const double scale =
            w ? scaleOf(mx.scaleX, mx.rotateSkew0) : scaleOf(mx.rotateSkew1, mx.scaleY);
        // An axis collapsed to zero stretch cannot be sized through its box, so the value is
        // ignored.
        if (scale == 0)
            break;
        const std::int32_t size = twips(d / scale);
        if (w)
            f.bounds.xMax = f.bounds.xMin + size;
        else
            f.bounds.yMax = f.bounds.yMin + size;
        break;
    }
    case Prop::Length:
    case Prop::Parent:
    case Prop::Target:
        return {}; // read-only
    }
    // Every case that breaks reaches this point, including one that ignored its value. Only the
    // read-only properties, and a field that is gone, return earlier.
    r.object->scripted = true;
    s->changed();
    return {};
}

// --- TextFormat ---

const char* const kFormatNames[] = {
    "font",    "size",        "color",  "bold",       "italic",      "underline",
    "url",     "target",      "align",  "leftMargin", "rightMargin", "indent",
    "leading", "blockIndent", "bullet", "tabStops",   "kerning",     "letterSpacing"};

// Arguments fill font through leading, the first 13 names, in order. The rest, and any missing
// argument, start as null, which applyFormat treats as not set. The size of a constructor call is
// not checked against the count.
Value textFormatCtor(Machine& m, const Value& self, const Args& a) {
    Object* o = self.object();
    if (!o)
        return {};
    for (std::size_t i = 0; i < std::size(kFormatNames); ++i)
        m.set(o, QString::fromLatin1(kFormatNames[i]),
              i < 13 && i < a.size() ? a[i] : Value::null());
    return {};
}

// Builds the format through the global TextFormat as scripts currently see it. A result that is
// not an object gives null, and formatOf then returns undefined.
Object* makeFormat(Machine& m) {
    const Value ctor = m.get(m.global(), QStringLiteral("TextFormat"));
    return m.construct(ctor, {}).object();
}

// Reports the field's single format with twips turned into pixels. Properties a field does not
// keep read fixed values, tabStops keeps the constructor's null, and an unnamed font reads as
// Times New Roman.
Value formatOf(Machine& m, const EditText& f) {
    Object* o = makeFormat(m);
    if (!o)
        return {};
    auto put = [&](const char* name, const Value& v) { m.set(o, QString::fromLatin1(name), v); };
    put("font", f.fontName.isEmpty() ? QStringLiteral("Times New Roman") : f.fontName);
    put("size", f.height / 20.0);
    put("color", rgbOf(f.color.value_or(Rgba{0, 0, 0, 255})));
    put("bold", f.bold);
    put("italic", f.italic);
    put("underline", f.underline);
    put("url", QString());
    put("target", QString());
    put("align", QString::fromLatin1(alignName(f.align)));
    put("leftMargin", f.leftMargin / 20.0);
    put("rightMargin", f.rightMargin / 20.0);
    put("indent", f.indent / 20.0);
    put("leading", f.leading / 20.0);
    put("blockIndent", 0);
    put("bullet", false);
    put("kerning", false);
    put("letterSpacing", 0);
    return o;
}

// What a format sets (its null properties leave the field's alone).
void applyFormat(Machine& m, EditText& f, Object* format) {
    // Each property is read once; a null or undefined property leaves the field's value as it is.
    auto take = [&](const char* name, auto apply) {
        const Value v = m.get(format, QString::fromLatin1(name));
        if (!v.isNullish())
            apply(v);
    };
    // Pixels become twips clamped to the member's range, and NaN and the infinities become 0. A
    // left margin of 5 px, for example, is 100 twips.
    auto pixels = [&](const Value& v, double lo, double hi) {
        const double d = m.toNumber(v);
        return std::isfinite(d) ? std::clamp(d * 20, lo, hi) : 0.0;
    };
    take("font", [&](const Value& v) {
        f.fontName = m.toString(v);
        f.fontId.reset(); // a named font replaces the movie's
    });
    take("size", [&](const Value& v) {
        const double d = m.toNumber(v);
        if (std::isfinite(d))
            f.height = std::uint16_t(std::clamp(d, 0.0, 127.0) * 20);
    });
    take("color", [&](const Value& v) { f.color = rgbFrom(m.toNumber(v)); });
    take("bold", [&](const Value& v) { f.bold = m.toBoolean(v); });
    take("italic", [&](const Value& v) { f.italic = m.toBoolean(v); });
    take("underline", [&](const Value& v) { f.underline = m.toBoolean(v); });
    // An alignment name outside the four listed leaves the alignment as it is.
    take("align", [&](const Value& v) {
        const QString a = m.toString(v).toLower();
        if (a == u"left")
            f.align = EditText::Left;
        else if (a == u"right")
            f.align = EditText::Right;
        else if (a == u"center")
            f.align = EditText::Center;
        else if (a == u"justify")
            f.align = EditText::Justify;
    });
    take("leftMargin", [&](const Value& v) { f.leftMargin = std::uint16_t(pixels(v, 0, 65535)); });
    take("rightMargin",
         [&](const Value& v) { f.rightMargin = std::uint16_t(pixels(v, 0, 65535)); });
    take("indent", [&](const Value& v) { f.indent = std::uint16_t(pixels(v, 0, 65535)); });
    take("leading", [&](const Value& v) { f.leading = std::int16_t(pixels(v, -32768, 32767)); });
}

Value fieldSetTextFormat(Machine& m, const Value& self, const Args& a) {
    const FieldRef r = refOf(m, self);
    // The format is the last argument; a range before it is taken as the
    // whole text, since a field here keeps one format.
    Object* format = a.empty() ? nullptr : a.back().object();
    if (!r.state() || !format)
        return {};
    // Reading the format may run the movie's getters: the state stays alive.
    const std::shared_ptr<TextFieldState> state = r.object->field;
    applyFormat(m, state->field, format);
    state->changed();
    return {};
}

Value fieldGetTextFormat(Machine& m, const Value& self, const Args&) {
    const FieldRef r = refOf(m, self);
    return r.state() ? formatOf(m, r.state()->field) : Value();
}

Value fieldGetDepth(Machine& m, const Value& self, const Args&) {
    const FieldRef r = refOf(m, self);
    // Depths of script-made fields are stored offset by kScriptedDepths, and this takes the offset
    // off again: a field created at depth 3 reports 3.
    return r.object ? Value(double(r.object->depth) - kScriptedDepths) : Value();
}

Value fieldRemove(Machine& m, const Value& self, const Args&) {
    const FieldRef r = refOf(m, self);
    // Only a field at or above kScriptedDepths is removed; a field placed below that range stays.
    if (r.object && r.parent && r.object->depth >= kScriptedDepths)
        r.parent->removeAt(r.object->depth);
    return {};
}

Value clipCreateTextField(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = m.clipOf(self);
    // A call with fewer than six arguments creates nothing.
    if (!clip || a.size() < 6 || m.version() < 6) // a method from version 6 on
        return {};
    const QString name = m.toString(a[0]);
    const double depth = m.toNumber(a[1]);
    double box[4];
    for (int i = 0; i < 4; ++i) {
        // Whole pixels: Flash takes the place and size as integers.
        box[i] = std::trunc(m.toNumber(a[std::size_t(2 + i)]));
        if (!std::isfinite(box[i]))
            box[i] = 0;
    }
    // A depth that is no number is depth 0, as Flash's integer conversion gives.
    const double whole = std::isfinite(depth) ? std::trunc(depth) : 0.0;
    // Offsets the depth into the scripted range and clamps it to 16 bits. Depth 5 lands at
    // kScriptedDepths + 5, and a depth far below zero lands at 0.
    const auto at = std::uint16_t(std::clamp(whole + kScriptedDepths, 0.0, 65535.0));
    // Flash's defaults for a field a script makes: 12-point Times, black,
    // no border or background, one line.
    TextFieldState state;
    state.field.fontName = QStringLiteral("Times New Roman");
    state.field.height = 240;
    state.field.color = Rgba{0, 0, 0, 255};
    state.field.readOnly = true; // dynamic until a script makes it "input"
    // A negative size reaches back from the field's place.
    const std::int32_t w = twips(box[2]), h = twips(box[3]);
    // For example, a width of -100 px gives bounds from -2000 to 0 twips, so the box extends left
    // of the field's translation.
    state.field.bounds = Rect{std::min(0, w), std::max(0, w), std::min(0, h), std::max(0, h)};
    DisplayObject* placed = clip->placeTextField(at, name.toUtf8(), std::move(state));
    // With a null result there is nothing to position, and undefined is returned.
    if (!placed)
        return {};
    placed->matrix.translateX = twips(box[0]);
    placed->matrix.translateY = twips(box[1]);
    // Only movies from version 8 on get the new field back.
    return m.version() >= 8 ? Value(m.fieldObject(clip, *placed)) : Value();
}

} // namespace

// Builds the TextField prototype: one accessor pair per property, plus the format, depth and
// removal methods. It then adds the TextField and TextFormat globals and puts createTextField on
// the movie clip prototype, which must therefore already exist.
void Machine::installTextFields() {
    Object* proto = newObject(ObjectKind::Plain, m_objectProto);
    m_textFieldProto = proto;
    auto accessor = [&](const char* name, NativeFunction get, NativeFunction set) {
        setAccessor(proto, name, get, set);
    };
#define KAVIMO_FIELD(name, prop) accessor(name, getField<Prop::prop>, setField<Prop::prop>)
    KAVIMO_FIELD("text", Text);
    KAVIMO_FIELD("htmlText", HtmlText);
    KAVIMO_FIELD("html", Html);
    KAVIMO_FIELD("textColor", TextColor);
    KAVIMO_FIELD("background", Background);
    KAVIMO_FIELD("backgroundColor", BackgroundColor);
    KAVIMO_FIELD("border", Border);
    KAVIMO_FIELD("borderColor", BorderColor);
    KAVIMO_FIELD("autoSize", AutoSize);
    KAVIMO_FIELD("wordWrap", WordWrap);
    KAVIMO_FIELD("multiline", Multiline);
    KAVIMO_FIELD("embedFonts", EmbedFonts);
    KAVIMO_FIELD("selectable", Selectable);
    KAVIMO_FIELD("password", Password);
    KAVIMO_FIELD("variable", Variable);
    KAVIMO_FIELD("maxChars", MaxChars);
    KAVIMO_FIELD("type", Type);
    KAVIMO_FIELD("length", Length);
    KAVIMO_FIELD("_x", X);
    KAVIMO_FIELD("_y", Y);
    KAVIMO_FIELD("_xscale", XScale);
    KAVIMO_FIELD("_yscale", YScale);
    KAVIMO_FIELD("_alpha", Alpha);
    KAVIMO_FIELD("_visible", Visible);
    KAVIMO_FIELD("_rotation", Rotation);
    KAVIMO_FIELD("_name", Name);
    KAVIMO_FIELD("_width", Width);
    KAVIMO_FIELD("_height", Height);
    KAVIMO_FIELD("_parent", Parent);
    KAVIMO_FIELD("_target", Target);
#undef KAVIMO_FIELD
    auto method = [&](Object* o, const char* name, NativeFunction f) { setMethod(o, name, f); };
    method(proto, "setTextFormat", fieldSetTextFormat);
    // The "new" format methods share their functions with the plain ones, since a field keeps one
    // format.
    method(proto, "setNewTextFormat", fieldSetTextFormat);
    method(proto, "getTextFormat", fieldGetTextFormat);
    method(proto, "getNewTextFormat", fieldGetTextFormat);
    method(proto, "getDepth", fieldGetDepth);
    method(proto, "removeTextField", fieldRemove);
    // Calling the TextField constructor does nothing, so it creates no field of its own.
    setHidden(m_global, QStringLiteral("TextField"),
              newFunction([](Machine&, const Value&, const Args&) { return Value(); }, proto));
    Object* formatProto = newObject(ObjectKind::Plain, m_objectProto);
    setHidden(m_global, QStringLiteral("TextFormat"), newFunction(textFormatCtor, formatProto));
    method(m_clipProto, "createTextField", clipCreateTextField);
}

// Keeps one script object per field, cached by the display object's serial, so repeated lookups
// return the same object. The object records its parent, depth and serial rather than a pointer,
// so fieldOf can find the field again or reject it. An allocation abort gives null.
Object* Machine::fieldObject(MovieClip* parent, DisplayObject& object) {
    if (!parent || !object.field)
        return nullptr;
    if (const auto it = m_fields.find(object.serial); it != m_fields.end())
        return it->second;
    Object* o = nullptr;
    try {
        o = newObject(ObjectKind::Plain, m_textFieldProto);
    } catch (const Abort&) {
        return nullptr;
    }
    o->fieldParent = parent;
    o->fieldDepth = object.depth;
    o->fieldSerial = object.serial;
    m_fields[object.serial] = o;
    return o;
}

DisplayObject* Machine::fieldOf(Object* o) {
    // The field is looked up anew each time: one removed (or whose clip
    // went) reads as gone rather than as freed memory.
    if (!o || !o->fieldParent || !m_clips.contains(o->fieldParent))
        return nullptr;
    DisplayObject* d = o->fieldParent->displayObject(o->fieldDepth);
    // The same depth holding a different serial means another object took the place, so the lookup
    // does not resolve.
    return d && d->serial == o->fieldSerial && d->field ? d : nullptr;
}

// Finds the first field child, in the display list's iteration order, whose folded name equals
// folded. The caller must pass a name folded the same way.
Object* Machine::childField(MovieClip* clip, const QString& folded) {
    if (!clip)
        return nullptr;
    for (const auto& [depth, child] : clip->displayList())
        if (child.field && fold(QString::fromUtf8(child.name)) == folded)
            return fieldObject(clip, *clip->displayObject(depth));
    return nullptr;
}

// Does nothing when the clip has no script object. Otherwise the write runs inside guard.
void Machine::setVariableAt(const QString& path, MovieClip* target, const Value& v) {
    Object* o = clipObject(target);
    if (o)
        guard([&] { Interpreter(*this).setVariableAt(path, o, v); });
}

void Machine::syncTextFields() {
    // A field bound to a variable shows its value; a variable not yet set
    // takes the field's own text first. A field in a button's look names
    // variables of the button's timeline.
    // Reading a variable can run the movie's code (a getter, a valueOf)
    // that changes display lists, so the fields are gathered first and each
    // keeps its state alive; a clip gone meanwhile is skipped.
    struct Bound {
        MovieClip* scope;
        std::shared_ptr<TextFieldState> state;
    };
    std::vector<Bound> bound;
    // Clips inside a button's look keep the outer scope, so their fields resolve variables on the
    // button's timeline. The walk stops past 64 levels of nesting.
    std::function<void(MovieClip*, MovieClip*, int)> walk = [&](MovieClip* clip, MovieClip* scope,
                                                                int nesting) {
        if (!clip || nesting > 64)
            return;
        for (const auto& [depth, child] : clip->displayList()) {
            if (child.clip)
                walk(child.clip.get(), child.button ? scope : child.clip.get(), nesting + 1);
            if (child.field && !child.field->field.variableName.isEmpty())
                bound.push_back({scope, child.field});
        }
    };
    walk(m_root, m_root, 0);
    for (const Bound& b : bound) {
        Object* target = clipObject(b.scope);
        // Once m_budgetHit is set, no more variables are read, and the remaining fields keep their
        // text.
        if (!target || m_budgetHit)
            continue;
        TextFieldState& s = *b.state;
        const QString path = QString::fromUtf8(s.field.variableName);
        Value v;
        if (!guard([&] { v = Interpreter(*this).variableAt(path, target); }))
            continue;
        // An undefined variable is seeded from the field only on the first pass after binding, and
        // only if the field has text. After that, the field keeps its text while the variable
        // stays undefined.
        if (v.isUndefined()) {
            if (!s.bound && !s.text.isEmpty())
                guard([&] { Interpreter(*this).setVariableAt(path, target, s.text); });
            s.bound = true;
            continue;
        }
        s.bound = true;
        QString shown;
        // toString can run the movie's code; if it fails, the field is left as it is.
        if (!guard([&] { shown = toString(v); }))
            continue;
        // Only a real change replaces the text, marks it as HTML if the field is HTML, and
        // notifies the state.
        if (shown != s.text) {
            s.text = shown;
            s.textIsHtml = s.field.html;
            s.changed();
        }
    }
}

} // namespace kavimo::swf::avm1
