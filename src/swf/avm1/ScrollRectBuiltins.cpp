// A clip's scroll rectangle as scripts read and set it. Any object with x,
// y, width and height sets it; anything else takes it away.
#include "swf/avm1/ScrollRectBuiltins.h"

#include <algorithm>
#include <cmath>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

DisplayObject* objectOf(Machine& m, const Value& self) {
    MovieClip* clip = m.clipOf(self);
    return clip ? clip->self() : nullptr;
}

Value getScrollRect(Machine& m, const Value& self, const Args&) {
    const DisplayObject* o = objectOf(m, self);
    if (!o || !o->scrollRect)
        return {};
    const DisplayObject::ScrollRect& r = *o->scrollRect;
    // A flash.geom.Rectangle where the movie has that class, else a plain
    // object with the same members.
    const Value geom = m.get(m.get(m.global(), QStringLiteral("flash")), QStringLiteral("geom"));
    const Value rectangle = m.get(geom, QStringLiteral("Rectangle"));
    if (rectangle.object()) {
        const Value made = m.construct(rectangle, {r.x, r.y, r.width, r.height});
        if (made.object())
            return made;
    }
    Object* plain = m.newObject(ObjectKind::Plain, m.objectProto());
    m.set(plain, QStringLiteral("x"), r.x);
    m.set(plain, QStringLiteral("y"), r.y);
    m.set(plain, QStringLiteral("width"), r.width);
    m.set(plain, QStringLiteral("height"), r.height);
    return plain;
}

Value setScrollRect(Machine& m, const Value& self, const Args& a) {
    DisplayObject* o = objectOf(m, self);
    if (!o)
        return {};
    Object* r = a.empty() ? nullptr : a[0].object();
    if (!r) {
        o->scrollRect.reset();
        return {};
    }
    // Kept within what twips of a display list can hold; what is not a
    // number counts as 0.
    auto number = [&](const char* name) {
        const double v = m.toNumber(m.get(r, QString::fromLatin1(name)));
        return std::isfinite(v) ? std::clamp(v, -1e7, 1e7) : 0.0;
    };
    DisplayObject::ScrollRect s;
    s.x = number("x");
    s.y = number("y");
    s.width = std::max(0.0, number("width"));
    s.height = std::max(0.0, number("height"));
    o->scrollRect = s;
    return {};
}

} // namespace

void installScrollRect(Machine& m) {
    if (m.version() < 8)
        return;
    const QString name = QStringLiteral("scrollRect");
    Object* proto = m.clipProto();
    m.setHidden(proto, name, Value());
    Property* p = proto->own(m.fold(name));
    p->getter = m.newFunction(getScrollRect);
    p->setter = m.newFunction(setScrollRect);
}

} // namespace kavimo::swf::avm1
