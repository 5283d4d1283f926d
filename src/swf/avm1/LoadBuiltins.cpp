// Loading files into clips and levels. Scripts only ask here; the host reads
// the files between frames and reports back through loadFinished.
#include "swf/avm1/LoadBuiltins.h"

#include <algorithm>
#include <cmath>

namespace kavimo::swf::avm1 {

namespace {

using Args = std::vector<Value>;

// Arguments a script left out read as undefined; arg(a, 1) on a one-element list gives Value().
Value arg(const Args& a, std::size_t i) {
    return i < a.size() ? a[i] : Value();
}

// Past this many waiting loads a script that loads in a loop is refused.
constexpr std::size_t kMaxWaiting = 256;

// Queues a load into the clip this is bound to, with level -1 and no loader to notify; a non-clip
// this, or one whose clip is removed, queues nothing.
Value clipLoadMovie(Machine& m, const Value& self, const Args& a) {
    if (Object* o = self.object(); o && o->clip)
        m.requestLoad(LoadRequest{m.toString(arg(a, 0)), o, -1, nullptr});
    return {};
}

// An empty URL marks an unload; with no loader either, loadFinished returns at once for it.
Value clipUnloadMovie(Machine& m, const Value& self, const Args&) {
    if (Object* o = self.object(); o && o->clip)
        m.requestLoad(LoadRequest{QString(), o, -1, nullptr});
    return {};
}

// Null when _listeners is missing or not an array, and the listener methods then answer false.
Object* listenersOf(Machine& m, const Value& loader) {
    Object* list = m.get(loader, QStringLiteral("_listeners")).object();
    return list && list->kind == ObjectKind::Array ? list : nullptr;
}

Value loaderCtor(Machine& m, const Value& self, const Args&) {
    // A loader hears its own events, as any listener added after.
    if (Object* o = self.object())
        m.setHidden(o, QStringLiteral("_listeners"), m.newArray({self}));
    return {};
}

// An object already present is not added again, yet the answer is still true. The length check
// comes before the push, so a full list aborts the script.
Value loaderAddListener(Machine& m, const Value& self, const Args& a) {
    Object* list = listenersOf(m, self);
    Object* listener = arg(a, 0).object();
    if (!list || !listener)
        return false;
    if (std::none_of(list->elements.begin(), list->elements.end(),
                     [&](const Value& v) { return v.object() == listener; })) {
        m.checkArrayLength(list->elements.size() + 1);
        list->elements.push_back(listener);
    }
    return true;
}

// True only if at least one entry was this object; every such entry goes.
Value loaderRemoveListener(Machine& m, const Value& self, const Args& a) {
    Object* list = listenersOf(m, self);
    Object* listener = arg(a, 0).object();
    if (!list || !listener)
        return false;
    return std::erase_if(list->elements, [&](const Value& v) { return v.object() == listener; }) >
           0;
}

// Each listener whose member named by the first argument is a function is called with itself as
// this and the remaining arguments. Answers true whenever the list was non-empty, even if nobody
// had the method.
Value loaderBroadcast(Machine& m, const Value& self, const Args& a) {
    Object* list = listenersOf(m, self);
    if (!list || a.empty())
        return false;
    const QString name = m.toString(a[0]);
    const Args rest(a.begin() + 1, a.end());
    // A listener may add or remove others while it hears the message.
    const std::vector<Value> now = list->elements;
    for (const Value& listener : now)
        if (Object* f = m.get(listener, name).object(); f && f->isFunction())
            m.call(f, listener, rest);
    return !now.empty();
}

// A target given as a clip, a path or a level number; the level is set
// when it names one.
Object* targetOf(Machine& m, const Value& v, int& level) {
    level = -1;
    if (Object* o = v.object(); o && o->clip)
        return o;
    // Numbers in [0, 65536) truncate to a level, 2.7 giving 2; -1, NaN or 70000 give no target at
    // all.
    if (v.isNumber()) {
        const double n = m.toNumber(v);
        if (std::isfinite(n) && n >= 0 && n < 65536)
            level = int(n);
        return nullptr;
    }
    // "_level3" gives level 3; any other string is resolved as a variable from the main timeline.
    const QString path = m.toString(v);
    if ((level = levelOf(path)) >= 0)
        return nullptr;
    return m.variable(path).object();
}

// True only means requestLoad was called, which still drops the request once the waiting list is
// full.
Value loaderLoadClip(Machine& m, const Value& self, const Args& a) {
    Object* loader = self.object();
    int level = -1;
    Object* target = targetOf(m, arg(a, 1), level);
    const QString url = m.toString(arg(a, 0));
    if (!loader || url.isEmpty() || (!target && level < 0))
        return false;
    m.requestLoad(LoadRequest{url, target, level, loader});
    return true;
}

Value loaderUnloadClip(Machine& m, const Value& self, const Args& a) {
    int level = -1;
    Object* target = targetOf(m, arg(a, 0), level);
    if (!target && level < 0)
        return false;
    m.requestLoad(LoadRequest{QString(), target, level, self.object()});
    return true;
}

// Both counts are the clip's loaded bytes, so 1200 loaded reports 1200 of 1200; a non-clip or a
// clip with nothing loaded reports 0 of 0.
Value loaderGetProgress(Machine& m, const Value&, const Args& a) {
    Object* result = m.newObject(ObjectKind::Plain, m.objectProto());
    double bytes = 0;
    if (MovieClip* clip = m.clipOf(arg(a, 0)); clip && clip->loaded())
        bytes = double(clip->loaded()->bytes);
    m.set(result, QStringLiteral("bytesLoaded"), bytes);
    m.set(result, QStringLiteral("bytesTotal"), bytes);
    return result;
}

} // namespace

// "_LEVEL12" gives 12, while "_level", "_levelx" and "_level70000" give -1.
int levelOf(const QString& target) {
    if (!target.startsWith(QLatin1String("_level"), Qt::CaseInsensitive) || target.size() == 6)
        return -1;
    bool ok = false;
    const int level = QStringView(target).mid(6).toInt(&ok);
    return ok && level >= 0 && level < 65536 ? level : -1;
}

// A refused request is logged, once per distinct message, and the script is not told.
void Machine::requestLoad(LoadRequest r) {
    if (m_loads.size() >= kMaxWaiting) {
        log(QStringLiteral("too many files waiting to load; the rest were refused"));
        return;
    }
    m_loads.push_back(std::move(r));
}

// Only loader requests with a URL report back. The budget reset gives listener code its own
// allowance, and the event target is the host's clip, else the requested one, else undefined.
void Machine::loadFinished(const LoadRequest& r, MovieClip* clip, std::uint64_t bytes,
                           const QString& error) {
    if (!r.loader || r.url.isEmpty())
        return;
    m_budget = m_limits.actionsPerTick;
    m_budgetHit = false;
    Object* target = clip ? clipObject(clip) : r.target;
    const Value t = target ? Value(target) : Value();
    // The loader's broadcastMessage tells its listeners, as a script that
    // replaced it would expect.
    auto tell = [&](const char* event, const Value& second = {}, const Value& third = {}) {
        std::vector<Value> args;
        args.reserve(4);
        args.push_back(QString::fromLatin1(event));
        args.push_back(t);
        for (const Value* v : {&second, &third})
            if (!v->isUndefined())
                args.push_back(*v);
        guard([&] { call(get(r.loader, QStringLiteral("broadcastMessage")), r.loader, args); });
    };
    // With no bytes only onLoadError is sent; after some bytes, start and progress come first.
    if (!error.isEmpty() && bytes == 0) {
        tell("onLoadError", error);
        runQueue();
        return;
    }
    tell("onLoadStart");
    tell("onLoadProgress", double(bytes), double(bytes));
    if (!error.isEmpty()) {
        tell("onLoadError", error);
    } else {
        tell("onLoadComplete", 0.0);
        tell("onLoadInit");
    }
    runQueue();
}

// The clip methods go on the shared clip prototype for every version; the loader constructor is a
// hidden member of the global object, so enumeration does not list it.
void installLoading(Machine& m) {
    auto method = [&](Object* o, const char* name, NativeFunction f) { m.setMethod(o, name, f); };
    method(m.clipProto(), "loadMovie", clipLoadMovie);
    method(m.clipProto(), "unloadMovie", clipUnloadMovie);
    if (m.version() < 7)
        return;
    Object* proto = m.newObject(ObjectKind::Plain, m.objectProto());
    Object* ctor = m.newFunction(loaderCtor, proto);
    m.setHidden(m.global(), QStringLiteral("MovieClipLoader"), ctor);
    method(proto, "loadClip", loaderLoadClip);
    method(proto, "unloadClip", loaderUnloadClip);
    method(proto, "getProgress", loaderGetProgress);
    method(proto, "addListener", loaderAddListener);
    method(proto, "removeListener", loaderRemoveListener);
    method(proto, "broadcastMessage", loaderBroadcast);
}

} // namespace kavimo::swf::avm1
