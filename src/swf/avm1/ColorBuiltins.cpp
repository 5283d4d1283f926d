// The Color class of scripts: it works on the colour transform of the clip
// it was made for, found again on every call, so a Color of a clip that has
// gone does nothing.
#include "swf/avm1/ColorBuiltins.h"

#include <algorithm>
#include <cmath>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

Value arg(const Args& a, std::size_t i) {
    return i < a.size() ? a[i] : Value();
}

const QString kTarget = QStringLiteral("__target");

// The object of the clip the Color was made for: a clip, or a path to one.
DisplayObject* targetObject(Machine& m, const Value& self) {
    const Value target = m.get(self, kTarget);
    MovieClip* clip = m.clipOf(target);
    if (!clip && target.isString())
        clip = m.clipOf(m.variable(m.toString(target)));
    return clip ? clip->self() : nullptr;
}

// Percentages become the transform's 8.8 factors, offsets stay whole;
// both within what a transform holds.
std::int16_t factor(double percent) {
    return std::int16_t(std::clamp(percent * 2.56, -32768.0, 32767.0));
}
std::int16_t offset(double v) {
    return std::int16_t(std::clamp(v, -32768.0, 32767.0));
}

Value colorCtor(Machine& m, const Value& self, const Args& a) {
    if (Object* o = self.object(); o && m.constructing)
        m.setHidden(o, kTarget, arg(a, 0));
    return {};
}

// A tint: the colour's channels become the offsets, the factors nothing;
// alpha stays as it was.
Value colorSetRgb(Machine& m, const Value& self, const Args& a) {
    DisplayObject* o = targetObject(m, self);
    if (!o || a.empty())
        return {};
    const double d = m.toNumber(a[0]);
    const std::uint32_t rgb = std::uint32_t(toInt32(std::isfinite(d) ? d : 0));
    ColorTransform& c = o->colorTransform;
    c.redMult = c.greenMult = c.blueMult = 0;
    c.redAdd = std::int16_t((rgb >> 16) & 0xff);
    c.greenAdd = std::int16_t((rgb >> 8) & 0xff);
    c.blueAdd = std::int16_t(rgb & 0xff);
    o->scripted = true;
    return {};
}

Value colorGetRgb(Machine& m, const Value& self, const Args&) {
    const DisplayObject* o = targetObject(m, self);
    if (!o)
        return {};
    const ColorTransform& c = o->colorTransform;
    // The offsets as they are stored, each cut to a byte.
    return double(((c.redAdd & 0xff) << 16) | ((c.greenAdd & 0xff) << 8) | (c.blueAdd & 0xff));
}

struct Term {
    const char* name;
    std::int16_t ColorTransform::*field;
    bool percent;
};
constexpr Term kTerms[] = {
    {"ra", &ColorTransform::redMult, true},   {"rb", &ColorTransform::redAdd, false},
    {"ga", &ColorTransform::greenMult, true}, {"gb", &ColorTransform::greenAdd, false},
    {"ba", &ColorTransform::blueMult, true},  {"bb", &ColorTransform::blueAdd, false},
    {"aa", &ColorTransform::alphaMult, true}, {"ab", &ColorTransform::alphaAdd, false},
};

// Only the terms the object has change; a term that is not a number is
// taken as 0.
Value colorSetTransform(Machine& m, const Value& self, const Args& a) {
    DisplayObject* o = targetObject(m, self);
    Object* t = arg(a, 0).object();
    if (!o || !t)
        return {};
    for (const Term& term : kTerms) {
        const QString name = QString::fromLatin1(term.name);
        if (!m.hasMember(t, name))
            continue;
        double v = m.toNumber(m.get(t, name));
        if (!std::isfinite(v))
            v = 0;
        o->colorTransform.*term.field = term.percent ? factor(v) : offset(v);
    }
    o->scripted = true;
    return {};
}

Value colorGetTransform(Machine& m, const Value& self, const Args&) {
    const DisplayObject* o = targetObject(m, self);
    if (!o)
        return {};
    Object* t = m.newObject(ObjectKind::Plain, m.objectProto());
    for (const Term& term : kTerms) {
        const double v = o->colorTransform.*term.field;
        m.set(t, QString::fromLatin1(term.name), term.percent ? v * 100.0 / 256.0 : v);
    }
    return t;
}

} // namespace

void installColor(Machine& m) {
    Object* proto = m.newObject(ObjectKind::Plain, m.objectProto());
    auto method = [&](const char* name, NativeFunction f) { m.setMethod(proto, name, f); };
    method("setRGB", colorSetRgb);
    method("getRGB", colorGetRgb);
    method("setTransform", colorSetTransform);
    method("getTransform", colorGetTransform);
    m.setHidden(m.global(), QStringLiteral("Color"), m.newFunction(colorCtor, proto));
}

} // namespace kavimo::swf::avm1
