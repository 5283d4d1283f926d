/*
 * The Color class of scripts. The constructor keeps its argument, a clip or a path, as the
 * object's primitive value, and each method turns that value into a display object again through
 * targetOf, doing nothing when none is found. setRGB and getRGB treat the transform as a tint held
 * in the offsets, with the red, green and blue multipliers set to zero. setTransform and
 * getTransform map percentages to 8.8 multipliers through kChannels. Every setter marks the object
 * as scripted, and installColor puts the four methods on a prototype and binds the constructor as
 * the global Color.
 */
#include "swf/avm1/ColorObject.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

// The object a Color was made for: a clip, or a path naming one.
DisplayObject* targetOf(Machine& m, const Value& self) {
    Object* color = self.object();
    if (!color)
        return nullptr;
    // The primitive is tried as a clip first; only if it is not one is a string looked up through
    // m.variable and the result tried as a clip.
    MovieClip* clip = m.clipOf(color->primitive);
    if (!clip && color->primitive.isString())
        clip = m.clipOf(m.variable(color->primitive.string()));
    return clip ? clip->self() : nullptr;
}

Value colorCtor(Machine&, const Value& self, const Args& a) {
    if (Object* o = self.object())
        o->primitive = a.empty() ? Value() : a[0];
    return {};
}

std::int16_t clampTo(double v) {
    // Rounds to the nearest whole number, and NaN or infinity becomes 0; for example 300 percent
    // gives 300*256/100 = 768.
    return std::int16_t(std::clamp(std::isfinite(v) ? std::round(v) : 0.0, -32768.0, 32767.0));
}

// Values are converted before the target is looked up: converting can run
// the movie's code, which may remove the clip.
Value colorSetRgb(Machine& m, const Value& self, const Args& a) {
    if (a.empty())
        return {};
    const double n = m.toNumber(a[0]);
    DisplayObject* o = targetOf(m, self);
    if (!o)
        return {};
    // Going through int64 lets a negative number wrap into 32 bits, so -1 gives 0xffffffff and
    // offsets of 255 for all three channels.
    const auto rgb = std::isfinite(n) ? std::uint32_t(std::int64_t(n)) : 0u;
    ColorTransform& c = o->colorTransform;
    c.redMult = c.greenMult = c.blueMult = 0;
    c.redAdd = std::int16_t((rgb >> 16) & 0xff);
    c.greenAdd = std::int16_t((rgb >> 8) & 0xff);
    c.blueAdd = std::int16_t(rgb & 0xff);
    o->scripted = true;
    return {};
}

Value colorGetRgb(Machine& m, const Value& self, const Args&) {
    const DisplayObject* o = targetOf(m, self);
    if (!o)
        return {};
    const ColorTransform& c = o->colorTransform;
    // Each offset is masked to a byte, so a stored redAdd of -1 reads back as 255 in the top byte.
    return double(((c.redAdd & 0xff) << 16) | ((c.greenAdd & 0xff) << 8) | (c.blueAdd & 0xff));
}

// Percentages for the multipliers (100 = unchanged), offsets as they are.
struct Channel {
    const char *mult, *add;
    std::int16_t ColorTransform::*multField;
    std::int16_t ColorTransform::*addField;
};
constexpr Channel kChannels[] = {
    {"ra", "rb", &ColorTransform::redMult, &ColorTransform::redAdd},
    {"ga", "gb", &ColorTransform::greenMult, &ColorTransform::greenAdd},
    {"ba", "bb", &ColorTransform::blueMult, &ColorTransform::blueAdd},
    {"aa", "ab", &ColorTransform::alphaMult, &ColorTransform::alphaAdd},
};

Value colorSetTransform(Machine& m, const Value& self, const Args& a) {
    Object* t = a.empty() ? nullptr : a[0].object();
    if (!t)
        return {};
    // What the object leaves out stays as it was.
    std::optional<std::int16_t> mult[4], add[4];
    for (std::size_t i = 0; i < std::size(kChannels); ++i) {
        const QString m1 = QString::fromLatin1(kChannels[i].mult);
        const QString a1 = QString::fromLatin1(kChannels[i].add);
        if (m.hasMember(t, m1))
            mult[i] = clampTo(m.toNumber(m.get(t, m1)) * 256 / 100);
        if (m.hasMember(t, a1))
            add[i] = clampTo(m.toNumber(m.get(t, a1)));
    }
    DisplayObject* o = targetOf(m, self);
    if (!o)
        return {};
    for (std::size_t i = 0; i < std::size(kChannels); ++i) {
        if (mult[i])
            o->colorTransform.*kChannels[i].multField = *mult[i];
        if (add[i])
            o->colorTransform.*kChannels[i].addField = *add[i];
    }
    o->scripted = true;
    return {};
}

Value colorGetTransform(Machine& m, const Value& self, const Args&) {
    const DisplayObject* o = targetOf(m, self);
    if (!o)
        return {};
    Object* t = m.newObject(ObjectKind::Plain, m.objectProto());
    for (const Channel& ch : kChannels) {
        // The inverse of the setter: a factor of 256 reads back as 100 and 128 as 50.
        m.set(t, QString::fromLatin1(ch.mult), o->colorTransform.*ch.multField * 100.0 / 256);
        m.set(t, QString::fromLatin1(ch.add), double(o->colorTransform.*ch.addField));
    }
    return t;
}

} // namespace

void installColor(Machine& m) {
    Object* proto = m.newObject(ObjectKind::Plain, m.objectProto());
    auto method = [&](const char* name, NativeFunction f) {
        m.setHidden(proto, QString::fromLatin1(name), m.newFunction(f));
    };
    method("setRGB", colorSetRgb);
    method("getRGB", colorGetRgb);
    method("setTransform", colorSetTransform);
    method("getTransform", colorGetTransform);
    m.setHidden(m.global(), QStringLiteral("Color"), m.newFunction(colorCtor, proto));
}

} // namespace kavimo::swf::avm1
