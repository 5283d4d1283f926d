// The pixel pictures scripts make (flash.display.BitmapData), the geometry
// classes they take (flash.geom Rectangle, Point, Matrix), and showing a
// picture in a clip (MovieClip.attachBitmap). Movies from version 8 on.
#include "swf/avm1/BitmapBuiltins.h"

#include "swf/Drawing.h"
#include "swf/avm1/Machine.h"

#include <cmath>
#include <numbers>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

// A missing argument reads as undefined, so every native below can index its arguments freely and
// leaves conversion of the gap to the machine's rules.
Value arg(const Args& a, std::size_t i) { return i < a.size() ? a[i] : Value(); }

double num(Machine& m, const Value& v) { return m.toNumber(v); }
// Every geometry method reads its fields through this, so any object with the right members serves
// as a Point, Rectangle or Matrix, not only one these constructors made.
double member(Machine& m, const Value& o, const char* name) {
    return m.toNumber(m.get(o, QString::fromLatin1(name)));
}
void put(Machine& m, const Value& o, const char* name, const Value& v) {
    m.set(o, QString::fromLatin1(name), v);
}
// A number as the pictures take it: whole, towards zero; NaN is 0.
int whole(double d) { return int(toInt32(d)); }
// The number is cut to 32 bits and its bits are read unsigned, so -1 gives 0xffffffff and 16711680
// stays 0x00ff0000.
std::uint32_t color(Machine& m, const Value& v) { return std::uint32_t(toInt32(m.toNumber(v))); }

// The object at a dotted path under _global, made where missing.
Object* package(Machine& m, const QString& path) {
    // Splitting "flash.geom" walks _global, then flash, then geom. A part that is missing, or that
    // holds a value that is not an object, is replaced by a fresh plain object.
    Object* at = m.global();
    for (const QString& part : path.split(QLatin1Char('.'))) {
        Object* next = m.get(at, part).object();
        if (!next) {
            next = m.newObject(ObjectKind::Plain, m.objectProto());
            m.setHidden(at, part, next);
        }
        at = next;
    }
    return at;
}

Value construct(Machine& m, const QString& package_, const char* name, const Args& args) {
    return m.construct(m.get(package(m, package_), QString::fromLatin1(name)), args);
}
Value newPoint(Machine& m, double x, double y) {
    return construct(m, QStringLiteral("flash.geom"), "Point", {x, y});
}
Value newRectangle(Machine& m, double x, double y, double w, double h) {
    return construct(m, QStringLiteral("flash.geom"), "Rectangle", {x, y, w, h});
}

// Labels may differ from the member names; Rectangle prints width and height as w and h, giving a
// string such as "(x=1, y=2, w=3, h=4)".
QString joined(Machine& m, const Value& self, std::initializer_list<std::pair<const char*, const char*>> parts) {
    QStringList out;
    for (const auto& [label, name] : parts)
        out << QString::fromLatin1(label) + QLatin1Char('=') +
                   m.toString(m.get(self, QString::fromLatin1(name)));
    return QLatin1Char('(') + out.join(QLatin1String(", ")) + QLatin1Char(')');
}

// --- Point ---
Value pointCtor(Machine& m, const Value& self, const Args& a) {
    // With no arguments both members are 0; new Point(3) gives x 3 and y 0. Values are stored as
    // given, not turned to numbers.
    put(m, self, "x", a.empty() ? Value(0) : arg(a, 0));
    put(m, self, "y", a.size() < 2 ? Value(0) : arg(a, 1));
    return {};
}
Value pointToString(Machine& m, const Value& self, const Args&) {
    return joined(m, self, {{"x", "x"}, {"y", "y"}});
}
Value pointClone(Machine& m, const Value& self, const Args&) {
    return newPoint(m, member(m, self, "x"), member(m, self, "y"));
}
Value pointAdd(Machine& m, const Value& self, const Args& a) {
    return newPoint(m, member(m, self, "x") + member(m, arg(a, 0), "x"),
                    member(m, self, "y") + member(m, arg(a, 0), "y"));
}
Value pointSubtract(Machine& m, const Value& self, const Args& a) {
    return newPoint(m, member(m, self, "x") - member(m, arg(a, 0), "x"),
                    member(m, self, "y") - member(m, arg(a, 0), "y"));
}
Value pointEquals(Machine& m, const Value& self, const Args& a) {
    // A non-object argument is false before any member is read. Since NaN never equals itself, a
    // point with a NaN member equals no point.
    return arg(a, 0).isObject() && member(m, self, "x") == member(m, arg(a, 0), "x") &&
           member(m, self, "y") == member(m, arg(a, 0), "y");
}
Value pointOffset(Machine& m, const Value& self, const Args& a) {
    put(m, self, "x", member(m, self, "x") + num(m, arg(a, 0)));
    put(m, self, "y", member(m, self, "y") + num(m, arg(a, 1)));
    return {};
}
Value pointLength(Machine& m, const Value& self, const Args&) {
    // hypot avoids the overflow that squaring large members could cause.
    return std::hypot(member(m, self, "x"), member(m, self, "y"));
}
Value pointNormalize(Machine& m, const Value& self, const Args& a) {
    // The point is scaled to the length asked for: (3,4) with normalize(10) has length 5, so k is
    // 2 and the point becomes (6,8). A zero or NaN length fails the test and leaves the point as
    // it was.
    const double length = std::hypot(member(m, self, "x"), member(m, self, "y"));
    if (length > 0) {
        const double k = num(m, arg(a, 0)) / length;
        put(m, self, "x", member(m, self, "x") * k);
        put(m, self, "y", member(m, self, "y") * k);
    }
    return {};
}
Value pointDistance(Machine& m, const Value&, const Args& a) {
    // Called on the class, so self is not read.
    return std::hypot(member(m, arg(a, 0), "x") - member(m, arg(a, 1), "x"),
                      member(m, arg(a, 0), "y") - member(m, arg(a, 1), "y"));
}
Value pointInterpolate(Machine& m, const Value&, const Args& a) {
    const double f = num(m, arg(a, 2));
    const double x1 = member(m, arg(a, 0), "x"), y1 = member(m, arg(a, 0), "y");
    const double x2 = member(m, arg(a, 1), "x"), y2 = member(m, arg(a, 1), "y");
    // f 1 gives the first point, f 0 the second. Between (0,0) and (8,4) with f 0.25: x is 8 +
    // 0.25 × (0 - 8) = 6 and y is 4 + 0.25 × (0 - 4) = 3.
    return newPoint(m, x2 + f * (x1 - x2), y2 + f * (y1 - y2));
}
Value pointPolar(Machine& m, const Value&, const Args& a) {
    const double r = num(m, arg(a, 0)), angle = num(m, arg(a, 1));
    // The angle is in radians, as std::cos and std::sin take it.
    return newPoint(m, r * std::cos(angle), r * std::sin(angle));
}

// --- Rectangle ---
struct Box {
    // A snapshot of a rectangle's members as numbers; writing to it does not change the script's
    // object.
    double x, y, w, h;
};
Box boxOf(Machine& m, const Value& v) {
    return {member(m, v, "x"), member(m, v, "y"), member(m, v, "width"), member(m, v, "height")};
}
Value rectCtor(Machine& m, const Value& self, const Args& a) {
    const char* names[] = {"x", "y", "width", "height"};
    for (std::size_t i = 0; i < 4; ++i)
        put(m, self, names[i], a.empty() ? Value(0) : arg(a, i));
    return {};
}
Value rectToString(Machine& m, const Value& self, const Args&) {
    return joined(m, self, {{"x", "x"}, {"y", "y"}, {"w", "width"}, {"h", "height"}});
}
Value rectClone(Machine& m, const Value& self, const Args&) {
    const Box b = boxOf(m, self);
    return newRectangle(m, b.x, b.y, b.w, b.h);
}
Value rectIsEmpty(Machine& m, const Value& self, const Args&) {
    const Box b = boxOf(m, self);
    // Written as a negated test so that a NaN width or height counts as empty.
    return !(b.w > 0 && b.h > 0);
}
Value rectSetEmpty(Machine& m, const Value& self, const Args&) {
    for (const char* name : {"x", "y", "width", "height"})
        put(m, self, name, 0);
    return {};
}
bool inside(const Box& b, double x, double y) {
    // The right and bottom edges are outside: for (0,0,10,10), (0,0) is inside but (10,5) is not.
    return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
}
Value rectContains(Machine& m, const Value& self, const Args& a) {
    return inside(boxOf(m, self), num(m, arg(a, 0)), num(m, arg(a, 1)));
}
Value rectContainsPoint(Machine& m, const Value& self, const Args& a) {
    return inside(boxOf(m, self), member(m, arg(a, 0), "x"), member(m, arg(a, 0), "y"));
}
Value rectContainsRect(Machine& m, const Value& self, const Args& a) {
    const Box b = boxOf(m, self), o = boxOf(m, arg(a, 0));
    // Edges here are inclusive, so a rectangle contains one with the same bounds, itself included.
    return o.x >= b.x && o.y >= b.y && o.x + o.w <= b.x + b.w && o.y + o.h <= b.y + b.h;
}
std::optional<Box> intersect(const Box& p, const Box& q) {
    // Rectangles that only touch give no overlap, since the test is strict. (0,0,10,10) and
    // (5,5,10,10) give (5,5,5,5).
    const double x0 = std::max(p.x, q.x), y0 = std::max(p.y, q.y);
    const double x1 = std::min(p.x + p.w, q.x + q.w), y1 = std::min(p.y + p.h, q.y + q.h);
    if (!(x1 > x0 && y1 > y0))
        return std::nullopt;
    return Box{x0, y0, x1 - x0, y1 - y0};
}
Value rectIntersects(Machine& m, const Value& self, const Args& a) {
    return intersect(boxOf(m, self), boxOf(m, arg(a, 0))).has_value();
}
Value rectIntersection(Machine& m, const Value& self, const Args& a) {
    const auto b = intersect(boxOf(m, self), boxOf(m, arg(a, 0)));
    // No overlap gives a new zero rectangle, never undefined.
    return b ? newRectangle(m, b->x, b->y, b->w, b->h) : newRectangle(m, 0, 0, 0, 0);
}
Value rectUnion(Machine& m, const Value& self, const Args& a) {
    const Box p = boxOf(m, self), q = boxOf(m, arg(a, 0));
    // An empty side is ignored. If both are empty, a copy of the argument comes back.
    if (!(p.w > 0 && p.h > 0))
        return newRectangle(m, q.x, q.y, q.w, q.h);
    if (!(q.w > 0 && q.h > 0))
        return newRectangle(m, p.x, p.y, p.w, p.h);
    const double x0 = std::min(p.x, q.x), y0 = std::min(p.y, q.y);
    return newRectangle(m, x0, y0, std::max(p.x + p.w, q.x + q.w) - x0,
                        std::max(p.y + p.h, q.y + q.h) - y0);
}
Value rectOffset(Machine& m, const Value& self, const Args& a) {
    put(m, self, "x", member(m, self, "x") + num(m, arg(a, 0)));
    put(m, self, "y", member(m, self, "y") + num(m, arg(a, 1)));
    return {};
}
Value rectOffsetPoint(Machine& m, const Value& self, const Args& a) {
    // The point's raw x and y go through rectOffset, which turns them to numbers there.
    return rectOffset(m, self, {m.get(arg(a, 0), QStringLiteral("x")), m.get(arg(a, 0), QStringLiteral("y"))});
}
Value rectInflate(Machine& m, const Value& self, const Args& a) {
    const double dx = num(m, arg(a, 0)), dy = num(m, arg(a, 1));
    // Each side moves out by dx or dy, so width gains twice dx: (10,10,20,20) with inflate(5,3)
    // becomes (5,7,30,26).
    put(m, self, "x", member(m, self, "x") - dx);
    put(m, self, "y", member(m, self, "y") - dy);
    put(m, self, "width", member(m, self, "width") + 2 * dx);
    put(m, self, "height", member(m, self, "height") + 2 * dy);
    return {};
}
Value rectInflatePoint(Machine& m, const Value& self, const Args& a) {
    return rectInflate(m, self, {m.get(arg(a, 0), QStringLiteral("x")), m.get(arg(a, 0), QStringLiteral("y"))});
}
Value rectEquals(Machine& m, const Value& self, const Args& a) {
    // A non-object argument is false before its members are read.
    if (!arg(a, 0).isObject())
        return false;
    const Box p = boxOf(m, self), q = boxOf(m, arg(a, 0));
    return p.x == q.x && p.y == q.y && p.w == q.w && p.h == q.h;
}
// left and top hand back the stored member as it is, while right and bottom add numbers.
Value rectLeft(Machine& m, const Value& self, const Args&) { return m.get(self, QStringLiteral("x")); }
Value rectTop(Machine& m, const Value& self, const Args&) { return m.get(self, QStringLiteral("y")); }
Value rectRight(Machine& m, const Value& self, const Args&) {
    return member(m, self, "x") + member(m, self, "width");
}
Value rectBottom(Machine& m, const Value& self, const Args&) {
    return member(m, self, "y") + member(m, self, "height");
}
Value rectTopLeft(Machine& m, const Value& self, const Args&) {
    return newPoint(m, member(m, self, "x"), member(m, self, "y"));
}
Value rectBottomRight(Machine& m, const Value& self, const Args&) {
    const Box b = boxOf(m, self);
    return newPoint(m, b.x + b.w, b.y + b.h);
}
Value rectSize(Machine& m, const Value& self, const Args&) {
    return newPoint(m, member(m, self, "width"), member(m, self, "height"));
}
// Moving an edge keeps the opposite one where it is.
Value rectSetLeft(Machine& m, const Value& self, const Args& a) {
    const double v = num(m, arg(a, 0));
    // Width must be worked out from the old x before x is written. With x 10 and width 20 (right
    // at 30), setting left to 4 makes width 26 and x 4, so right stays 30.
    put(m, self, "width", member(m, self, "width") + member(m, self, "x") - v);
    put(m, self, "x", v);
    return {};
}
Value rectSetTop(Machine& m, const Value& self, const Args& a) {
    const double v = num(m, arg(a, 0));
    put(m, self, "height", member(m, self, "height") + member(m, self, "y") - v);
    put(m, self, "y", v);
    return {};
}
Value rectSetRight(Machine& m, const Value& self, const Args& a) {
    // Only width changes; x stays, so the left edge holds still.
    put(m, self, "width", num(m, arg(a, 0)) - member(m, self, "x"));
    return {};
}
Value rectSetBottom(Machine& m, const Value& self, const Args& a) {
    put(m, self, "height", num(m, arg(a, 0)) - member(m, self, "y"));
    return {};
}

// --- Matrix ---
struct Affine {
    // The defaults are the identity. A point (x,y) maps to (a·x + c·y + tx, b·x + d·y + ty), as
    // transformPoint shows.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    // This one, then next.
    Affine then(const Affine& n) const {
        // Applying the result is applying this, then n. For example, tx 5 followed by a scale of 2
        // gives tx 5 × 2 = 10.
        return {a * n.a + b * n.c,         a * n.b + b * n.d,         c * n.a + d * n.c,
                c * n.b + d * n.d,         tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
    }
};
Affine affineOf(Machine& m, const Value& v) {
    return {member(m, v, "a"), member(m, v, "b"), member(m, v, "c"),
            member(m, v, "d"), member(m, v, "tx"), member(m, v, "ty")};
}
void setAffine(Machine& m, const Value& self, const Affine& t) {
    put(m, self, "a", t.a);
    put(m, self, "b", t.b);
    put(m, self, "c", t.c);
    put(m, self, "d", t.d);
    put(m, self, "tx", t.tx);
    put(m, self, "ty", t.ty);
}
Value matrixCtor(Machine& m, const Value& self, const Args& a) {
    if (a.empty()) {
        // With no arguments the matrix is the identity. Once any are given, all six members are
        // stored as given, with missing ones undefined and none turned to numbers.
        setAffine(m, self, {});
        return {};
    }
    const char* names[] = {"a", "b", "c", "d", "tx", "ty"};
    for (std::size_t i = 0; i < 6; ++i)
        put(m, self, names[i], arg(a, i));
    return {};
}
Value matrixToString(Machine& m, const Value& self, const Args&) {
    return joined(m, self, {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"tx", "tx"}, {"ty", "ty"}});
}
Value matrixClone(Machine& m, const Value& self, const Args&) {
    const Affine t = affineOf(m, self);
    return construct(m, QStringLiteral("flash.geom"), "Matrix", {t.a, t.b, t.c, t.d, t.tx, t.ty});
}
Value matrixIdentity(Machine& m, const Value& self, const Args&) {
    setAffine(m, self, {});
    return {};
}
Value matrixTranslate(Machine& m, const Value& self, const Args& a) {
    // The shift is added after the current mapping, so it is not scaled or rotated by it.
    Affine t = affineOf(m, self);
    t.tx += num(m, arg(a, 0));
    t.ty += num(m, arg(a, 1));
    setAffine(m, self, t);
    return {};
}
Value matrixScale(Machine& m, const Value& self, const Args& a) {
    const double sx = num(m, arg(a, 0)), sy = num(m, arg(a, 1));
    // The scale comes after the current mapping, so the translation is scaled too: tx 5 with
    // scale(2,2) becomes tx 10.
    setAffine(m, self, affineOf(m, self).then({sx, 0, 0, sy, 0, 0}));
    return {};
}
// q is in radians; (1,0) maps to (cos q, sin q).
Affine rotation(double q) { return {std::cos(q), std::sin(q), -std::sin(q), std::cos(q), 0, 0}; }
Value matrixRotate(Machine& m, const Value& self, const Args& a) {
    setAffine(m, self, affineOf(m, self).then(rotation(num(m, arg(a, 0)))));
    return {};
}
Value matrixConcat(Machine& m, const Value& self, const Args& a) {
    // The argument's mapping is applied after this one's.
    setAffine(m, self, affineOf(m, self).then(affineOf(m, arg(a, 0))));
    return {};
}
Value matrixInvert(Machine& m, const Value& self, const Args&) {
    const Affine t = affineOf(m, self);
    // A determinant of exactly 0 has no inverse, and the matrix becomes the identity instead.
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0) {
        setAffine(m, self, {});
        return {};
    }
    const double a = t.d / det, b = -t.b / det, c = -t.c / det, d = t.a / det;
    // The new translation is the old one sent back through the inverted linear part. With a 2, d 2
    // and tx 10, det is 4, a becomes 0.5 and tx becomes -(0.5 × 10) = -5, so 2x + 10 maps back to
    // x.
    setAffine(m, self, {a, b, c, d, -(a * t.tx + c * t.ty), -(b * t.tx + d * t.ty)});
    return {};
}
// q is in radians. With q 0 this is a plain scale by sx and sy with the offset tx, ty.
Affine box(double sx, double sy, double q, double tx, double ty) {
    const double cs = std::cos(q), sn = std::sin(q);
    return {cs * sx, sn * sy, -sn * sx, cs * sy, tx, ty};
}
// Both a missing argument and an explicit undefined take the default; anything else goes through
// toNumber.
double numOr(Machine& m, const Args& a, std::size_t i, double otherwise) {
    return i < a.size() && !a[i].isUndefined() ? m.toNumber(a[i]) : otherwise;
}
Value matrixCreateBox(Machine& m, const Value& self, const Args& a) {
    setAffine(m, self, box(num(m, arg(a, 0)), num(m, arg(a, 1)), numOr(m, a, 2, 0),
                           numOr(m, a, 3, 0), numOr(m, a, 4, 0)));
    return {};
}
Value matrixCreateGradientBox(Machine& m, const Value& self, const Args& a) {
    // A gradient's square is 1638.4 pixels a side, centred on its origin.
    const double w = num(m, arg(a, 0)), h = num(m, arg(a, 1));
    // Width and height are scaled against the 1638.4 square, and the origin moves to the box's
    // middle. With w 100 and h 50 and no rotation or offset, a is 100 / 1638.4 ≈ 0.061, tx is 50
    // and ty is 25.
    setAffine(m, self, box(w / 1638.4, h / 1638.4, numOr(m, a, 2, 0), numOr(m, a, 3, 0) + w / 2,
                           numOr(m, a, 4, 0) + h / 2));
    return {};
}
Value matrixTransformPoint(Machine& m, const Value& self, const Args& a) {
    const Affine t = affineOf(m, self);
    const double x = member(m, arg(a, 0), "x"), y = member(m, arg(a, 0), "y");
    // The full mapping, translation included.
    return newPoint(m, t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty);
}
Value matrixDeltaTransformPoint(Machine& m, const Value& self, const Args& a) {
    const Affine t = affineOf(m, self);
    const double x = member(m, arg(a, 0), "x"), y = member(m, arg(a, 0), "y");
    // The translation is left out, so this suits directions and distances rather than positions.
    return newPoint(m, t.a * x + t.c * y, t.b * x + t.d * y);
}

// The colour transform's members, multipliers then offsets.
const char* const kColorNames[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier",
                                    "alphaMultiplier", "redOffset", "greenOffset",
                                    "blueOffset", "alphaOffset"};
// --- BitmapData ---

// Work on pixels counts against the frame's budget, one action for each 64
// pixels, so that a loop over large pictures ends with the frame's scripts
// as an endless loop does.
void spendOn(Machine& m, std::int64_t pixels) {
    // Whole groups of 64 only: 100×100 pixels charge 10000 / 64 = 156 actions, under 64 pixels
    // charge nothing, and a negative count charges nothing.
    for (std::int64_t i = 0; i < pixels / 64; ++i)
        m.spend();
}
// An empty rectangle counts as no pixels, whatever its width and height.
std::int64_t area(PixelRect r) { return r.empty() ? 0 : std::int64_t(r.width) * r.height; }
std::int64_t area(const BitmapSurface& s) { return std::int64_t(s.width()) * s.height(); }
std::shared_ptr<BitmapSurface> surfaceOf(const Value& v) {
    Object* o = v.object();
    // Gives null for a value that is not an object, an object without a picture, or a disposed
    // picture. Every BitmapData method checks this first, so on those values they do nothing or
    // report -1.
    return o && o->bitmap && !o->bitmap->disposed() ? o->bitmap : nullptr;
}
PixelRect pixelRect(Machine& m, const Value& v) {
    // Far past any picture's side, so sums of two stay within an int.
    auto side = [&](const char* name) {
        // 1 << 28 is 268435456; two such values add to 536870912, still below the int limit of
        // 2147483647.
        return std::clamp(whole(member(m, v, name)), -(1 << 28), 1 << 28);
    };
    return {side("x"), side("y"), side("width"), side("height")};
}

Value bitmapCtor(Machine& m, const Value& self, const Args& a) {
    Object* o = self.object();
    // Only a `new` call makes a picture; calling BitmapData as a plain function does nothing.
    if (!o || !m.constructing)
        return {};
    const double w = num(m, arg(a, 0)), h = num(m, arg(a, 1));
    // Transparency defaults to true and the fill to 0xffffffff when those arguments are missing.
    const bool transparent = a.size() < 3 || m.toBoolean(a[2]);
    const std::uint32_t fill = a.size() < 4 ? 0xffffffffu : color(m, a[3]);
    // The cost is charged before the picture is made, with each side capped at 2880 for costing.
    // At most that is 2880 × 2880 / 64 = 129600 actions, and it is charged even if creation then
    // fails.
    if (std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1)
        spendOn(m, std::int64_t(std::min(w, 2880.0)) * std::int64_t(std::min(h, 2880.0)));
    if (std::isfinite(w) && std::isfinite(h))
        o->bitmap = BitmapSurface::create(whole(w), whole(h), transparent, fill, m.bitmapBudget);
    if (!o->bitmap)
        m.log(QStringLiteral("a pixel picture of a size past the limits was not made"));
    return {};
}
// A picture that was never made, or was disposed, reads -1 wide and high.
Value bitmapWidth(Machine&, const Value& self, const Args&) {
    auto s = surfaceOf(self);
    // Width, height, transparent and rectangle all read -1 on a missing or disposed picture.
    return s ? s->width() : -1;
}
Value bitmapHeight(Machine&, const Value& self, const Args&) {
    auto s = surfaceOf(self);
    return s ? s->height() : -1;
}
Value bitmapTransparent(Machine&, const Value& self, const Args&) {
    auto s = surfaceOf(self);
    return s ? Value(s->transparent()) : Value(-1);
}
Value bitmapRectangle(Machine& m, const Value& self, const Args&) {
    auto s = surfaceOf(self);
    return s ? newRectangle(m, 0, 0, s->width(), s->height()) : Value(-1);
}
Value bitmapGetPixel(Machine& m, const Value& self, const Args& a) {
    auto s = surfaceOf(self);
    if (!s)
        return -1;
    // The top byte is masked off, leaving only the low 24 bits.
    return double(s->pixel32(whole(num(m, arg(a, 0))), whole(num(m, arg(a, 1)))) & 0xffffffu);
}
Value bitmapGetPixel32(Machine& m, const Value& self, const Args& a) {
    auto s = surfaceOf(self);
    if (!s)
        return -1;
    // The 32 bits are read signed, so 0xff000000 comes back as -16777216.
    return double(std::int32_t(s->pixel32(whole(num(m, arg(a, 0))), whole(num(m, arg(a, 1))))));
}
Value bitmapSetPixel(Machine& m, const Value& self, const Args& a) {
    if (auto s = surfaceOf(self))
        s->setPixel(whole(num(m, arg(a, 0))), whole(num(m, arg(a, 1))), color(m, arg(a, 2)));
    return {};
}
Value bitmapSetPixel32(Machine& m, const Value& self, const Args& a) {
    if (auto s = surfaceOf(self))
        s->setPixel32(whole(num(m, arg(a, 0))), whole(num(m, arg(a, 1))), color(m, arg(a, 2)));
    return {};
}
Value bitmapFillRect(Machine& m, const Value& self, const Args& a) {
    auto s = surfaceOf(self);
    if (s && arg(a, 0).isObject()) {
        const PixelRect r = pixelRect(m, arg(a, 0));
        // The charge is the smaller of the picture's area and the rectangle's absolute area; a 10
        // by -5 rectangle counts as 50 pixels.
        spendOn(m, std::min(area(*s), std::abs(std::int64_t(r.width) * r.height)));
        s->fillRect(r, color(m, arg(a, 1)));
    }
    return {};
}
Value bitmapFloodFill(Machine& m, const Value& self, const Args& a) {
    auto s = surfaceOf(self);
    if (!s)
        return {};
    // The whole picture is charged, since the fill may reach any pixel.
    spendOn(m, area(*s));
    s->floodFill(whole(num(m, arg(a, 0))), whole(num(m, arg(a, 1))), color(m, arg(a, 2)));
    return {};
}
Value bitmapCopyPixels(Machine& m, const Value& self, const Args& a) {
    auto s = surfaceOf(self);
    auto source = surfaceOf(arg(a, 0));
    if (!s || !source || !arg(a, 1).isObject() || !arg(a, 2).isObject())
        return {};
    // The charge is for the source rectangle clipped to the source picture.
    spendOn(m, area(source->clipped(pixelRect(m, arg(a, 1)))));
    // The alpha point is read only when an alpha picture is given; otherwise it is 0,0. The sixth
    // argument is read as a boolean.
    const auto alpha = surfaceOf(arg(a, 3));
    const Value alphaPoint = arg(a, 4);
    s->copyPixels(*source, pixelRect(m, arg(a, 1)), whole(member(m, arg(a, 2), "x")),
                  whole(member(m, arg(a, 2), "y")), alpha.get(),
                  alpha && alphaPoint.isObject() ? whole(member(m, alphaPoint, "x")) : 0,
                  alpha && alphaPoint.isObject() ? whole(member(m, alphaPoint, "y")) : 0,
                  m.toBoolean(arg(a, 5)));
    return {};
}
Value bitmapClone(Machine& m, const Value& self, const Args&) {
    auto s = surfaceOf(self);
    Object* o = self.object();
    if (!s || !o)
        return {};
    spendOn(m, area(*s));
    // The copy takes the original's prototype and is made without running the constructor.
    Object* copy = m.newObject(ObjectKind::Plain, o->proto);
    copy->bitmap = s->clone();
    return copy;
}
Value bitmapDispose(Machine&, const Value& self, const Args&) {
    if (auto s = surfaceOf(self))
        s->dispose();
    return {};
}
// The colour transform's factors read from a script's object.
void colorFactors(Machine& m, const Value& v, std::array<double, 4>& mult, std::array<double, 4>& add) {
    for (std::size_t i = 0; i < 4; ++i) {
        // A member that reads as NaN leaves its channel unchanged: multipliers fall back to 1 and
        // offsets to 0.
        mult[i] = member(m, v, kColorNames[i]);
        add[i] = member(m, v, kColorNames[i + 4]);
        if (std::isnan(mult[i]))
            mult[i] = 1;
        if (std::isnan(add[i]))
            add[i] = 0;
    }
}
Value bitmapColorTransform(Machine& m, const Value& self, const Args& a) {
    auto s = surfaceOf(self);
    // Both the rectangle and the transform must be objects, or nothing is done.
    if (!s || !arg(a, 0).isObject() || !arg(a, 1).isObject())
        return {};
    std::array<double, 4> mult, add;
    colorFactors(m, arg(a, 1), mult, add);
    spendOn(m, area(s->clipped(pixelRect(m, arg(a, 0)))));
    s->colorTransform(pixelRect(m, arg(a, 0)), mult, add);
    return {};
}
Value bitmapApplyFilter(Machine& m, const Value& self, const Args& a) {
    auto s = surfaceOf(self);
    auto source = surfaceOf(arg(a, 0));
    // -1 reports failure and 0 success.
    if (!s || !source || !arg(a, 1).isObject() || !arg(a, 2).isObject())
        return -1;
    Object* matrix = m.get(arg(a, 3), QStringLiteral("matrix")).object();
    // Only a filter holding an array named matrix with at least 20 entries is applied; anything
    // else is logged and skipped.
    if (!matrix || matrix->kind != ObjectKind::Array || matrix->elements.size() < 20) {
        m.log(QStringLiteral("a filter other than the colour matrix applied to a pixel picture "
                             "was skipped"));
        return -1;
    }
    std::array<double, 20> k{};
    for (std::size_t i = 0; i < 20; ++i) {
        k[i] = m.toNumber(matrix->elements[i]);
        // Entries that are not finite are treated as 0.
        if (!std::isfinite(k[i]))
            k[i] = 0;
    }
    spendOn(m, area(source->clipped(pixelRect(m, arg(a, 1)))));
    s->colorMatrix(*source, pixelRect(m, arg(a, 1)), whole(member(m, arg(a, 2), "x")),
                   whole(member(m, arg(a, 2), "y")), k);
    return 0;
}
Value bitmapDraw(Machine& m, const Value& self, const Args& a) {
    auto s = surfaceOf(self);
    // Drawing needs the host's hook; without it, draw does nothing.
    if (!s || !m.drawIntoBitmap)
        return {};
    BitmapDraw what;
    // A clip is tried before a picture; any other source makes draw do nothing.
    if (MovieClip* clip = m.clipOf(arg(a, 0)))
        what.clip = clip;
    else if (auto source = surfaceOf(arg(a, 0)))
        what.bitmap = source;
    else
        return {};
    if (arg(a, 1).isObject()) {
        const Affine t = affineOf(m, arg(a, 1));
        what.matrix = {t.a, t.b, t.c, t.d, t.tx, t.ty};
        // A single member that is not finite cancels the whole draw.
        for (double& v : what.matrix)
            if (!std::isfinite(v))
                return {};
    }
    if (arg(a, 2).isObject())
        colorFactors(m, arg(a, 2), what.mult, what.add);
    if (arg(a, 4).isObject())
        what.clipRect = pixelRect(m, arg(a, 4));
    what.smoothing = m.toBoolean(arg(a, 5));
    // The whole target picture is charged, since the drawing may touch any of it.
    spendOn(m, area(*s));
    m.drawIntoBitmap(*s, what);
    // Marked changed after the host has drawn into it.
    s->changed();
    return {};
}

Value bitmapLoadBitmap(Machine& m, const Value& self, const Args& a) {
    if (!m.bitmapOfCharacter)
        return {};
    // The name is looked up among the movie's exports; an id of 0 means none was found.
    const std::uint16_t id = m.movie().exported(m.toString(arg(a, 0)));
    if (!id)
        return {};
    auto surface = m.bitmapOfCharacter(id);
    if (!surface)
        return {};
    spendOn(m, area(*surface));
    // Called on the class: the new object takes the class's prototype.
    Object* prototype = m.get(self, QStringLiteral("prototype")).object();
    Object* o = m.newObject(ObjectKind::Plain, prototype ? prototype : m.objectProto());
    o->bitmap = std::move(surface);
    return o;
}

// --- MovieClip.attachBitmap ---
Value clipAttachBitmap(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = m.clipOf(self);
    Object* picture = arg(a, 0).object();
    const double depth = num(m, arg(a, 1));
    if (!clip || !picture || !picture->bitmap || !std::isfinite(depth))
        return {};
    // A script's depth is shifted by kScriptedDepths and then held in 1..65535 so it fits the
    // 16-bit depth.
    const double d = std::clamp(depth + kScriptedDepths, 1.0, 65535.0);
    DisplayObject like;
    // The clip gets the same surface pointer the script object holds, not a copy.
    like.bitmap = picture->bitmap;
    like.bitmapSmoothing = m.toBoolean(arg(a, 3));
    clip->placeScripted(0, std::uint16_t(d), like);
    return {};
}

// beginBitmapFill(picture, matrix, repeat = true, smoothing = false): the
// matrix takes the picture's pixels to the clip's.
Value clipBeginBitmapFill(Machine& m, const Value& self, const Args& a) {
    MovieClip* clip = m.clipOf(self);
    if (!clip)
        return {};
    Drawing& d = clip->editDrawing();
    Object* picture = arg(a, 0).object();
    // Members the matrix lacks keep the identity's values.
    Affine t;
    // Only members that are not undefined are read; a matrix without tx keeps tx 0.
    if (const Value given = arg(a, 1); given.isObject()) {
        double* fields[] = {&t.a, &t.b, &t.c, &t.d, &t.tx, &t.ty};
        const char* names[] = {"a", "b", "c", "d", "tx", "ty"};
        for (std::size_t i = 0; i < 6; ++i)
            if (const Value v = m.get(given, QString::fromLatin1(names[i])); !v.isUndefined())
                *fields[i] = m.toNumber(v);
    }
    // Pixels to twips; a matrix out of range leaves no fill.
    const double twips[6] = {t.a * 20, t.b * 20, t.c * 20, t.d * 20, t.tx * 20, t.ty * 20};
    bool usable = picture && picture->bitmap;
    for (double v : twips)
        usable = usable && std::isfinite(v) && std::abs(v) < 1e9;
    if (!usable) {
        // Ending the fill means a bad picture or matrix leaves the shapes that follow with no
        // fill.
        d.endFill();
        return {};
    }
    // Repeat defaults to true when missing and smoothing to false. Together the two choose one of
    // four fill types.
    const bool repeat = a.size() < 3 || m.toBoolean(a[2]);
    const bool smooth = m.toBoolean(arg(a, 3));
    FillStyle fill;
    fill.type = repeat ? (smooth ? FillStyle::RepeatingBitmap : FillStyle::RepeatingBitmapHard)
                       : (smooth ? FillStyle::ClippedBitmap : FillStyle::ClippedBitmapHard);
    fill.matrix.scaleX = twips[0];
    fill.matrix.rotateSkew0 = twips[1];
    fill.matrix.rotateSkew1 = twips[2];
    fill.matrix.scaleY = twips[3];
    // Translations are rounded to the nearest twip; the other four members stay fractional.
    fill.matrix.translateX = std::int32_t(std::lround(twips[4]));
    fill.matrix.translateY = std::int32_t(std::lround(twips[5]));
    fill.surface = picture->bitmap;
    d.beginFill(fill);
    return {};
}

} // namespace

void installBitmapBuiltins(Machine& m) {
    // Movies before version 8 get none of these classes, so flash.geom and flash.display are not
    // created for them.
    if (m.version() < 8)
        return;
    auto method = [&](Object* o, const char* name, NativeFunction f) { m.setMethod(o, name, f); };
    auto accessor = [&](Object* o, const char* name, NativeFunction get, NativeFunction set) {
        m.setAccessor(o, name, get, set);
    };
    // Each class is a native constructor function paired with a fresh prototype and stored in its
    // package; methods go on the prototype, static ones on the function.
    auto klass = [&](Object* in, const char* name, NativeFunction ctor) {
        Object* prototype = m.newObject(ObjectKind::Plain, m.objectProto());
        Object* fn = m.newFunction(ctor, prototype);
        m.setHidden(in, QString::fromLatin1(name), fn);
        return std::pair{fn, prototype};
    };
    Object* geom = package(m, QStringLiteral("flash.geom"));
    auto [point, pointProto] = klass(geom, "Point", pointCtor);
    method(pointProto, "toString", pointToString);
    method(pointProto, "clone", pointClone);
    method(pointProto, "add", pointAdd);
    method(pointProto, "subtract", pointSubtract);
    method(pointProto, "equals", pointEquals);
    method(pointProto, "offset", pointOffset);
    method(pointProto, "normalize", pointNormalize);
    // A null setter leaves the accessor with no setter.
    accessor(pointProto, "length", pointLength, nullptr);
    method(point, "distance", pointDistance);
    method(point, "interpolate", pointInterpolate);
    method(point, "polar", pointPolar);

    auto [rect, rectProto] = klass(geom, "Rectangle", rectCtor);
    (void)rect;
    method(rectProto, "toString", rectToString);
    method(rectProto, "clone", rectClone);
    method(rectProto, "isEmpty", rectIsEmpty);
    method(rectProto, "setEmpty", rectSetEmpty);
    method(rectProto, "contains", rectContains);
    method(rectProto, "containsPoint", rectContainsPoint);
    method(rectProto, "containsRectangle", rectContainsRect);
    method(rectProto, "intersects", rectIntersects);
    method(rectProto, "intersection", rectIntersection);
    method(rectProto, "union", rectUnion);
    method(rectProto, "offset", rectOffset);
    method(rectProto, "offsetPoint", rectOffsetPoint);
    method(rectProto, "inflate", rectInflate);
    method(rectProto, "inflatePoint", rectInflatePoint);
    method(rectProto, "equals", rectEquals);
    accessor(rectProto, "left", rectLeft, rectSetLeft);
    accessor(rectProto, "top", rectTop, rectSetTop);
    accessor(rectProto, "right", rectRight, rectSetRight);
    accessor(rectProto, "bottom", rectBottom, rectSetBottom);
    accessor(rectProto, "topLeft", rectTopLeft, nullptr);
    accessor(rectProto, "bottomRight", rectBottomRight, nullptr);
    accessor(rectProto, "size", rectSize, nullptr);

    auto [matrix, matrixProto] = klass(geom, "Matrix", matrixCtor);
    (void)matrix;
    method(matrixProto, "toString", matrixToString);
    method(matrixProto, "clone", matrixClone);
    method(matrixProto, "identity", matrixIdentity);
    method(matrixProto, "translate", matrixTranslate);
    method(matrixProto, "scale", matrixScale);
    method(matrixProto, "rotate", matrixRotate);
    method(matrixProto, "concat", matrixConcat);
    method(matrixProto, "invert", matrixInvert);
    method(matrixProto, "createBox", matrixCreateBox);
    method(matrixProto, "createGradientBox", matrixCreateGradientBox);
    method(matrixProto, "transformPoint", matrixTransformPoint);
    method(matrixProto, "deltaTransformPoint", matrixDeltaTransformPoint);

    Object* display = package(m, QStringLiteral("flash.display"));
    auto [bitmap, bitmapProto] = klass(display, "BitmapData", bitmapCtor);
    // loadBitmap sits on the class, so self is the constructor and the new object takes its
    // prototype.
    method(bitmap, "loadBitmap", bitmapLoadBitmap);
    accessor(bitmapProto, "width", bitmapWidth, nullptr);
    accessor(bitmapProto, "height", bitmapHeight, nullptr);
    accessor(bitmapProto, "transparent", bitmapTransparent, nullptr);
    accessor(bitmapProto, "rectangle", bitmapRectangle, nullptr);
    method(bitmapProto, "getPixel", bitmapGetPixel);
    method(bitmapProto, "getPixel32", bitmapGetPixel32);
    method(bitmapProto, "setPixel", bitmapSetPixel);
    method(bitmapProto, "setPixel32", bitmapSetPixel32);
    method(bitmapProto, "fillRect", bitmapFillRect);
    method(bitmapProto, "floodFill", bitmapFloodFill);
    method(bitmapProto, "copyPixels", bitmapCopyPixels);
    method(bitmapProto, "clone", bitmapClone);
    method(bitmapProto, "dispose", bitmapDispose);
    method(bitmapProto, "colorTransform", bitmapColorTransform);
    method(bitmapProto, "applyFilter", bitmapApplyFilter);
    method(bitmapProto, "draw", bitmapDraw);

    // Both methods are added to every clip through the shared clip prototype.
    method(m.clipProto(), "attachBitmap", clipAttachBitmap);
    method(m.clipProto(), "beginBitmapFill", clipBeginBitmapFill);
}

} // namespace kavimo::swf::avm1
