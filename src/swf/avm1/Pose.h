#pragma once

#include "swf/MovieClip.h"

#include <cmath>
#include <numbers>

namespace kavimo::swf::avm1 {

// _xscale, _yscale (1 = 100 %) and _rotation (degrees) as scripts see them:
// what a script last set, or else what the matrix shows.
inline DisplayObject::Pose poseOf(const DisplayObject& o) {
    if (o.pose && o.pose->madeFor == o.matrix)
        return *o.pose;
    const Matrix& m = o.matrix;
    return {m, std::hypot(m.scaleX, m.rotateSkew0), std::hypot(m.rotateSkew1, m.scaleY),
            std::atan2(m.rotateSkew0, m.scaleX) * 180 / std::numbers::pi};
}

// One axis scaled to want (signed); the other axis and any skew stay.
inline void setPoseScale(DisplayObject& o, bool xAxis, double want) {
    DisplayObject::Pose p = poseOf(o);
    Matrix& m = o.matrix;
    double& a = xAxis ? m.scaleX : m.rotateSkew1;
    double& b = xAxis ? m.rotateSkew0 : m.scaleY;
    const double old = xAxis ? p.xScale : p.yScale;
    if (old == 0) {
        (xAxis ? a : b) = want;
    } else {
        a *= want / old;
        b *= want / old;
    }
    (xAxis ? p.xScale : p.yScale) = want;
    p.madeFor = m;
    o.pose = p;
}

// Turned to degrees, keeping the (signed) scales.
inline void setPoseRotation(DisplayObject& o, double degrees) {
    DisplayObject::Pose p = poseOf(o);
    double turn = std::fmod(degrees, 360.0);
    if (turn > 180)
        turn -= 360;
    else if (turn <= -180)
        turn += 360;
    const double r = turn * std::numbers::pi / 180;
    Matrix& m = o.matrix;
    m.scaleX = p.xScale * std::cos(r);
    m.rotateSkew0 = p.xScale * std::sin(r);
    m.rotateSkew1 = -p.yScale * std::sin(r);
    m.scaleY = p.yScale * std::cos(r);
    p.rotation = turn;
    p.madeFor = m;
    o.pose = p;
}

} // namespace kavimo::swf::avm1
