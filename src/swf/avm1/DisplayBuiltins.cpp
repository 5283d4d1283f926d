// What scripts do to how clips are shown: depths, script masks, filters,
// colour transforms, cached bitmaps and opaque backgrounds.
#include "swf/avm1/DisplayBuiltins.h"

#include "swf/SwfRecordReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <tuple>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

Value arg(const Args& a, std::size_t i) { return i < a.size() ? a[i] : Value(); }

// A script depth as the display list keeps it; nullopt past what the list holds.
std::optional<std::uint16_t> listDepth(double scriptDepth) {
    if (!std::isfinite(scriptDepth))
        return std::nullopt;
    // A fractional depth rounds down before the scripted offset is added, so 2.7 becomes
    // kScriptedDepths + 2.
    const double d = std::floor(scriptDepth) + kScriptedDepths;
    if (d < 0 || d > 65535)
        return std::nullopt;
    return std::uint16_t(d);
}

// --- depths ---

Value clipSwapDepths(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = m.clipOf(self);
    MovieClip* parent = clip ? clip->parent() : nullptr;
    // A clip without a parent, or one that is on no list, cannot be swapped.
    if (!parent || !clip->self())
        return {};
    std::optional<std::uint16_t> to;
    // A clip argument must share this clip's parent and gives its own list depth. Any other value
    // except undefined is read as a script depth. A depth that falls outside the list's range
    // leaves 'to' empty, so nothing is swapped.
    if (MovieClip* other = m.clipOf(arg(a, 0))) {
        if (other->parent() != parent || !other->self())
            return {};
        to = other->depth();
    } else if (!arg(a, 0).isUndefined()) {
        to = listDepth(m.toNumber(arg(a, 0)));
    }
    if (to)
        parent->swapDepths(clip->depth(), *to);
    return {};
}

Value clipNextHighestDepth(Machine& m, const Value& self, const Args&) {
    MovieClip* clip = m.clipOf(self);
    if (!clip)
        return {};
    const auto& list = clip->displayList();
    if (list.empty())
        return 0;
    // Takes the last entry of the list as its highest depth and turns it back into a script depth
    // plus one; for example an entry at kScriptedDepths + 4 gives 5. The result is floored at 0
    // when every entry lies below the scripted range.
    return std::max(0.0, double(list.rbegin()->first) - kScriptedDepths + 1);
}

Value clipInstanceAtDepth(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = m.clipOf(self);
    const auto depth = listDepth(m.toNumber(arg(a, 0)));
    if (!clip || !depth)
        return {};
    const DisplayObject* o = clip->displayObject(*depth);
    // Only an entry that holds a clip gives an object; any other display object at that depth
    // gives undefined.
    return o && o->clip ? Value(m.clipObject(o->clip.get())) : Value();
}

// --- masks ---

// The clip a path names, from base: "a.b", "a/b", "/a", "_level0:a",
// "_root.a", "_parent.a", or a member holding a clip; null when there is none.
MovieClip* clipAtPath(Machine& m, const QString& path, MovieClip* base) {
    MovieClip* cur = base;
    qsizetype i = 0;
    if (path.startsWith(u'/')) {
        cur = m.root();
        i = 1;
    }
    // Segments end at '/', ':' or '.'. Using <= lets the last segment be read: at the end the
    // segment is empty and is skipped, and the loop stops. An empty path therefore returns base
    // unchanged. A member that is not a clip makes cur null, and the walk ends with null.
    while (cur && i <= path.size()) {
        qsizetype next = i;
        while (next < path.size() && path[next] != u'/' && path[next] != u':' && path[next] != u'.')
            ++next;
        // ".." reads as the parent, as slash paths write it.
        if (path.mid(i, 2) == QLatin1String("..")) {
            cur = cur->parent();
            // Skips both dots and the separator after them, so "../a" moves to the parent and then
            // reads "a".
            i += 3;
            continue;
        }
        const QString seg = path.mid(i, next - i);
        i = next + 1;
        if (seg.isEmpty())
            continue;
        // Only the special names are matched without regard to case; an ordinary segment is looked
        // up as written. For example "_ROOT.a" goes to the root and then to its member "a".
        const QString f = seg.toLower();
        if (f == QLatin1String("_root") || f == QLatin1String("_level0"))
            cur = m.root();
        else if (f == QLatin1String("_parent"))
            cur = cur->parent();
        else if (f != QLatin1String("this"))
            cur = m.clipOf(m.get(m.clipObject(cur), seg));
    }
    return cur;
}

// The clip or text field a value is, as an end of a mask, and its object
// (null when it is neither or on no list).
std::pair<MaskEnd, DisplayObject*> maskEndOf(Machine& m, const Value& v) {
    if (MovieClip* clip = m.clipOf(v)) {
        const MaskEnd end = clip->asMaskEnd();
        // The object is reported only when the end has a parent, so a clip on no list cannot take
        // part in a mask.
        return {end, end.parent ? clip->self() : nullptr};
    }
    Object* o = v.object();
    if (DisplayObject* field = m.fieldOf(o))
        return {MaskEnd{o->fieldParent, field->serial}, field};
    return {};
}

// Clips and text fields alike mask and are masked (a field borrows the
// method from clips). The mask is a clip or field, or a path to a clip
// found from where the masked object sits; null or undefined takes the
// mask away. Anything else, or a path that names nothing, leaves the mask
// as it was.
Value clipSetMask(Machine& m, const Value& self, const Args& a) {
    const auto [masked, maskedObject] = maskEndOf(m, self);
    // Returns false when self is on no list or no argument was given.
    if (!maskedObject || a.empty())
        return false;
    MaskEnd mask{};
    DisplayObject* maskObject = nullptr;
    if (a[0].isString() || a[0].isNumber()) {
        MovieClip* clip = m.clipOf(self);
        // A path is resolved from the masked clip's parent, or from the clip itself when it has no
        // parent; for a text field it is resolved from the field's parent.
        MovieClip* base = clip ? (clip->parent() ? clip->parent() : clip) : masked.parent;
        MovieClip* named = clipAtPath(m, m.toString(a[0]), base);
        if (!named)
            return false;
        std::tie(mask, maskObject) = maskEndOf(m, m.clipObject(named));
        if (!maskObject)
            return false;
    } else if (!a[0].isNullish()) {
        std::tie(mask, maskObject) = maskEndOf(m, a[0]);
        if (!maskObject)
            return false;
    }
    // An object that was a mask of the timeline's (clip depth) is one no
    // longer once a script masks it or masks with it.
    for (DisplayObject* o : {maskedObject, maskObject})
        if (o)
            o->clipDepth = 0;
    MovieClip::setScriptMask(masked, mask);
    return true;
}

// --- filters ---

// A filter's kind by the name of its class under flash.filters.
constexpr const char* kFilterClasses[] = {"DropShadowFilter", "BlurFilter",        "GlowFilter",
                                          "BevelFilter",      "GradientGlowFilter", "ConvolutionFilter",
                                          "ColorMatrixFilter", "GradientBevelFilter"};
// A hidden number on each filter object. It indexes kFilterClasses and is also the kind byte
// written by writeFilter.
const QString kFilterKind = QStringLiteral("__filterKind");

// Undefined and non-finite values both fall back to the given default.
double number(Machine& m, Object* o, const char* name, double otherwise) {
    const Value v = m.get(o, QString::fromLatin1(name));
    if (v.isUndefined())
        return otherwise;
    const double d = m.toNumber(v);
    return std::isfinite(d) ? d : otherwise;
}
bool flag(Machine& m, Object* o, const char* name) {
    return m.toBoolean(m.get(o, QString::fromLatin1(name)));
}

// Builds a filter list byte by byte, with multi-byte values in little-endian order.
class FilterWriter {
  public:
    void u8(int v) { out.append(char(std::uint8_t(v))); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.append(char(std::uint8_t(v >> (8 * i))));
    }
    void fixed(double v) {
        // A 16.16 value: 4 gives 0x00040000. The clamp keeps the product within int32.
        u32(std::uint32_t(std::int32_t(std::clamp(v, -32767.0, 32767.0) * 65536)));
    }
    void fixed8(double v) {
        // An 8.8 value written low byte first: 1 gives 256, which is written as the bytes 0x00 and
        // 0x01.
        const auto s = std::uint16_t(std::int16_t(std::clamp(v, -127.0, 127.0) * 256));
        u8(s & 0xff), u8(s >> 8);
    }
    void real(double v) { u32(std::bit_cast<std::uint32_t>(float(v))); }
    void rgba(double color, double alpha) {
        // Only the low 24 bits of the colour are kept, written as R, G, B. Alpha runs from 0 to 1
        // and is scaled to a byte, so 0.5 rounds to 128.
        const auto c = std::uint32_t(std::int64_t(color) & 0xffffff);
        u8(int(c >> 16)), u8(int(c >> 8) & 0xff), u8(int(c & 0xff));
        u8(int(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)));
    }
    QByteArray out;
};

double blur(Machine& m, Object* o, const char* name, double otherwise) {
    return std::clamp(number(m, o, name, otherwise), 0.0, 255.0);
}
int quality(Machine& m, Object* o, int bits) {
    // Keeps the quality within a field of the given width; 5 bits allow 0 to 31.
    return std::clamp(int(number(m, o, "quality", 1)), 0, (1 << bits) - 1);
}
double radians(Machine& m, Object* o) {
    return number(m, o, "angle", 45) * std::numbers::pi / 180;
}

// Writes one filter object as a placement stores it; false for what is not a filter.
bool writeFilter(Machine& m, Object* o, FilterWriter& w) {
    const Value kind = o ? m.get(o, kFilterKind) : Value();
    if (!kind.isNumber())
        return false;
    // The kind byte is written before the switch, so each case writes only its body.
    const int k = int(kind.number());
    w.u8(k);
    switch (k) {
    case 0: // drop shadow
    case 2: // glow
        // Drop shadow and glow share one layout; a glow leaves out the angle and distance, and the
        // defaults depend on the kind.
        w.rgba(number(m, o, "color", k == 0 ? 0 : 0xff0000), number(m, o, "alpha", 1));
        w.fixed(blur(m, o, "blurX", k == 0 ? 4 : 6));
        w.fixed(blur(m, o, "blurY", k == 0 ? 4 : 6));
        if (k == 0) {
            w.fixed(radians(m, o));
            w.fixed(number(m, o, "distance", 4));
        }
        w.fixed8(std::clamp(number(m, o, "strength", k == 0 ? 1 : 2), 0.0, 255.0));
        // The flags byte holds inner in bit 7, knockout in bit 6, composite in bit 5 and quality
        // in the low bits; for example inner set with quality 3 gives 0xA3. A drop shadow clears
        // composite when hideObject is true. For a glow, the bit depends on a member named __never
        // and stays set while that member is falsy.
        w.u8(int(flag(m, o, "inner")) << 7 | int(flag(m, o, "knockout")) << 6 |
             int(!flag(m, o, k == 0 ? "hideObject" : "__never")) << 5 | quality(m, o, 5));
        return true;
    case 1: // blur
        w.fixed(blur(m, o, "blurX", 4));
        w.fixed(blur(m, o, "blurY", 4));
        // Blur quality takes the top five bits and the low three are zero, so quality 1 gives
        // 0x08.
        w.u8(quality(m, o, 5) << 3);
        return true;
    case 3: // bevel
    case 4: // gradient glow
    case 7: // gradient bevel
    {
        if (k == 3) {
            w.rgba(number(m, o, "highlightColor", 0xffffff), number(m, o, "highlightAlpha", 1));
            w.rgba(number(m, o, "shadowColor", 0), number(m, o, "shadowAlpha", 1));
        } else {
            Object* colors = m.get(o, QStringLiteral("colors")).object();
            Object* alphas = m.get(o, QStringLiteral("alphas")).object();
            Object* ratios = m.get(o, QStringLiteral("ratios")).object();
            // At most 15 stops are written, and the count comes from colors alone. Shorter alphas
            // and ratios arrays are padded with 1 and 0.
            const std::size_t n =
                colors && colors->kind == ObjectKind::Array ? std::min<std::size_t>(colors->elements.size(), 15) : 0;
            auto at = [&](Object* list, std::size_t i, double otherwise) {
                if (!list || list->kind != ObjectKind::Array || i >= list->elements.size())
                    return otherwise;
                const double d = m.toNumber(list->elements[i]);
                return std::isfinite(d) ? d : otherwise;
            };
            w.u8(int(n));
            for (std::size_t i = 0; i < n; ++i)
                w.rgba(at(colors, i, 0), at(alphas, i, 1));
            for (std::size_t i = 0; i < n; ++i)
                w.u8(int(std::clamp(at(ratios, i, 0), 0.0, 255.0)));
        }
        w.fixed(blur(m, o, "blurX", 4));
        w.fixed(blur(m, o, "blurY", 4));
        w.fixed(radians(m, o));
        w.fixed(number(m, o, "distance", 4));
        w.fixed8(std::clamp(number(m, o, "strength", 1), 0.0, 255.0));
        const QString type = m.toString(m.get(o, QStringLiteral("type")));
        // "inner" or an empty type sets bit 7, and "full" sets bit 4 and clears bit 7. Any other
        // string, such as "outer", sets neither. Composite (bit 5) is always set, and quality gets
        // only 4 bits here.
        const bool inner = type == QLatin1String("inner") || type.isEmpty();
        const bool full = type == QLatin1String("full");
        w.u8(int(inner && !full) << 7 | int(flag(m, o, "knockout")) << 6 | 1 << 5 | int(full) << 4 |
             quality(m, o, 4));
        return true;
    }
    case 5: { // convolution
        // Each dimension is kept within 0 to 15. Then x*y floats follow, with missing or
        // non-finite entries written as 0; a 3 by 3 matrix writes 9.
        const int x = std::clamp(int(number(m, o, "matrixX", 0)), 0, 15);
        const int y = std::clamp(int(number(m, o, "matrixY", 0)), 0, 15);
        w.u8(x), w.u8(y);
        w.real(number(m, o, "divisor", 1));
        w.real(number(m, o, "bias", 0));
        Object* matrix = m.get(o, QStringLiteral("matrix")).object();
        for (int i = 0; i < x * y; ++i) {
            double v = 0;
            if (matrix && matrix->kind == ObjectKind::Array && std::size_t(i) < matrix->elements.size())
                v = m.toNumber(matrix->elements[std::size_t(i)]);
            w.real(std::isfinite(v) ? v : 0);
        }
        w.rgba(number(m, o, "color", 0), number(m, o, "alpha", 0));
        const Value preserve = m.get(o, QStringLiteral("preserveAlpha"));
        const Value clamp = m.get(o, QStringLiteral("clamp"));
        // Clamp goes in bit 1 and preserveAlpha in bit 0, and each is treated as true when
        // undefined.
        w.u8(int(clamp.isUndefined() || m.toBoolean(clamp)) << 1 |
             int(preserve.isUndefined() || m.toBoolean(preserve)));
        return true;
    }
    case 6: { // colour matrix
        Object* matrix = m.get(o, QStringLiteral("matrix")).object();
        for (int i = 0; i < 20; ++i) {
            // Without a matrix each entry defaults to the identity: indices 0, 6, 12 and 18 are 1
            // and the rest are 0, across 20 floats.
            double v = i % 6 == 0 && i < 19 ? 1 : 0;
            if (matrix && matrix->kind == ObjectKind::Array && std::size_t(i) < matrix->elements.size())
                v = m.toNumber(matrix->elements[std::size_t(i)]);
            w.real(std::isfinite(v) ? v : 0);
        }
        return true;
    }
    default:
        return false;
    }
}

Object* filtersPackage(Machine& m) {
    // Returns flash.filters from the global object, or null when either link is missing.
    Object* flash = m.get(m.global(), QStringLiteral("flash")).object();
    Object* filters = flash ? m.get(flash, QStringLiteral("filters")).object() : nullptr;
    return filters;
}

// A new filter object of kind k, with the class's prototype when the movie still has it.
Object* newFilter(Machine& m, int k) {
    Object* proto = nullptr;
    if (Object* package = filtersPackage(m))
        if (Object* ctor = m.get(package, QString::fromLatin1(kFilterClasses[k])).object())
            proto = m.get(ctor, QStringLiteral("prototype")).object();
    Object* o = m.newObject(ObjectKind::Plain, proto ? proto : m.objectProto());
    m.setHidden(o, kFilterKind, k);
    return o;
}

void setColor(Machine& m, Object* o, const char* color, const char* alpha, Rgba c) {
    m.set(o, QString::fromLatin1(color), double((c.r << 16) | (c.g << 8) | c.b));
    m.set(o, QString::fromLatin1(alpha), c.a / 255.0);
}

// The filter objects a stored list describes; what is damaged ends the list.
Value readFilters(Machine& m, QByteArrayView bytes) {
    SwfRecordReader in(bytes);
    const int count = in.u8();
    std::vector<Value> out;
    // Reads the list that writeFilter produces. A kind above 7 or a reader that has run out ends
    // the loop.
    for (int i = 0; i < count && in.ok(); ++i) {
        const int k = in.u8();
        if (!in.ok() || k > 7)
            break;
        Object* o = newFilter(m, k);
        auto set = [&](const char* name, const Value& v) { m.set(o, QString::fromLatin1(name), v); };
        auto degrees = [](double r) { return r * 180 / std::numbers::pi; };
        switch (k) {
        case 0:
        case 2: {
            setColor(m, o, "color", "alpha", in.rgba());
            set("blurX", in.fixed());
            set("blurY", in.fixed());
            if (k == 0) {
                set("angle", degrees(in.fixed()));
                set("distance", in.fixed());
            }
            set("strength", in.fixed8());
            set("inner", in.flag());
            set("knockout", in.flag());
            const bool composite = in.flag();
            // Only a drop shadow keeps the composite bit, as hideObject inverted; a glow reads the
            // bit and drops it.
            if (k == 0)
                set("hideObject", !composite);
            set("quality", double(in.ub(5)));
            break;
        }
        case 1:
            set("blurX", in.fixed());
            set("blurY", in.fixed());
            set("quality", double(in.ub(5)));
            // Skips the three low bits that the writer leaves as zero.
            in.ub(3);
            break;
        case 3:
        case 4:
        case 7: {
            if (k == 3) {
                setColor(m, o, "highlightColor", "highlightAlpha", in.rgba());
                setColor(m, o, "shadowColor", "shadowAlpha", in.rgba());
            } else {
                // The stop count is used as read here; the 15-stop limit applies only when
                // writing.
                const int n = in.u8();
                std::vector<Value> colors, alphas, ratios;
                for (int j = 0; j < n && in.ok(); ++j) {
                    const Rgba c = in.rgba();
                    colors.push_back(double((c.r << 16) | (c.g << 8) | c.b));
                    alphas.push_back(c.a / 255.0);
                }
                for (int j = 0; j < n && in.ok(); ++j)
                    ratios.push_back(double(in.u8()));
                set("colors", m.newArray(std::move(colors)));
                set("alphas", m.newArray(std::move(alphas)));
                set("ratios", m.newArray(std::move(ratios)));
            }
            set("blurX", in.fixed());
            set("blurY", in.fixed());
            set("angle", degrees(in.fixed()));
            set("distance", in.fixed());
            set("strength", in.fixed8());
            const bool inner = in.flag();
            set("knockout", in.flag());
            // Skips the composite bit. The full bit read next wins over inner when the type is
            // chosen.
            in.flag();
            const bool onTop = in.flag();
            set("type", onTop ? "full" : inner ? "inner" : "outer");
            set("quality", double(in.ub(4)));
            break;
        }
        case 5: {
            const int x = in.u8(), y = in.u8();
            set("matrixX", x);
            set("matrixY", y);
            set("divisor", double(std::bit_cast<float>(in.u32())));
            set("bias", double(std::bit_cast<float>(in.u32())));
            std::vector<Value> matrix;
            for (int j = 0; j < x * y && in.ok(); ++j)
                matrix.push_back(double(std::bit_cast<float>(in.u32())));
            set("matrix", m.newArray(std::move(matrix)));
            setColor(m, o, "color", "alpha", in.rgba());
            // Skips six reserved bits so that clamp and preserveAlpha line up with bits 1 and 0 of
            // the writer.
            in.ub(6);
            set("clamp", in.flag());
            set("preserveAlpha", in.flag());
            break;
        }
        case 6: {
            std::vector<Value> matrix;
            for (int j = 0; j < 20 && in.ok(); ++j)
                matrix.push_back(double(std::bit_cast<float>(in.u32())));
            set("matrix", m.newArray(std::move(matrix)));
            break;
        }
        }
        // A filter is created before its fields are read, but it joins the result only if the
        // reader is still in order after them.
        if (in.ok())
            out.push_back(o);
    }
    return m.newArray(std::move(out));
}

Value clipGetFilters(Machine& m, const Value& self, const Args&) {
    MovieClip* clip = m.clipOf(self);
    DisplayObject* o = clip ? clip->self() : nullptr;
    if (!o || !o->filters)
        return m.newArray();
    // The stored bytes are parsed again on every read, so each access returns new filter objects.
    return readFilters(m, *o->filters);
}

Value clipSetFilters(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = m.clipOf(self);
    DisplayObject* o = clip ? clip->self() : nullptr;
    if (!o)
        return {};
    Object* list = arg(a, 0).object();
    // Anything that is not an array clears the filters.
    if (!list || list->kind != ObjectKind::Array) {
        o->filters.reset();
        return {};
    }
    FilterWriter w;
    int count = 0;
    // A placeholder for the count, filled in once the entries have been written.
    w.u8(0);
    // The stored list counts in a byte.
    for (const Value& v : list->elements)
        if (count < 255 && writeFilter(m, v.object(), w))
            ++count;
    w.out[0] = char(std::uint8_t(count));
    // A list in which no entry was a filter is stored as no filters rather than as a lone zero
    // count.
    if (count == 0)
        o->filters.reset();
    else
        o->filters = w.out;
    return {};
}

// Each filter class sets its own properties from its arguments, in order,
// or its defaults.
struct FilterClass {
    int kind;
    // The names in constructor-argument order, each with the value used when its argument is
    // missing.
    std::vector<std::pair<const char*, Value>> params;
};

const std::vector<FilterClass>& filterClasses() {
    static const std::vector<FilterClass> classes = {
        {0, {{"distance", 4}, {"angle", 45}, {"color", 0}, {"alpha", 1}, {"blurX", 4}, {"blurY", 4},
             {"strength", 1}, {"quality", 1}, {"inner", false}, {"knockout", false}, {"hideObject", false}}},
        {1, {{"blurX", 4}, {"blurY", 4}, {"quality", 1}}},
        {2, {{"color", 0xff0000}, {"alpha", 1}, {"blurX", 6}, {"blurY", 6}, {"strength", 2},
             {"quality", 1}, {"inner", false}, {"knockout", false}}},
        {3, {{"distance", 4}, {"angle", 45}, {"highlightColor", 0xffffff}, {"highlightAlpha", 1},
             {"shadowColor", 0}, {"shadowAlpha", 1}, {"blurX", 4}, {"blurY", 4}, {"strength", 1},
             {"quality", 1}, {"type", "inner"}, {"knockout", false}}},
        {4, {{"distance", 4}, {"angle", 45}, {"colors", Value()}, {"alphas", Value()}, {"ratios", Value()},
             {"blurX", 4}, {"blurY", 4}, {"strength", 1}, {"quality", 1}, {"type", "inner"},
             {"knockout", false}}},
        {5, {{"matrixX", 0}, {"matrixY", 0}, {"matrix", Value()}, {"divisor", 1}, {"bias", 0},
             {"preserveAlpha", true}, {"clamp", true}, {"color", 0}, {"alpha", 0}}},
        {6, {{"matrix", Value()}}},
        {7, {{"distance", 4}, {"angle", 45}, {"colors", Value()}, {"alphas", Value()}, {"ratios", Value()},
             {"blurX", 4}, {"blurY", 4}, {"strength", 1}, {"quality", 1}, {"type", "inner"},
             {"knockout", false}}},
    };
    return classes;
}

Value constructFilter(Machine& m, const Value& self, const Args& a, int kind) {
    Object* o = self.object();
    if (!m.constructing || !o)
        return {};
    m.setHidden(o, kFilterKind, kind);
    const FilterClass& c = filterClasses()[std::size_t(kind)];
    for (std::size_t i = 0; i < c.params.size(); ++i) {
        Value v = i < a.size() ? a[i] : c.params[i].second;
        // Arrays are the filter's own: a later change to the argument does not reach it.
        if (Object* list = v.object(); list && list->kind == ObjectKind::Array)
            v = m.newArray(list->elements);
        // A ColorMatrixFilter with no matrix gets the 4 by 5 identity. For kinds 4, 5 and 7 any
        // undefined value becomes an empty array; their array parameters default to undefined, so
        // those start empty.
        if (v.isUndefined() && (kind == 6 && i == 0)) {
            std::vector<Value> identity(20, 0.0);
            for (int j : {0, 6, 12, 18})
                identity[std::size_t(j)] = 1.0;
            v = m.newArray(std::move(identity));
        } else if (v.isUndefined() && (kind == 4 || kind == 5 || kind == 7)) {
            v = m.newArray();
        }
        m.set(o, QString::fromLatin1(c.params[i].first), v);
    }
    return {};
}

// BitmapFilter's constructor; the class exists only to carry the shared clone method.
Value noFilter(Machine&, const Value&, const Args&) { return {}; }

template <int Kind>
Value filterCtor(Machine& m, const Value& self, const Args& a) {
    return constructFilter(m, self, a, Kind);
}

Value filterClone(Machine& m, const Value& self, const Args&) {
    Object* o = self.object();
    const Value kind = o ? m.get(o, kFilterKind) : Value();
    if (!kind.isNumber())
        return {};
    FilterWriter w;
    w.u8(1);
    // Copies by writing a one-filter list and reading it back, so the clone holds values in stored
    // form; for example a blurX of 300 comes back as 255.
    if (!writeFilter(m, o, w))
        return {};
    Object* list = readFilters(m, w.out).object();
    return list && !list->elements.empty() ? list->elements[0] : Value();
}

// --- colour transforms ---

const char* const kColorFields[] = {"redMultiplier", "greenMultiplier", "blueMultiplier",
                                    "alphaMultiplier", "redOffset",     "greenOffset",
                                    "blueOffset",     "alphaOffset"};

Value colorTransformCtor(Machine& m, const Value& self, const Args& a) {
    Object* o = self.object();
    if (!m.constructing || !o)
        return {};
    for (int i = 0; i < 8; ++i) {
        const double otherwise = i < 4 ? 1 : 0;
        // Multipliers default to 1 and offsets to 0; a given argument is kept as converted, NaN
        // included.
        double v = std::size_t(i) < a.size() ? m.toNumber(a[std::size_t(i)]) : otherwise;
        m.set(o, QString::fromLatin1(kColorFields[i]), v);
    }
    return {};
}

Value colorTransformGetRgb(Machine& m, const Value& self, const Args&) {
    Object* o = self.object();
    if (!o)
        return {};
    // Each offset is truncated and kept within 0 to 255.
    auto channel = [&](int i) { return std::clamp(int(number(m, o, kColorFields[4 + i], 0)), 0, 255); };
    return double(channel(0) << 16 | channel(1) << 8 | channel(2));
}

Value colorTransformSetRgb(Machine& m, const Value& self, const Args& a) {
    Object* o = self.object();
    if (!o)
        return {};
    const auto rgb = std::uint32_t(toInt32(m.toNumber(arg(a, 0))));
    for (int i = 0; i < 3; ++i) {
        m.set(o, QString::fromLatin1(kColorFields[i]), 0.0);
        // As with Color.setRGB, the multipliers become 0 and the offsets take the colour's bytes;
        // 0xff8000 gives 255, 128 and 0, and alpha is left alone.
        m.set(o, QString::fromLatin1(kColorFields[4 + i]), double((rgb >> (16 - 8 * i)) & 0xff));
    }
    return {};
}

Value colorTransformToString(Machine& m, const Value& self, const Args&) {
    Object* o = self.object();
    if (!o)
        return {};
    QStringList parts;
    for (const char* f : kColorFields)
        parts << QStringLiteral("%1=%2").arg(QLatin1String(f), m.toString(m.get(o, QString::fromLatin1(f))));
    // The result has the form "(redMultiplier=1, ..., alphaOffset=0)", in field order.
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

Value colorTransformConcat(Machine& m, const Value& self, const Args& a) {
    Object* o = self.object();
    Object* second = arg(a, 0).object();
    if (!o || !second)
        return {};
    // This transform then applied after the second: offsets go through our multipliers.
    double mine[8], theirs[8];
    for (int i = 0; i < 8; ++i) {
        mine[i] = number(m, o, kColorFields[i], i < 4 ? 1 : 0);
        theirs[i] = number(m, second, kColorFields[i], i < 4 ? 1 : 0);
    }
    for (int i = 0; i < 4; ++i) {
        // Worked case: a red multiplier of 0.5 and an offset of 10 here, with a multiplier of 2
        // and an offset of 100 in the second, give an offset of 10 + 100*0.5 = 60 and a multiplier
        // of 1. Both results are computed from the saved copies, so the order of the two sets does
        // not matter.
        m.set(o, QString::fromLatin1(kColorFields[4 + i]), mine[4 + i] + theirs[4 + i] * mine[i]);
        m.set(o, QString::fromLatin1(kColorFields[i]), mine[i] * theirs[i]);
    }
    return {};
}

Object* geomClass(Machine& m, const char* name) {
    Object* flash = m.get(m.global(), QStringLiteral("flash")).object();
    Object* geom = flash ? m.get(flash, QStringLiteral("geom")).object() : nullptr;
    // Returns flash.geom.<name>, or null when any link is missing.
    return geom ? m.get(geom, QString::fromLatin1(name)).object() : nullptr;
}

Value newColorTransform(Machine& m, const ColorTransform& c) {
    // Multipliers are 8.8 values, so 256 reads as 1.0.
    const double fields[8] = {c.redMult / 256.0, c.greenMult / 256.0, c.blueMult / 256.0,
                              c.alphaMult / 256.0, double(c.redAdd), double(c.greenAdd),
                              double(c.blueAdd), double(c.alphaAdd)};
    Args args(std::begin(fields), std::end(fields));
    // The script-visible class is used when the movie still has it, so the result gets its
    // prototype; otherwise a plain object with the same fields is built.
    if (Object* ctor = geomClass(m, "ColorTransform"))
        return m.construct(ctor, args);
    Object* o = m.newObject(ObjectKind::Plain, m.objectProto());
    for (int i = 0; i < 8; ++i)
        m.set(o, QString::fromLatin1(kColorFields[i]), fields[i]);
    return o;
}

// 1.0 gives 256. The value is truncated toward zero, so 0.999 gives 255, and clamped to the int16
// range.
std::int16_t fixed88(double v) { return std::int16_t(std::clamp(v * 256, -32768.0, 32767.0)); }
std::int16_t offset(double v) { return std::int16_t(std::clamp(v, -32768.0, 32767.0)); }

// --- transform objects ---

const QString kTransformClip = QStringLiteral("__clip");

MovieClip* transformClip(Machine& m, const Value& self) {
    Object* o = self.object();
    return o ? m.clipOf(m.get(o, kTransformClip)) : nullptr;
}

Value transformCtor(Machine& m, const Value& self, const Args& a) {
    // The clip is stored only when the argument is one; a Transform bound to nothing reads
    // defaults and ignores writes.
    if (Object* o = self.object(); o && m.constructing && m.clipOf(arg(a, 0)))
        m.setHidden(o, kTransformClip, arg(a, 0));
    return {};
}

Value transformGetColor(Machine& m, const Value& self, const Args&) {
    MovieClip* clip = transformClip(m, self);
    DisplayObject* o = clip ? clip->self() : nullptr;
    // With no clip, the default ColorTransform{} is reported.
    return newColorTransform(m, o ? o->colorTransform : ColorTransform{});
}

Value transformSetColor(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = transformClip(m, self);
    DisplayObject* o = clip ? clip->self() : nullptr;
    Object* ct = arg(a, 0).object();
    if (!o || !ct)
        return {};
    double f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = number(m, ct, kColorFields[i], i < 4 ? 1 : 0);
    ColorTransform& c = o->colorTransform;
    c.redMult = fixed88(f[0]), c.greenMult = fixed88(f[1]), c.blueMult = fixed88(f[2]);
    c.alphaMult = fixed88(f[3]);
    c.redAdd = offset(f[4]), c.greenAdd = offset(f[5]), c.blueAdd = offset(f[6]);
    c.alphaAdd = offset(f[7]);
    o->scripted = true;
    return {};
}

Value transformGetMatrix(Machine& m, const Value& self, const Args&) {
    MovieClip* clip = transformClip(m, self);
    DisplayObject* o = clip ? clip->self() : nullptr;
    const Matrix x = o ? o->matrix : Matrix{};
    // The translation is kept in twips, 20 to a pixel, so 200 twips reads as 10.
    const Args args = {x.scaleX, x.rotateSkew0, x.rotateSkew1, x.scaleY, x.translateX / 20.0,
                       x.translateY / 20.0};
    if (Object* ctor = geomClass(m, "Matrix"))
        return m.construct(ctor, args);
    Object* r = m.newObject(ObjectKind::Plain, m.objectProto());
    const char* names[] = {"a", "b", "c", "d", "tx", "ty"};
    for (int i = 0; i < 6; ++i)
        m.set(r, QString::fromLatin1(names[i]), args[std::size_t(i)]);
    return r;
}

Value transformSetMatrix(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = transformClip(m, self);
    DisplayObject* o = clip ? clip->self() : nullptr;
    Object* x = arg(a, 0).object();
    if (!o || !x)
        return {};
    Matrix& mat = o->matrix;
    mat.scaleX = number(m, x, "a", 1), mat.rotateSkew0 = number(m, x, "b", 0);
    mat.rotateSkew1 = number(m, x, "c", 0), mat.scaleY = number(m, x, "d", 1);
    // Pixels are turned into whole twips and clamped to ±1e9 so they fit int32; 10.03 becomes 201.
    auto twips = [](double px) { return std::int32_t(std::clamp(std::round(px * 20), -(1e9), 1e9)); };
    mat.translateX = twips(number(m, x, "tx", 0));
    mat.translateY = twips(number(m, x, "ty", 0));
    o->scripted = true;
    return {};
}

Value clipGetTransform(Machine& m, const Value& self, const Args&) {
    if (!m.clipOf(self))
        return {};
    if (Object* ctor = geomClass(m, "Transform"))
        return m.construct(ctor, {self});
    return {};
}

Value clipSetTransform(Machine& m, const Value& self, const Args& a) {
    // Assigning a transform copies its matrix and colour to this clip.
    Object* t = arg(a, 0).object();
    if (!t || !m.clipOf(self))
        return {};
    Object* mine = clipGetTransform(m, self, {}).object();
    if (!mine)
        return {};
    // Each half goes through the Transform setters, which return early when given a non-object, so
    // a source missing its matrix or colorTransform leaves that part unchanged.
    transformSetMatrix(m, mine, {m.get(t, QStringLiteral("matrix"))});
    transformSetColor(m, mine, {m.get(t, QStringLiteral("colorTransform"))});
    return {};
}

// --- cached bitmaps, opaque backgrounds ---

Value clipGetCache(Machine& m, const Value& self, const Args&) {
    MovieClip* clip = m.clipOf(self);
    DisplayObject* o = clip ? clip->self() : nullptr;
    return o ? o->cacheAsBitmap : false;
}
Value clipSetCache(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = m.clipOf(self);
    if (DisplayObject* o = clip ? clip->self() : nullptr)
        o->cacheAsBitmap = m.toBoolean(arg(a, 0));
    return {};
}
Value clipGetOpaque(Machine& m, const Value& self, const Args&) {
    MovieClip* clip = m.clipOf(self);
    DisplayObject* o = clip ? clip->self() : nullptr;
    if (!o || !o->opaqueBackground)
        return Value::null();
    // null is returned when there is no background; otherwise the 24-bit colour is returned.
    return double(*o->opaqueBackground);
}
Value clipSetOpaque(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = m.clipOf(self);
    DisplayObject* o = clip ? clip->self() : nullptr;
    if (!o)
        return {};
    if (arg(a, 0).isNullish()) {
        o->opaqueBackground.reset();
        return {};
    }
    const double d = m.toNumber(arg(a, 0));
    // Only the low 24 bits are kept and NaN becomes 0, so -1 gives 0xffffff.
    o->opaqueBackground = std::uint32_t(toInt32(std::isfinite(d) ? d : 0)) & 0xffffff;
    return {};
}

} // namespace

void installDisplayBuiltins(Machine& m) {
    Object* proto = m.clipProto();
    auto method = [&](Object* o, const char* name, NativeFunction f) { m.setMethod(o, name, f); };
    auto property = [&](Object* o, const char* name, NativeFunction get, NativeFunction set) {
        m.setAccessor(o, name, get, set);
    };
    // Each method exists from the version of the player that brought it:
    // an older movie that calls it calls nothing.
    const int version = m.version();
    method(proto, "swapDepths", clipSwapDepths);
    if (version >= 6)
        method(proto, "setMask", clipSetMask);
    if (version >= 7) {
        method(proto, "getNextHighestDepth", clipNextHighestDepth);
        method(proto, "getInstanceAtDepth", clipInstanceAtDepth);
    }
    // Filters, cacheAsBitmap, opaqueBackground, transform and the flash packages exist only from
    // version 8.
    if (version < 8)
        return;
    property(proto, "filters", clipGetFilters, clipSetFilters);
    property(proto, "cacheAsBitmap", clipGetCache, clipSetCache);
    property(proto, "opaqueBackground", clipGetOpaque, clipSetOpaque);
    property(proto, "transform", clipGetTransform, clipSetTransform);

    auto package = [&](Object* parent, const char* name) {
        const QString n = QString::fromLatin1(name);
        // An existing package object is reused, so members added to it elsewhere are kept.
        if (Object* existing = m.get(parent, n).object())
            return existing;
        Object* o = m.newObject(ObjectKind::Plain, m.objectProto());
        m.setHidden(parent, n, o);
        return o;
    };
    Object* flash = package(m.global(), "flash");
    Object* filters = package(flash, "filters");
    Object* geom = package(flash, "geom");

    // Entry k constructs kind k, in the same order as kFilterClasses.
    static constexpr NativeFunction ctors[] = {filterCtor<0>, filterCtor<1>, filterCtor<2>, filterCtor<3>,
                                               filterCtor<4>, filterCtor<5>, filterCtor<6>, filterCtor<7>};
    Object* bitmapFilterProto = m.newObject(ObjectKind::Plain, m.objectProto());
    method(bitmapFilterProto, "clone", filterClone);
    m.setHidden(filters, QStringLiteral("BitmapFilter"), m.newFunction(noFilter, bitmapFilterProto));
    for (int k = 0; k < 8; ++k) {
        // Each filter class gets its own prototype, which inherits clone from the shared
        // BitmapFilter prototype.
        Object* p = m.newObject(ObjectKind::Plain, bitmapFilterProto);
        m.setHidden(filters, QString::fromLatin1(kFilterClasses[k]), m.newFunction(ctors[k], p));
    }

    Object* colorProto = m.newObject(ObjectKind::Plain, m.objectProto());
    method(colorProto, "toString", colorTransformToString);
    method(colorProto, "concat", colorTransformConcat);
    property(colorProto, "rgb", colorTransformGetRgb, colorTransformSetRgb);
    m.setHidden(geom, QStringLiteral("ColorTransform"), m.newFunction(colorTransformCtor, colorProto));
    Object* transformProto = m.newObject(ObjectKind::Plain, m.objectProto());
    property(transformProto, "colorTransform", transformGetColor, transformSetColor);
    property(transformProto, "matrix", transformGetMatrix, transformSetMatrix);
    m.setHidden(geom, QStringLiteral("Transform"), m.newFunction(transformCtor, transformProto));
}

} // namespace kavimo::swf::avm1
