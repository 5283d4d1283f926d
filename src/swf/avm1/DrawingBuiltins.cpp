#include "swf/avm1/DrawingBuiltins.h"

#include "swf/MovieClip.h"
#include "swf/avm1/Machine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

Value arg(const Args& a, std::size_t i) {
    return i < a.size() ? a[i] : Value();
}

// Alpha in percent, 100 when missing.
std::uint8_t opacity(Machine& m, const Value& alpha) {
    if (alpha.isUndefined())
        return 255;
    const double a = m.toNumber(alpha);
    return std::uint8_t(std::isfinite(a) ? std::clamp(a, 0.0, 100.0) * 255 / 100 : 0);
}

// Colours wrap round 24 bits (-1 is white); what is not a number is black.
Rgba colour(Machine& m, const Value& rgb, const Value& alpha) {
    const auto c = std::uint32_t(toInt32(m.toNumber(rgb)));
    return Rgba{std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), opacity(m, alpha)};
}

// Drawing on the clip self is, noting once when a drawing fills up.
template <typename F> Value draw(Machine& m, const Value& self, F f) {
    MovieClip* clip = m.clipOf(self);
    if (!clip)
        return {};
    Drawing& d = clip->editDrawing();
    f(d);
    if (d.overflowed())
        m.log(QStringLiteral("a drawing reached its size limit; what a script drew after it "
                             "is not kept"));
    return {};
}

// The most arguments the gradient methods take; a call with more is
// refused, like one with a wrong argument.
constexpr std::size_t kGradientArgs = 8;
// The most colours a gradient holds; the arrays' further entries are unread.
constexpr double kGradientRecords = 15;

// Whole gradient arrays: colours, alphas and ratios, which must be as long
// as each other (an empty gradient draws black). Entries are read as
// numbers only: any other value counts as 0. An entry that is missing
// altogether (an object standing in for an array) repeats the value read
// just before it for the same colour (the colour's for its alpha, the
// alpha's for its ratio; 0 for the colour itself). A ratio
// past 0..255 refuses the gradient.
std::optional<Gradient> gradientOf(Machine& m, const Args& a) {
    Object* colours = arg(a, 1).object();
    Object* alphas = arg(a, 2).object();
    Object* ratios = arg(a, 3).object();
    if (!colours || !alphas || !ratios)
        return std::nullopt;
    auto length = [&](Object* o) {
        const double n = m.toNumber(m.get(o, QStringLiteral("length")));
        return std::isfinite(n) ? std::clamp(std::trunc(n), -1.0, kGradientRecords + 1) : -1.0;
    };
    const double count = length(colours);
    if (count < 0 || length(alphas) != count || length(ratios) != count)
        return std::nullopt;
    Gradient g;
    double carried = 0;
    auto entry = [&](Object* o, const QString& key) {
        if (m.hasMember(o, key)) {
            const Value v = m.get(o, key);
            carried = v.isNumber() && std::isfinite(v.number()) ? v.number() : 0.0;
        }
        return carried;
    };
    // The colours' length is read again before each entry, and the entries
    // it no longer reaches keep their cleared colour: black, clear, at
    // ratio 0.
    const auto records = std::size_t(std::min(count, kGradientRecords));
    g.records.resize(records, GradientRecord{0, Rgba{0, 0, 0, 0}});
    for (std::size_t i = 0; i < records && double(i) < length(colours); ++i) {
        const QString key = QString::number(i);
        GradientRecord& r = g.records[i];
        carried = 0;
        const auto c = std::uint32_t(toInt32(entry(colours, key)));
        const double alpha = std::clamp(entry(alphas, key), 0.0, 100.0);
        r.color = Rgba{std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c),
                       std::uint8_t(alpha * 255 / 100)};
        const double ratio = std::trunc(entry(ratios, key));
        if (ratio < 0 || ratio > 255)
            return std::nullopt;
        r.ratio = std::uint8_t(ratio);
    }
    const QString spread = m.toString(arg(a, 5));
    g.spread = spread == QLatin1String("reflect")  ? SpreadMode::Reflect
               : spread == QLatin1String("repeat") ? SpreadMode::Repeat
                                                   : SpreadMode::Pad;
    if (m.toString(arg(a, 6)) == QLatin1String("linearRGB"))
        g.interpolation = InterpolationMode::Linear;
    return g;
}

// The gradient's square (819.2 pixels each way from its centre) placed in
// the clip, given in one of three forms: {matrixType: "box", x, y, w, h, r};
// a matrix {a, b, c, d, tx, ty}; or the older 3x3 matrix {a, b, d, e, g, h}
// (rows a b _, d e _, g h _) that places a square of one pixel.
std::optional<Matrix> gradientMatrix(Machine& m, const Value& v) {
    Object* o = v.object();
    if (!o)
        return std::nullopt;
    auto number = [&](const char* name) {
        const double d = m.toNumber(m.get(o, QString::fromLatin1(name)));
        return std::isfinite(d) ? d : 0.0;
    };
    constexpr double kSquare = 1638.4; // the gradient square's side in pixels
    Matrix matrix;
    double tx = 0, ty = 0;
    if (m.toString(m.get(o, QStringLiteral("matrixType"))) == QLatin1String("box")) {
        const double w = number("w"), h = number("h"), r = number("r");
        matrix.scaleX = w / kSquare * std::cos(r);
        matrix.rotateSkew0 = w / kSquare * std::sin(r);
        matrix.rotateSkew1 = -h / kSquare * std::sin(r);
        matrix.scaleY = h / kSquare * std::cos(r);
        tx = number("x") + w / 2;
        ty = number("y") + h / 2;
    } else if (m.hasMember(o, QStringLiteral("tx")) || m.hasMember(o, QStringLiteral("ty"))) {
        matrix.scaleX = number("a");
        matrix.rotateSkew0 = number("b");
        matrix.rotateSkew1 = number("c");
        matrix.scaleY = number("d");
        tx = number("tx");
        ty = number("ty");
    } else {
        matrix.scaleX = number("a") / kSquare;
        matrix.rotateSkew0 = number("b") / kSquare;
        matrix.rotateSkew1 = number("d") / kSquare;
        matrix.scaleY = number("e") / kSquare;
        // This form's square sits half a pixel up and left of where the
        // other forms would put it.
        tx = number("g") - 0.5;
        ty = number("h") - 0.5;
    }
    constexpr double kMax = double((1 << 30) - 1);
    matrix.translateX = std::int32_t(std::clamp(std::round(tx * 20), -kMax, kMax));
    matrix.translateY = std::int32_t(std::clamp(std::round(ty * 20), -kMax, kMax));
    return matrix;
}

// beginGradientFill's and lineGradientStyle's arguments as a fill; none
// when they do not make one.
std::optional<FillStyle> gradientFill(Machine& m, const Args& a) {
    if (a.size() > kGradientArgs)
        return std::nullopt;
    const QString type = m.toString(arg(a, 0));
    const bool radial = type == QLatin1String("radial");
    if (!radial && type != QLatin1String("linear"))
        return std::nullopt;
    std::optional<Gradient> gradient = gradientOf(m, a);
    std::optional<Matrix> matrix = gradientMatrix(m, arg(a, 4));
    if (!gradient || !matrix)
        return std::nullopt;
    FillStyle fill;
    fill.type = radial ? FillStyle::RadialGradient : FillStyle::LinearGradient;
    fill.gradient = std::move(*gradient);
    fill.matrix = *matrix;
    if (radial && a.size() > 7) {
        const double focal = m.toNumber(a[7]);
        if (std::isfinite(focal) && focal != 0) {
            fill.type = FillStyle::FocalGradient;
            fill.gradient.focalPoint = std::clamp(focal, -1.0, 1.0);
        }
    }
    return fill;
}

Value beginFill(Machine& m, const Value& self, const Args& a) {
    return draw(m, self, [&](Drawing& d) {
        // Without a colour the fill ends and none begins.
        if (arg(a, 0).isUndefined()) {
            d.endFill();
            return;
        }
        FillStyle fill;
        fill.color = colour(m, a[0], arg(a, 1));
        d.beginFill(fill);
    });
}

Value beginGradientFill(Machine& m, const Value& self, const Args& a) {
    return draw(m, self, [&](Drawing& d) {
        if (std::optional<FillStyle> fill = gradientFill(m, a))
            d.beginFill(*fill);
        else
            d.endFill();
    });
}

Value endFill(Machine& m, const Value& self, const Args&) {
    return draw(m, self, [](Drawing& d) { d.endFill(); });
}

Value lineStyle(Machine& m, const Value& self, const Args& a) {
    return draw(m, self, [&](Drawing& d) {
        if (arg(a, 0).isUndefined()) {
            d.lineStyle(std::nullopt);
            return;
        }
        LineStyle style;
        const double thickness = m.toNumber(a[0]);
        style.width = std::uint16_t(
            std::isfinite(thickness) ? std::lround(std::clamp(thickness, 0.0, 255.0) * 20) : 0);
        style.color = colour(m, arg(a, 1), arg(a, 2));
        style.pixelHinting = m.toBoolean(arg(a, 3));
        const QString noScale = m.toString(arg(a, 4));
        style.noHScale = noScale == QLatin1String("none") || noScale == QLatin1String("horizontal");
        style.noVScale = noScale == QLatin1String("none") || noScale == QLatin1String("vertical");
        const QString caps = m.toString(arg(a, 5));
        style.startCap = style.endCap = caps == QLatin1String("none")     ? CapStyle::None
                                        : caps == QLatin1String("square") ? CapStyle::Square
                                                                          : CapStyle::Round;
        const QString joints = m.toString(arg(a, 6));
        style.join = joints == QLatin1String("miter")   ? JoinStyle::Miter
                     : joints == QLatin1String("bevel") ? JoinStyle::Bevel
                                                        : JoinStyle::Round;
        const double miter = a.size() > 7 ? m.toNumber(a[7]) : 3.0;
        style.miterLimit = std::isfinite(miter) ? std::clamp(miter, 1.0, 255.0) : 3.0;
        d.lineStyle(style);
    });
}

Value lineGradientStyle(Machine& m, const Value& self, const Args& a) {
    return draw(m, self, [&](Drawing& d) {
        if (std::optional<FillStyle> fill = gradientFill(m, a))
            d.lineFill(*fill);
    });
}

// The pen's coordinates; a call missing one does nothing.
bool point(Machine& m, const Args& a, std::size_t at, double& x, double& y) {
    if (a.size() < at + 2)
        return false;
    x = m.toNumber(a[at]);
    y = m.toNumber(a[at + 1]);
    return true;
}

Value moveTo(Machine& m, const Value& self, const Args& a) {
    double x = 0, y = 0;
    if (!point(m, a, 0, x, y))
        return {};
    return draw(m, self, [&](Drawing& d) { d.moveTo(x, y); });
}

Value lineTo(Machine& m, const Value& self, const Args& a) {
    double x = 0, y = 0;
    if (!point(m, a, 0, x, y))
        return {};
    return draw(m, self, [&](Drawing& d) { d.lineTo(x, y); });
}

Value curveTo(Machine& m, const Value& self, const Args& a) {
    double cx = 0, cy = 0, x = 0, y = 0;
    if (!point(m, a, 0, cx, cy) || !point(m, a, 2, x, y))
        return {};
    return draw(m, self, [&](Drawing& d) { d.curveTo(cx, cy, x, y); });
}

Value clear(Machine& m, const Value& self, const Args&) {
    return draw(m, self, [](Drawing& d) { d.clear(); });
}

Value createEmptyMovieClip(Machine& m, const Value& self, const Args& a) {
    MovieClip* parent = m.clipOf(self);
    if (!parent || a.size() < 2)
        return {};
    const double depth = m.toNumber(a[1]);
    const double d = std::clamp((std::isfinite(depth) ? std::trunc(depth) : 0.0) + kScriptedDepths,
                                1.0, 65535.0);
    DisplayObject like;
    like.name = m.toString(a[0]).toUtf8();
    like.scripted = true;
    DisplayObject* placed = parent->placeEmptyClip(std::uint16_t(d), like);
    return placed ? m.clipObject(placed->clip.get()) : Value();
}

} // namespace

void installDrawing(Machine& m) {
    // Movies made for players before these methods existed do not see them.
    if (m.version() < 6)
        return;
    Object* proto = m.clipProto();
    auto method = [&](const char* name, NativeFunction f) { m.setMethod(proto, name, f); };
    method("createEmptyMovieClip", createEmptyMovieClip);
    method("beginFill", beginFill);
    method("beginGradientFill", beginGradientFill);
    method("endFill", endFill);
    method("lineStyle", lineStyle);
    method("lineGradientStyle", lineGradientStyle);
    method("moveTo", moveTo);
    method("lineTo", lineTo);
    method("curveTo", curveTo);
    method("clear", clear);
}

} // namespace kavimo::swf::avm1
