// The Stage object. Our player shows a movie at the size it declares and
// scales the picture itself, so the stage a script sees never changes size
// and onResize never comes; listeners are still kept so removeListener
// answers as a script expects.
#include "swf/avm1/StageBuiltins.h"

#include <algorithm>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

Value stageWidth(Machine& m, const Value&, const Args&) {
    return m.movie().header.widthPixels();
}
Value stageHeight(Machine& m, const Value&, const Args&) {
    const SwfHeader& h = m.movie().header;
    return (double(h.yMax) - h.yMin) / 20.0;
}
// Setting the size does nothing: the stage's size is the movie's.
Value ignoreSet(Machine&, const Value&, const Args&) { return {}; }

Object* listeners(Machine& m, const Value& self) {
    Object* stage = self.object();
    if (!stage)
        return nullptr;
    const QString name = QStringLiteral("_listeners");
    Object* list = m.get(self, name).object();
    if (!list || list->kind != ObjectKind::Array) {
        list = m.newArray();
        m.setHidden(stage, name, list);
    }
    return list;
}

Value addListener(Machine& m, const Value& self, const Args& a) {
    Object* list = listeners(m, self);
    if (!list || a.empty() || !a[0].object())
        return false;
    auto& e = list->elements;
    if (std::none_of(e.begin(), e.end(), [&](const Value& v) { return v.object() == a[0].object(); })) {
        m.checkArrayLength(e.size() + 1);
        e.push_back(a[0]);
    }
    return true;
}

Value removeListener(Machine& m, const Value& self, const Args& a) {
    Object* list = listeners(m, self);
    if (!list || a.empty() || !a[0].object())
        return false;
    auto& e = list->elements;
    const auto it =
        std::find_if(e.begin(), e.end(), [&](const Value& v) { return v.object() == a[0].object(); });
    if (it == e.end())
        return false;
    e.erase(it);
    return true;
}

} // namespace

void installStage(Machine& m) {
    Object* stage = m.newObject(ObjectKind::Plain, m.objectProto());
    m.setHidden(m.global(), QStringLiteral("Stage"), stage);
    auto accessor = [&](const char* name, NativeFunction get) {
        m.setAccessor(stage, name, get, ignoreSet);
    };
    accessor("width", stageWidth);
    accessor("height", stageHeight);
    m.setHidden(stage, QStringLiteral("scaleMode"), QStringLiteral("showAll"));
    m.setHidden(stage, QStringLiteral("align"), QString());
    m.setHidden(stage, QStringLiteral("showMenu"), true);
    m.setHidden(stage, QStringLiteral("addListener"), m.newFunction(addListener));
    m.setHidden(stage, QStringLiteral("removeListener"), m.newFunction(removeListener));
}

} // namespace kavimo::swf::avm1
