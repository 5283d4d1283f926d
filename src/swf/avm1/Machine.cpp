/*
 * Runs the scripted side of a movie: a heap of objects with prototype chains, value conversions
 * that change with the movie's version, one script object per live clip, and a queue of pending
 * work. The display side reports through observer calls (clipCreated, frameEntered, objectPlaced,
 * objectRemoved, clipDestroyed), which mostly queue work. Host entry points such as runFrame,
 * buttonEvent and the mouse and key methods start a fresh action budget, and runQueue then drains
 * the queue in order through the Interpreter. Reads and writes of clip properties go to the
 * display object's matrix, pose and color transform. runFrame collects garbage once the heap has
 * doubled past its last live size.
 */
#include "swf/avm1/Machine.h"

#include "swf/avm1/Interpreter.h"
#include "swf/avm1/Pose.h"

#include <QStringDecoder>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavimo::swf::avm1 {

namespace {

// The clip properties by their number in GetProperty/SetProperty.
const char* const kPropertyNames[] = {
    "_x",         "_y",         "_xscale",  "_yscale",     "_currentframe", "_totalframes",
    "_alpha",     "_visible",   "_width",   "_height",     "_rotation",     "_target",
    "_framesloaded", "_name",   "_droptarget", "_url",     "_highquality",  "_focusrect",
    "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
constexpr int kPropertyCount = int(std::size(kPropertyNames));

// Matching ignores case even where fold keeps it, so "_X" finds index 0 in version 7 movies too;
// the result is the position in kPropertyNames, with "_width" giving 8.
int propertyIndex(const QString& folded) {
    if (!folded.startsWith(u'_'))
        return -1;
    for (int i = 0; i < kPropertyCount; ++i)
        if (folded.compare(QLatin1String(kPropertyNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Every corner goes through the matrix and the result is the upright box around them: a 0..100 by
// 0..50 box under a quarter turn (scaleX 0, rotateSkew1 -1, rotateSkew0 1, scaleY 0) becomes x
// -50..0, y 0..100. Coordinates are truncated to whole twips.
Rect transformRect(const Rect& r, const Matrix& m) {
    const double xs[] = {double(r.xMin), double(r.xMax)};
    const double ys[] = {double(r.yMin), double(r.yMax)};
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (double x : xs)
        for (double y : ys) {
            const double tx = m.scaleX * x + m.rotateSkew1 * y + m.translateX;
            const double ty = m.rotateSkew0 * x + m.scaleY * y + m.translateY;
            x0 = std::min(x0, tx), x1 = std::max(x1, tx);
            y0 = std::min(y0, ty), y1 = std::max(y1, ty);
        }
    return Rect{std::int32_t(x0), std::int32_t(x1), std::int32_t(y0), std::int32_t(y1)};
}

// The box around what a clip draws, in its own twips; empty when nothing.
std::optional<Rect> clipBounds(const SwfMovie& movie, const MovieClip& clip, int depth = 0);

// What a clip shows of itself: its scroll rectangle where it has one.
std::optional<Rect> shownBounds(const SwfMovie& movie, const MovieClip& clip, const DisplayObject* o,
                                int depth = 0) {
    // A scroll rectangle is in pixels at twenty twips each, so 100 by 50 gives 0..2000 by 0..1000
    // whatever the clip draws.
    if (o && o->scrollRect)
        return Rect{0, std::int32_t(std::lround(o->scrollRect->width * 20)), 0,
                    std::int32_t(std::lround(o->scrollRect->height * 20))};
    return clipBounds(movie, clip, depth);
}

// Shape characters give their stored bounds and nested clips their shown bounds one level deeper;
// any other character adds nothing to its parent's box.
std::optional<Rect> objectBounds(const SwfMovie& movie, const DisplayObject& o, int depth) {
    std::optional<Rect> local;
    if (o.clip) {
        local = shownBounds(movie, *o.clip, &o, depth + 1);
    } else if (const Character* c = movie.character(o.characterId)) {
        if (const auto* shape = std::get_if<Shape>(c))
            local = shape->bounds;
    }
    if (!local)
        return std::nullopt;
    return transformRect(*local, o.matrix);
}

// Past 64 nested levels a clip counts as empty, which bounds the recursion. The box is the union
// of the clip's own drawing, when it has edges, and each child's transformed box; with none of
// these the result is nullopt rather than a zero box.
std::optional<Rect> clipBounds(const SwfMovie& movie, const MovieClip& clip, int depth) {
    if (depth > 64)
        return std::nullopt;
    std::optional<Rect> box;
    if (const Drawing* drawing = clip.drawing(); drawing && drawing->hasEdges())
        box = drawing->shape().bounds;
    for (const auto& [d, o] : clip.displayList()) {
        const std::optional<Rect> b = objectBounds(movie, o, depth);
        if (!b)
            continue;
        if (!box)
            box = b;
        else
            box = Rect{std::min(box->xMin, b->xMin), std::max(box->xMax, b->xMax),
                       std::min(box->yMin, b->yMin), std::max(box->yMax, b->yMax)};
    }
    return box;
}


} // namespace

std::optional<Rect> Machine::localBounds(const DisplayObject& object) {
    if (object.clip)
        return clipBounds(*m_movie, *object.clip, 1);
    if (const Character* c = m_movie->character(object.characterId))
        if (const auto* shape = std::get_if<Shape>(c))
            return shape->bounds;
    return std::nullopt;
}

Machine::Machine(std::shared_ptr<const SwfMovie> movie, ClipContext& context, Limits limits)
    : m_movie(std::move(movie)), m_context(context), m_limits(limits) {
    m_version = m_movie->header.version;
    m_context.observer = this;
    installBuiltins();
}

// The observer is cleared only if it is still this machine, so another machine's registration
// stays; clip objects lose their clip and from then on read as removed clips.
Machine::~Machine() {
    if (m_context.observer == this)
        m_context.observer = nullptr;
    for (auto& [clip, object] : m_clips)
        object->clip = nullptr;
}

// Member lookups here fold the name first, so before version 7 "Foo" and "foo" are one member, and
// from version 7 they are two.
QString Machine::fold(const QString& name) const {
    // Names ignore case in movies before version 7.
    return m_version < 7 ? name.toLower() : name;
}

// Each distinct message prints once, and after 256 distinct ones nothing more is printed.
void Machine::log(const QString& what) {
    if (m_logged.size() < 256 && !m_logged.contains(what)) {
        m_logged.insert(what);
        qInfo().noquote() << "swf:" << what;
    }
}

void Machine::limitString(const QString& s) {
    if (s.size() > m_limits.maxStringLength)
        throw Abort{QStringLiteral("a string grew past its limit")};
}

void Machine::checkArrayLength(std::size_t n) {
    if (n > m_limits.maxArrayLength)
        throw Abort{QStringLiteral("an array grew past its limit")};
}

// --- objects ---

Object* Machine::newObject(ObjectKind kind, Object* proto) {
    if (m_heap.size() >= m_limits.maxObjects)
        throw Abort{QStringLiteral("too many objects")};
    auto o = std::make_unique<Object>();
    o->kind = kind;
    o->proto = proto;
    m_heap.push_back(std::move(o));
    return m_heap.back().get();
}

Object* Machine::newArray(std::vector<Value> elements) {
    checkArrayLength(elements.size());
    Object* a = newObject(ObjectKind::Array, m_arrayProto);
    a->elements = std::move(elements);
    return a;
}

// With a prototype, the two are linked both ways as hidden members, fn.prototype and
// prototype.constructor; without one the function has neither.
Object* Machine::newFunction(NativeFunction f, Object* prototype) {
    Object* fn = newObject(ObjectKind::Function, m_functionProto);
    fn->native = f;
    if (prototype) {
        setHidden(fn, QStringLiteral("prototype"), prototype);
        setHidden(prototype, QStringLiteral("constructor"), fn);
    }
    return fn;
}

// This goes through set, so for a clip property name or a member with a setter nothing new is
// created, and dontEnum is applied only when an own member of that name exists.
void Machine::setHidden(Object* o, const QString& name, const Value& v) {
    set(o, name, v);
    if (Property* p = o->own(fold(name)))
        p->dontEnum = true;
}

void Machine::setMethod(Object* o, const char* name, NativeFunction f) {
    setHidden(o, QString::fromLatin1(name), newFunction(f));
}

// The member is created first with an undefined value so own() finds it; with no setter, set()
// neither calls nor assigns, which leaves the member read-only.
void Machine::setAccessor(Object* o, const char* name, NativeFunction get, NativeFunction set) {
    const QString key = QString::fromLatin1(name);
    setHidden(o, key, Value());
    Property* p = o->own(fold(key));
    p->getter = newFunction(get);
    p->setter = set ? newFunction(set) : nullptr;
}

namespace {
// Only plain decimal indices of at most ten characters count: "0" and "42" pass, while "", "+1",
// "01" and "1.5" fail and stay ordinary member names, so "01" is not element 1.
bool arrayIndex(const QString& name, std::size_t& index) {
    if (name.isEmpty() || name.size() > 10)
        return false;
    bool ok = false;
    const qulonglong i = name.toULongLong(&ok);
    if (!ok || name.at(0) == u'+' || (name.size() > 1 && name.at(0) == u'0'))
        return false;
    index = std::size_t(i);
    return true;
}
} // namespace

// On clip objects the property names always exist, as do named child clips and text fields of a
// live clip; an array always has length and has an index only below its size. Otherwise the name
// must be an own member or one up the prototype chain, walked for at most 256 links.
bool Machine::hasMember(Object* o, const QString& name) {
    if (!o)
        return false;
    const QString folded = fold(name);
    if (o->kind == ObjectKind::Clip) {
        if (propertyIndex(folded) >= 0)
            return true;
        if (o->clip) {
            for (const auto& [d, child] : o->clip->displayList())
                if ((child.clip || child.field) && fold(QString::fromUtf8(child.name)) == folded)
                    return true;
        }
    }
    if (o->kind == ObjectKind::Array) {
        std::size_t i = 0;
        if (folded == QLatin1String("length"))
            return true;
        if (arrayIndex(name, i))
            return i < o->elements.size();
    }
    int guard = 0;
    for (Object* p = o; p && guard < 256; p = p->proto, ++guard)
        if (p->own(folded))
            return true;
    return false;
}

Value Machine::get(const Value& target, const QString& name) {
    Object* o = target.object();
    const QString folded = fold(name);
    // A string's length is answered directly ("abc" gives 3), other names come from the prototype
    // chain of the value's type, and null or undefined give undefined for every name.
    if (!o) {
        if (target.isString()) {
            if (folded == QLatin1String("length"))
                return double(target.string().size());
            o = m_stringProto;
        } else if (target.isNumber()) {
            o = m_numberProto;
        } else if (target.isBoolean()) {
            o = m_booleanProto;
        } else {
            return {};
        }
        // Methods of a primitive's prototype act on the primitive itself.
        Property* p = nullptr;
        int guard = 0;
        for (Object* q = o; q && !p && guard < 256; q = q->proto, ++guard)
            p = q->own(folded);
        if (!p)
            return {};
        return p->getter ? call(p->getter, target, {}) : p->value;
    }
    // Read before anything else, so no member called __proto__ can hide the real link.
    if (folded == QLatin1String("__proto__"))
        return o->proto ? Value(o->proto) : Value();
    switch (o->kind) {
    case ObjectKind::Array: {
        if (folded == QLatin1String("length"))
            return double(o->elements.size());
        std::size_t i = 0;
        if (arrayIndex(name, i))
            return i < o->elements.size() ? o->elements[i] : Value();
        break;
    }
    case ObjectKind::String:
        if (folded == QLatin1String("length") && o->primitive.isString())
            return double(o->primitive.string().size());
        break;
    case ObjectKind::Clip:
        // Clip names apply only while the clip is live, and a removed clip's object falls through
        // to its plain members. _root and _level0 both give the main timeline, or undefined once
        // it is gone.
        if (o->clip) {
            const int index = propertyIndex(folded);
            if (index >= 0)
                return clipProperty(o->clip, index);
            if (folded == QLatin1String("_parent"))
                return o->clip->parent() ? Value(clipObject(o->clip->parent())) : Value();
            if (folded == QLatin1String("_root") || folded == QLatin1String("_level0"))
                return m_root ? Value(clipObject(m_root)) : Value();
        }
        break;
    default:
        break;
    }
    // Own members come before children, so a variable named like a child clip hides that child;
    // text fields are found only after child clips of the same name.
    if (Property* p = o->own(folded))
        return p->getter ? call(p->getter, o, {}) : p->value;
    if (o->kind == ObjectKind::Clip && o->clip) {
        for (const auto& [d, child] : o->clip->displayList())
            if (child.clip && fold(QString::fromUtf8(child.name)) == folded)
                return clipObject(child.clip.get());
        if (Object* field = childField(o->clip, folded))
            return field;
    }
    // An inherited getter runs with the original object as this, not with the prototype that holds
    // it.
    int guard = 0;
    for (Object* p = o->proto; p && guard < 256; p = p->proto, ++guard)
        if (Property* prop = p->own(folded))
            return prop->getter ? call(prop->getter, o, {}) : prop->value;
    // _global is the last fallback, so a member of that name anywhere on the chain wins over it.
    if (folded == QLatin1String("_global"))
        return m_global;
    return {};
}

void Machine::set(const Value& target, const QString& name, const Value& v) {
    Object* o = target.object();
    if (!o)
        return; // primitives keep no members
    const QString folded = fold(name);
    // Setting __proto__ to a non-object clears the link; a value whose chain already reaches o is
    // ignored, so b.__proto__ = a after a.__proto__ = b leaves b unchanged.
    if (folded == QLatin1String("__proto__")) {
        Object* p = v.object();
        for (Object* q = p; q; q = q->proto)
            if (q == o)
                return; // a chain that loops
        o->proto = p;
        return;
    }
    if (o->kind == ObjectKind::Array) {
        std::size_t i = 0;
        // Negative, NaN and infinite lengths are ignored; shrinking drops elements and growing
        // pads with undefined.
        if (folded == QLatin1String("length")) {
            const double n = toNumber(v);
            if (std::isfinite(n) && n >= 0) {
                const std::size_t length = toCount(n, m_limits.maxArrayLength + 1);
                checkArrayLength(length);
                o->elements.resize(length);
            }
            return;
        }
        if (arrayIndex(name, i)) {
            // Checked before resizing, so writing "5" to a two-element array gives length 6 with
            // undefined holes, while a huge index aborts before anything is allocated.
            checkArrayLength(i + 1);
            if (i >= o->elements.size())
                o->elements.resize(i + 1);
            o->elements[i] = v;
            return;
        }
    }
    // On a live clip the property names go to setClipProperty and never become members.
    if (o->kind == ObjectKind::Clip && o->clip) {
        const int index = propertyIndex(folded);
        if (index >= 0) {
            setClipProperty(o->clip, index, v);
            return;
        }
    }
    // An own member with a setter calls it, one with only a getter silently keeps its value, and a
    // plain one is overwritten.
    if (Property* p = o->own(folded)) {
        if (p->setter)
            call(p->setter, o, {v});
        else if (!p->getter)
            p->value = v;
        return;
    }
    // Inherited plain values are never written through: an inherited setter is called with o as
    // this, otherwise o gets its own member that shadows the inherited one.
    int guard = 0;
    for (Object* p = o->proto; p && guard < 256; p = p->proto, ++guard)
        if (Property* prop = p->own(folded); prop && prop->setter) {
            call(prop->setter, o, {v});
            return;
        }
    if (o->props.size() >= m_limits.maxArrayLength)
        throw Abort{QStringLiteral("an object grew past its limit")};
    // index maps the folded name to its position in props, while the member keeps the spelling it
    // was first set with, which enumeration shows.
    o->index.insert(folded, int(o->props.size()));
    o->props.push_back(Property{name, v});
}

// Only own members can be deleted; array elements, clip properties and inherited members answer
// false. Erasing shifts later members down a slot, so the whole index is rebuilt: deleting b from
// a, b, c moves c from 2 to 1.
bool Machine::deleteMember(Object* o, const QString& name) {
    if (!o)
        return false;
    const QString folded = fold(name);
    const auto it = o->index.constFind(folded);
    if (it == o->index.constEnd())
        return false;
    o->props.erase(o->props.begin() + *it);
    o->index.clear();
    for (std::size_t i = 0; i < o->props.size(); ++i)
        o->index.insert(fold(o->props[i].name), int(i));
    return true;
}

// Gives the for-in names from o up the chain, own names first. A hidden member does not hide an
// inherited member of the same folded name, array positions appear as "0" to "n-1" without that
// check, and named child clips come last.
std::vector<QString> Machine::memberNames(Object* o) {
    std::vector<QString> names;
    QSet<QString> seen;
    int guard = 0;
    for (Object* p = o; p && guard < 256; p = p->proto, ++guard) {
        if (p->kind == ObjectKind::Array)
            for (std::size_t i = 0; i < p->elements.size(); ++i)
                names.push_back(QString::number(i));
        for (const Property& prop : p->props) {
            const QString f = fold(prop.name);
            if (!prop.dontEnum && !seen.contains(f)) {
                seen.insert(f);
                names.push_back(prop.name);
            }
        }
    }
    if (o->kind == ObjectKind::Clip && o->clip)
        for (const auto& [d, child] : o->clip->displayList())
            if (child.clip && !child.name.isEmpty())
                names.push_back(QString::fromUtf8(child.name));
    return names;
}

// --- conversions ---

Value Machine::toPrimitive(const Value& v) {
    // Clips give their target path, or an empty string once removed; wrapper objects give their
    // primitive; other objects try valueOf, then toString, and take the first result that is not
    // an object, else "[object Object]".
    Object* o = v.object();
    if (!o)
        return v;
    if (o->kind == ObjectKind::Clip)
        return o->clip ? Value(targetPath(o->clip)) : Value(QString());
    if (o->kind == ObjectKind::Number || o->kind == ObjectKind::Boolean ||
        o->kind == ObjectKind::String)
        return o->primitive;
    const Value valueOf = get(o, QStringLiteral("valueOf"));
    if (valueOf.object() && valueOf.object()->isFunction()) {
        const Value r = call(valueOf, o, {});
        if (!r.isObject())
            return r;
    }
    const Value toStr = get(o, QStringLiteral("toString"));
    if (toStr.object() && toStr.object()->isFunction()) {
        const Value r = call(toStr, o, {});
        if (!r.isObject())
            return r;
    }
    return QStringLiteral("[object Object]");
}

// Undefined and null give 0 before version 7 and NaN from 7. Clip objects give NaN without calling
// anything; other objects convert through toPrimitive, and a primitive result recurses once.
double Machine::toNumber(const Value& v) {
    switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
        return m_version >= 7 ? std::nan("") : 0.0;
    case Value::Type::Boolean:
        return v.boolean() ? 1 : 0;
    case Value::Type::Number:
        return v.number();
    case Value::Type::String:
        return stringToNumber(v.string(), m_version < 7);
    case Value::Type::Object: {
        Object* o = v.object();
        if (o->kind == ObjectKind::Clip)
            return std::nan("");
        const Value p = toPrimitive(v);
        return p.isObject() ? std::nan("") : toNumber(p);
    }
    }
    return std::nan("");
}

// Undefined gives "" before version 7 and "undefined" from 7, and functions give "[type Function]"
// from version 6. Other objects use toString only, not valueOf, and convert its result again, so a
// toString returning 5 gives "5".
QString Machine::toString(const Value& v) {
    switch (v.type()) {
    case Value::Type::Undefined:
        return m_version >= 7 ? QStringLiteral("undefined") : QString();
    case Value::Type::Null:
        return QStringLiteral("null");
    case Value::Type::Boolean:
        return v.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Type::Number:
        return numberToString(v.number());
    case Value::Type::String:
        return v.string();
    case Value::Type::Object: {
        Object* o = v.object();
        if (o->kind == ObjectKind::Clip)
            return o->clip ? targetPath(o->clip) : QString();
        if (o->kind == ObjectKind::Function && m_version >= 6)
            return QStringLiteral("[type Function]");
        const Value toStr = get(o, QStringLiteral("toString"));
        if (toStr.object() && toStr.object()->isFunction()) {
            const Value r = call(toStr, o, {});
            if (!r.isObject())
                return toString(r);
        }
        return QStringLiteral("[object Object]");
    }
    }
    return {};
}

// Every object is true, removed clips included, and NaN is false. From version 7 a string is true
// when it is non-empty, so "0" is true there.
bool Machine::toBoolean(const Value& v) {
    switch (v.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
        return false;
    case Value::Type::Boolean:
        return v.boolean();
    case Value::Type::Number:
        return v.number() != 0 && !std::isnan(v.number());
    case Value::Type::String: {
        // Before version 7 a string is true when it reads as a non-zero number.
        if (m_version >= 7)
            return !v.string().isEmpty();
        const double d = stringToNumber(v.string(), true);
        return d != 0 && !std::isnan(d);
    }
    case Value::Type::Object:
        return true;
    }
    return false;
}

// The version is not read here; one invalid UTF-8 sequence makes the whole string read as Latin-1,
// one character per byte.
Value Machine::decodeString(QByteArrayView bytes) const {
    // Movies from version 6 on store UTF-8; older ones the author's code
    // page, read as UTF-8 where it is valid and byte by byte otherwise.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(bytes);
    if (utf8.hasError())
        s = QString::fromLatin1(bytes);
    return s;
}

// --- calls ---

Value Machine::call(const Value& function, const Value& self, const std::vector<Value>& args) {
    // Calling something that is not a function gives undefined without error. The Depth guard
    // lowers the count again even when native code or the interpreter throws, so an unwound script
    // leaves it correct. Each scripted call gets a fresh Interpreter.
    Object* f = function.object();
    if (!f || !f->isFunction())
        return {};
    if (m_callDepth >= m_limits.maxCallDepth) {
        log(QStringLiteral("calls nest too deeply; the script stops"));
        throw Abort{QStringLiteral("calls nest too deeply")};
    }
    ++m_callDepth;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{m_callDepth};
    if (f->native)
        return f->native(*this, self, args);
    if (!f->script)
        return {};
    return Interpreter(*this).callScript(*f, self, args);
}

Value Machine::construct(const Value& ctor, const std::vector<Value>& args) {
    // The new object takes the function's prototype member, or Object's prototype when that is not
    // an object. constructing holds during the call and is restored on both paths, so an outer
    // construction sees its own value again. A native constructor returning an object replaces the
    // new one; a script's return value is dropped.
    Object* f = ctor.object();
    if (!f || !f->isFunction())
        return {};
    Object* prototype = get(f, QStringLiteral("prototype")).object();
    Object* o = newObject(ObjectKind::Plain, prototype ? prototype : m_objectProto);
    setHidden(o, QStringLiteral("__constructor__"), f);
    const bool was = constructing;
    constructing = true;
    Value r;
    try {
        r = call(f, o, args);
    } catch (...) {
        constructing = was;
        throw;
    }
    constructing = was;
    if (f->native && r.isObject())
        return r;
    return o;
}

// --- clips ---

void Machine::clipCreated(MovieClip& clip) {
    Object* o = nullptr;
    try {
        o = newObject(ObjectKind::Clip, m_clipProto);
    } catch (const Abort&) {
        return; // a clip past the object limit plays without scripts
    }
    // clipObject, event dispatch and collection all find clip objects through m_clips, so a clip
    // left out here has no script object at all.
    o->clip = &clip;
    m_clips[&clip] = o;
}

void Machine::clipDestroyed(MovieClip& clip) {
    // The clip's own focus-rectangle setting goes even when it has no object. The object stays in
    // the heap with its clip cleared, so scripts still holding it see a removed clip, and queued
    // work for it runs only when marked to.
    m_focus.clipShowRect.erase(&clip);
    const auto it = m_clips.find(&clip);
    if (it == m_clips.end())
        return;
    it->second->clip = nullptr;
    m_clips.erase(it);
    if (m_root == &clip)
        m_root = nullptr;
}

Object* Machine::clipObject(MovieClip* clip) {
    if (!clip)
        return nullptr;
    const auto it = m_clips.find(clip);
    return it == m_clips.end() ? nullptr : it->second;
}

MovieClip* Machine::clipOf(const Value& v) {
    Object* o = v.object();
    return o && o->kind == ObjectKind::Clip ? o->clip : nullptr;
}

// Climbs to the clip with no parent, prepending each placement name, then "_level0": b inside a on
// the main timeline gives "_level0.a.b", and the main timeline itself "_level0". A clip without a
// display object adds an empty segment.
QString Machine::targetPath(MovieClip* clip) {
    QStringList parts;
    int guard = 0;
    for (MovieClip* c = clip; c && c->parent() && guard < 256; c = c->parent(), ++guard) {
        const DisplayObject* o = c->self();
        parts.prepend(o ? QString::fromUtf8(o->name) : QString());
    }
    parts.prepend(QStringLiteral("_level0"));
    return parts.join(u'.');
}

void Machine::frameEntered(MovieClip& clip, int frame) {
    // frame is 1-based. Init work goes to the front with a negated frame so runQueue can tell the
    // two kinds apart; when several frames are entered before a drain, the last one's init work
    // runs first. Init tags already run are not queued again.
    Object* o = clipObject(&clip);
    if (!o)
        return;
    const Frame& f = clip.timeline().frames[std::size_t(frame - 1)];
    bool hasInit = false, hasActions = false;
    for (const ControlTag& tag : f.tags)
        if (const auto* raw = std::get_if<RawTag>(&tag)) {
            hasInit = hasInit || (raw->code == 59 && !m_initDone.contains(raw));
            hasActions = hasActions || raw->code == 12;
        }
    // Init actions define what the frame's clips use, so they go first.
    if (hasInit)
        m_queue.push_front(Queued{o, -frame, {}, {}, false});
    if (hasActions)
        m_queue.push_back(Queued{o, frame, {}, {}, false});
}

namespace {
// The two-byte flags read before version 6 can only carry bits up to EventDragOver; the others
// need the four-byte form.
enum : std::uint32_t {
    EventLoad = 0x1,
    EventEnterFrame = 0x2,
    EventUnload = 0x4,
    EventMouseMove = 0x8,
    EventMouseDown = 0x10,
    EventMouseUp = 0x20,
    EventKeyDown = 0x40,
    EventKeyUp = 0x80,
    EventData = 0x100,
    EventInitialize = 0x200,
    EventPress = 0x400,
    EventRelease = 0x800,
    EventReleaseOutside = 0x1000,
    EventRollOver = 0x2000,
    EventRollOut = 0x4000,
    EventDragOver = 0x8000,
    EventDragOut = 0x10000,
    EventKeyPress = 0x20000,
    EventConstruct = 0x40000,
};

// The clip event records of a placement; what is damaged ends the list.
std::vector<ClipEventHandler> parseClipActions(QByteArrayView bytes, int version) {
    // Skips the reserved word and the all-events flags, then reads records of little-endian flags,
    // a four-byte size and that many bytes until a zero flags word. In version 6, flags 01 00 00
    // 00 and size 03 00 00 00 at offset 6 give one EventLoad handler with three bytes of code, and
    // the next record starts at 17.
    std::vector<ClipEventHandler> out;
    const int flagBytes = version >= 6 ? 4 : 2;
    qsizetype at = 2 + flagBytes; // reserved, all flags
    auto flags = [&](qsizetype pos) -> std::optional<std::uint32_t> {
        if (pos + flagBytes > bytes.size())
            return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < flagBytes; ++i)
            v |= std::uint32_t(std::uint8_t(bytes[pos + i])) << (8 * i);
        return v;
    };
    while (out.size() < 64) {
        const auto f = flags(at);
        if (!f || *f == 0)
            break;
        at += flagBytes;
        if (at + 4 > bytes.size())
            break;
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
        at += 4;
        // Compared unsigned against what is left, so a huge size cannot wrap past the end.
        if (size > std::uint32_t(bytes.size() - at))
            break;
        ClipEventHandler h;
        h.events = *f;
        qsizetype codeAt = at;
        qsizetype codeSize = qsizetype(size);
        // A key-press record spends its first code byte on the key code; the rest is its code.
        if ((*f & EventKeyPress) && codeSize > 0) {
            h.keyCode = std::uint8_t(bytes[codeAt]);
            ++codeAt, --codeSize;
        }
        h.code = bytes.sliced(codeAt, codeSize);
        out.push_back(h);
        at += qsizetype(size);
    }
    return out;
}
} // namespace

// When a class is registered for the character id and the clip has an object, the class's
// prototype member becomes the object's prototype, and the constructor is returned for the caller
// to run.
Object* Machine::applyClass(MovieClip& clip, std::uint16_t characterId) {
    const auto it = m_classes.find(characterId);
    Object* o = clipObject(&clip);
    if (it == m_classes.end() || !o)
        return nullptr;
    if (Object* proto = get(it->second, QStringLiteral("prototype")).object())
        o->proto = proto;
    return it->second;
}

void Machine::objectPlaced(MovieClip&, DisplayObject& object, const PlaceObject* place) {
    // A constructor is queued as a function item, so runQueue calls it with the clip as this,
    // ahead of the clip's own initialize, construct and load handlers, which follow in record
    // order. Without a placement record neither happens.
    if (!object.clip)
        return;
    // A timeline instance of a registered symbol is made by its class
    // before its own events run.
    if (place)
        if (Object* ctor = applyClass(*object.clip, object.characterId))
            m_queue.push_back(Queued{clipObject(object.clip.get()), 0, {}, {}, false, ctor});
    if (!place || !place->clipActions)
        return;
    Object* o = clipObject(object.clip.get());
    if (!o)
        return;
    o->clipEvents = parseClipActions(*place->clipActions, m_version);
    for (const ClipEventHandler& h : o->clipEvents)
        if (h.events & (EventInitialize | EventConstruct | EventLoad))
            m_queue.push_back(Queued{o, 0, h.code, {}, false});
}

// Unload handlers and an own onUnload, not an inherited one, are queued with evenIfRemoved, so
// they still run after the clip is gone.
void Machine::objectRemoved(MovieClip&, DisplayObject& object) {
    if (object.field)
        m_fields.erase(object.serial);
    Object* o = clipObject(object.clip.get());
    if (!o)
        return;
    for (const ClipEventHandler& h : o->clipEvents)
        if (h.events & EventUnload)
            m_queue.push_back(Queued{o, 0, h.code, {}, true});
    if (o->own(fold(QStringLiteral("onUnload"))))
        m_queue.push_back(Queued{o, 0, {}, QStringLiteral("onUnload"), true});
}

// --- running ---

bool Machine::guard(const std::function<void()>& body) {
    // Abort and an uncaught script throw are both logged and swallowed, giving false; other
    // exceptions pass through.
    try {
        body();
        return true;
    } catch (const Abort& a) {
        log(a.why);
    } catch (const Thrown& t) {
        log(QStringLiteral("a script threw and nothing caught it"));
        Q_UNUSED(t);
    }
    return false;
}

void Machine::runCode(QByteArrayView code, Object* clip, int version) {
    guard([&] { Interpreter(*this).runTimeline(code, clip, version); });
}

void Machine::runInput(const std::function<void()>& body) {
    // Each host entry point starts a fresh action budget and drains the queue, so work its script
    // triggered runs before control returns.
    m_budget = m_limits.actionsPerTick;
    m_budgetHit = false;
    guard(body);
    runQueue();
}

void Machine::runActions(QByteArrayView code, MovieClip& target) {
    m_budget = m_limits.actionsPerTick;
    m_budgetHit = false;
    runCode(code, clipObject(&target), m_version);
    runQueue();
}

void Machine::runQueue() {
    // Items pushed while draining run too, in order; once the budget is spent, everything still
    // waiting is dropped.
    while (!m_queue.empty()) {
        if (m_budgetHit) {
            m_queue.clear();
            return;
        }
        // Copied before pop_front, which destroys the element, and because running it may push
        // more items.
        const Queued q = m_queue.front();
        m_queue.pop_front();
        MovieClip* clip = q.clip->clip;
        if (!clip && !q.evenIfRemoved)
            continue;
        // A non-zero frame selects that frame's actions: negative for init tags not yet run,
        // against the main timeline with the first two content bytes skipped; positive for the
        // plain action tags, against the clip. Otherwise a function, a method name, then raw code
        // are tried in that order.
        if (q.frame != 0 && clip) {
            const int frame = std::abs(q.frame);
            if (frame > clip->totalFrames())
                continue;
            const Frame& f = clip->timeline().frames[std::size_t(frame - 1)];
            for (const ControlTag& tag : f.tags) {
                const auto* raw = std::get_if<RawTag>(&tag);
                // Checked per tag because a script on an earlier tag may remove the clip, and its
                // remaining tags are then skipped.
                if (!raw || !q.clip->clip)
                    continue;
                if (q.frame < 0 && raw->code == 59 && !m_initDone.contains(raw)) {
                    // Recorded before running, so code re-entered from that tag cannot run it
                    // twice.
                    m_initDone.insert(raw);
                    if (raw->content.size() >= 2)
                        runCode(QByteArrayView(raw->content).sliced(2), clipObject(m_root),
                                m_version);
                } else if (q.frame > 0 && raw->code == 12) {
                    runCode(raw->content, q.clip, m_version);
                }
            }
        } else if (q.function) {
            guard([&] { call(q.function, q.clip, {}); });
        } else if (!q.method.isEmpty()) {
            guard([&] {
                // Looked up when the item runs, so a handler replaced after queuing is the one
                // called.
                const Value fn = get(q.clip, q.method);
                call(fn, q.clip, {});
            });
        } else if (!q.code.isEmpty()) {
            runCode(q.code, q.clip, m_version);
        }
    }
}

void Machine::runFrame() {
    // One budget covers the whole frame: enter-frame handlers, queued work and timers all draw on
    // it.
    m_budget = m_limits.actionsPerTick;
    m_budgetHit = false;
    // Fields the tick placed give their variables their text before any script reads them.
    syncTextFields();
    // Enter-frame handlers of every clip, in display order.
    const std::vector<Object*> clips = clipsInOrder();
    const QString onEnterFrame = QStringLiteral("onEnterFrame");
    // The clip list was taken before any handler ran, so clips added now wait for the next frame
    // and removed ones are skipped; clip-event handlers run before the onEnterFrame method, and
    // the clip is checked again between them.
    for (Object* o : clips) {
        if (!o->clip || m_budgetHit)
            continue;
        for (const ClipEventHandler& h : o->clipEvents)
            if (h.events & EventEnterFrame)
                runCode(h.code, o, m_version);
        if (o->clip && hasMember(o, onEnterFrame))
            guard([&] { call(get(o, onEnterFrame), o, {}); });
    }
    runQueue();
    // Timers that came due on the movie's clock.
    std::vector<int> due;
    // Due ids are collected first because callbacks may add or clear timers; each is looked up
    // again before it runs.
    for (auto& [id, t] : m_intervals)
        if (t.next <= m_clockMs)
            due.push_back(id);
    for (int id : due) {
        const auto it = m_intervals.find(id);
        if (it == m_intervals.end() || m_budgetHit)
            continue;
        // Copied because a one-shot timer is erased before it runs. A late timer fires once rather
        // than catching up: every 100 ms, due at 1000, clock at 1350 gives next max(1350, 1100) =
        // 1350.
        Interval t = it->second;
        if (t.once)
            m_intervals.erase(it);
        else
            it->second.next = std::max(m_clockMs, t.next + t.every);
        guard([&] {
            const Value fn = t.method.isEmpty() ? t.function : get(t.self, t.method);
            call(fn, t.self, t.args);
        });
        runQueue();
    }
    if (m_budgetHit)
        m_queue.clear();
    syncTextFields();
    // The heap is collected past max(10000, twice the count left by the last collection): 6000
    // live allows 12000, and 3000 live allows 10000.
    if (m_heap.size() > std::max<std::size_t>(10'000, 2 * m_liveAfterCollect))
        collectGarbage();
}

// Answers 0 once 10000 timers exist. The period is at least 1 ms, NaN or infinite periods count as
// 1, and the first firing is one period past the current clock.
int Machine::setInterval(const Value& fn, const Value& self, QString method, double ms,
                         std::vector<Value> args, bool once) {
    if (m_intervals.size() >= 10'000)
        return 0;
    const double every = std::isfinite(ms) ? std::max(ms, 1.0) : 1.0;
    const int id = m_nextInterval++;
    m_intervals[id] = Interval{fn, self, std::move(method), every, m_clockMs + every,
                               std::move(args), once};
    return id;
}

namespace {
// A button transition as a clip hears it: its clip event and method.
struct ButtonEventName {
    std::uint16_t condition;
    std::uint32_t event;
    const char* method;
};
constexpr ButtonEventName kButtonEvents[] = {
    {CondIdleToOverUp, EventRollOver, "onRollOver"},
    {CondOverUpToIdle, EventRollOut, "onRollOut"},
    {CondOverUpToOverDown, EventPress, "onPress"},
    {CondOverDownToOverUp, EventRelease, "onRelease"},
    {CondOutDownToIdle, EventReleaseOutside, "onReleaseOutside"},
    {CondOverDownToOutDown, EventDragOut, "onDragOut"},
    {CondOutDownToOverDown, EventDragOver, "onDragOver"},
};
} // namespace

// A clip acts as a button when it has a button clip event or when hasMember finds any button
// method name, inherited members included. An undefined enabled counts as true, and a getter that
// aborts leaves enabled true as well.
bool Machine::actsAsButton(MovieClip& clip) {
    Object* o = clipObject(&clip);
    if (!o)
        return false;
    bool handles = false;
    for (const ClipEventHandler& h : o->clipEvents)
        handles = handles || (h.events & (EventPress | EventRelease | EventReleaseOutside |
                                          EventRollOver | EventRollOut | EventDragOver |
                                          EventDragOut));
    for (const ButtonEventName& e : kButtonEvents)
        handles = handles || hasMember(o, QString::fromLatin1(e.method));
    if (!handles)
        return false;
    bool enabled = true;
    guard([&] {
        const Value v = get(o, QStringLiteral("enabled"));
        enabled = v.isUndefined() || toBoolean(v);
    });
    return enabled;
}

// For the matching condition, clip-event handlers are queued before the method, and all run at
// once.
void Machine::buttonEvent(MovieClip& clip, std::uint16_t condition) {
    Object* o = clipObject(&clip);
    if (!o)
        return;
    m_budget = m_limits.actionsPerTick;
    m_budgetHit = false;
    for (const ButtonEventName& e : kButtonEvents) {
        if (e.condition != condition)
            continue;
        for (const ClipEventHandler& h : o->clipEvents)
            if (h.events & e.event)
                m_queue.push_back(Queued{o, 0, h.code, {}, false});
        if (hasMember(o, QString::fromLatin1(e.method)))
            m_queue.push_back(Queued{o, 0, {}, QString::fromLatin1(e.method), false});
    }
    runQueue();
}

void Machine::mouseDown() {
    broadcastMouse(EventMouseDown, QStringLiteral("onMouseDown"));
}
void Machine::mouseUp() { broadcastMouse(EventMouseUp, QStringLiteral("onMouseUp")); }
void Machine::mouseMoved() {
    broadcastMouse(EventMouseMove, QStringLiteral("onMouseMove"));
}

// Depth-first from the main timeline, each clip before its children, children in display-list
// order, to 64 levels; a clip without an object is left out but its children are still visited.
std::vector<Object*> Machine::clipsInOrder() {
    std::vector<Object*> clips;
    std::function<void(MovieClip*, int)> walk = [&](MovieClip* c, int depth) {
        if (!c || depth > 64)
            return;
        if (Object* o = clipObject(c))
            clips.push_back(o);
        for (const auto& [d, child] : c->displayList())
            if (child.clip)
                walk(child.clip.get(), depth + 1);
    };
    walk(m_root, 0);
    return clips;
}

void Machine::broadcastMouse(std::uint32_t event, const QString& method) {
    m_budget = m_limits.actionsPerTick;
    m_budgetHit = false;
    for (Object* o : clipsInOrder()) {
        for (const ClipEventHandler& h : o->clipEvents)
            if (h.events & event)
                m_queue.push_back(Queued{o, 0, h.code, {}, false});
        if (hasMember(o, method))
            m_queue.push_back(Queued{o, 0, {}, method, false});
    }
    runQueue();
}

void Machine::keyDown(int code) {
    // Neither key method resets the budget or drains the queue itself; the handlers run in the
    // drain inside tellKeyListeners, or at the next drain when Key has no listeners.
    m_keys.insert(code);
    m_lastKey = code;
    for (auto& [clip, o] : m_clips)
        for (const ClipEventHandler& h : o->clipEvents)
            if (h.events & EventKeyDown)
                m_queue.push_back(Queued{o, 0, h.code, {}, false});
    tellKeyListeners(QStringLiteral("onKeyDown"));
}

void Machine::keyUp(int code) {
    m_keys.remove(code);
    for (auto& [clip, o] : m_clips)
        for (const ClipEventHandler& h : o->clipEvents)
            if (h.events & EventKeyUp)
                m_queue.push_back(Queued{o, 0, h.code, {}, false});
    tellKeyListeners(QStringLiteral("onKeyUp"));
}

// Key's listeners hear a key at once, before the next key (a key can move
// the focus that the next one moves on from).
void Machine::tellKeyListeners(const QString& method) {
    if (m_focus.keyListeners.empty())
        return;
    // Listeners are plain objects with no clip, so without evenIfRemoved runQueue would skip them.
    for (Object* o : m_focus.keyListeners)
        m_queue.push_back(Queued{o, 0, {}, method, true});
    m_budget = m_limits.actionsPerTick;
    m_budgetHit = false;
    runQueue();
}

Value Machine::variable(const QString& path) {
    Value v;
    guard([&] { v = Interpreter(*this).variableAt(path, clipObject(m_root)); });
    return v;
}

// --- clip properties ---

Value Machine::clipProperty(MovieClip* clip, int index) {
    // The main timeline has no display object, so it reads the default matrix, 100 for scales and
    // full alpha.
    DisplayObject* o = clip->self();
    const Matrix m = o ? o->matrix : Matrix{};
    switch (index) {
    case 0:
        return m.translateX / 20.0;
    case 1:
        return m.translateY / 20.0;
    case 2:
        return o ? poseOf(*o).xScale * 100 : 100.0;
    case 3:
        return o ? poseOf(*o).yScale * 100 : 100.0;
    case 4:
        return clip->currentFrame();
    case 5:
    case 12:
        return clip->totalFrames();
    case 6:
        // The alpha multiplier over 256, as a percentage: 256 reads 100 and 128 reads 50.
        return o ? o->colorTransform.alphaMult * 100.0 / 256.0 : 100.0;
    case 7:
        return o ? o->visible : true;
    case 8:
    case 9: {
        // The shown box goes through the clip's own matrix, so scaling or rotating changes the
        // size; the main timeline's is untransformed.
        std::optional<Rect> b = shownBounds(*m_movie, *clip, o);
        if (!b)
            return 0;
        if (o)
            b = transformRect(*b, m);
        return (index == 8 ? b->xMax - b->xMin : b->yMax - b->yMin) / 20.0;
    }
    case 10:
        return o ? poseOf(*o).rotation : 0.0;
    case 11: {
        // "_level0.a.b" becomes "/a/b", and the main timeline "/".
        QString path = targetPath(clip);
        path = path.mid(7).replace(u'.', u'/'); // "_level0" off, slashes
        return path.isEmpty() ? QStringLiteral("/") : path;
    }
    case 13:
        return o ? QString::fromUtf8(o->name) : QString();
    case 14:
    case 15:
        return QString();
    case 16:
        return 1;
    case 17:
        // A clip's own setting wins; otherwise from version 6 other clips give null and the main
        // timeline gives the movie-wide setting.
        if (const auto it = m_focus.clipShowRect.find(clip); it != m_focus.clipShowRect.end())
            return it->second;
        if (clip != m_root && m_version >= 6)
            return Value::null();
        return m_focus.showRect;
    case 18:
        return 5;
    case 19:
        return QStringLiteral("HIGH");
    case 20:
        return m_mouseX;
    case 21:
        return m_mouseY;
    }
    return {};
}

void Machine::setClipProperty(MovieClip* clip, int index, const Value& v) {
    if (index == 17) {
        // The main timeline's, and before version 6 every clip's, is the
        // movie's; later clips keep their own (null: the movie's again).
        const bool unset = v.isUndefined() || v.isNull();
        if (clip == m_root || m_version < 6) {
            if (!unset)
                m_focus.showRect = toBoolean(v);
        } else if (unset) {
            m_focus.clipShowRect.erase(clip);
        } else {
            m_focus.clipShowRect[clip] = toBoolean(v);
        }
        return;
    }
    DisplayObject* o = clip->self();
    if (!o)
        return; // the main timeline keeps its place
    const double d = toNumber(v);
    Matrix& m = o->matrix;
    auto finite = [&] { return std::isfinite(d); };
    switch (index) {
    // Rounded to whole twips and clamped to plus or minus 2^30: 12.34 becomes 247.
    case 0:
        if (finite())
            m.translateX = std::int32_t(std::clamp(std::lround(d * 20), -(1L << 30), 1L << 30));
        break;
    case 1:
        if (finite())
            m.translateY = std::int32_t(std::clamp(std::lround(d * 20), -(1L << 30), 1L << 30));
        break;
    case 2:
    case 3: {
        if (!finite())
            break;
        setPoseScale(*o, index == 2, d / 100);
        break;
    }
    case 6:
        if (finite())
            o->colorTransform.alphaMult = std::int16_t(std::clamp(d * 2.56, -32768.0, 32767.0));
        break;
    case 7:
        o->visible = toBoolean(v);
        return;
    case 8:
    case 9: {
        // Scales the matrix row that produces x or y by wanted over current size: a clip 40 pixels
        // wide set to 100 has scaleX and rotateSkew1 multiplied by 2.5. A clip of zero or no size
        // cannot be resized.
        std::optional<Rect> b = shownBounds(*m_movie, *clip, o);
        if (!b || !finite())
            break;
        const Rect now = transformRect(*b, m);
        const double size = (index == 8 ? now.xMax - now.xMin : now.yMax - now.yMin) / 20.0;
        if (size <= 0)
            break;
        const double f = d / size;
        if (index == 8)
            m.scaleX *= f, m.rotateSkew1 *= f;
        else
            m.rotateSkew0 *= f, m.scaleY *= f;
        break;
    }
    case 10: {
        if (!finite())
            break;
        setPoseRotation(*o, d);
        break;
    }
    case 13:
        o->name = toString(v).toUtf8();
        return;
    default:
        return; // read-only ones
    }
    // _visible, _name and read-only indices return before this; every numeric case reaches it,
    // even when a non-finite value changed nothing.
    o->scripted = true;
}

// --- garbage ---

void Machine::mark(Object* root) {
    // Iterative with its own stack, so deep prototype chains or nesting do not recurse; it follows
    // prototypes, member values, getters and setters, elements, primitive, superThis, and a script
    // function's scope and target.
    std::vector<Object*> work{root};
    auto push = [&](const Value& v) {
        if (Object* o = v.object(); o && !o->marked)
            work.push_back(o);
    };
    while (!work.empty()) {
        Object* o = work.back();
        work.pop_back();
        if (!o || o->marked)
            continue;
        o->marked = true;
        if (o->proto)
            work.push_back(o->proto);
        for (const Property& p : o->props) {
            push(p.value);
            if (p.getter)
                work.push_back(p.getter);
            if (p.setter)
                work.push_back(p.setter);
        }
        for (const Value& v : o->elements)
            push(v);
        push(o->primitive);
        push(o->superThis);
        if (o->script) {
            for (Object* s : o->script->scope)
                work.push_back(s);
            work.push_back(o->script->target);
        }
    }
}

void Machine::collectGarbage() {
    // Only between frames: then no script holds values outside the heap.
    for (auto& o : m_heap)
        o->marked = false;
    // Roots are the global object and built-in prototypes, every clip object, live text fields,
    // queued work, registered classes, waiting loads, selection and key listeners, and timers.
    for (Object* o : {m_global, m_objectProto, m_functionProto, m_arrayProto, m_stringProto,
                      m_numberProto, m_booleanProto, m_clipProto, m_dateProto})
        mark(o);
    for (auto& [clip, o] : m_clips)
        mark(o);
    mark(m_textFieldProto);
    // A field that went without a word (its clip's list went whole) lets its object go.
    std::erase_if(m_fields, [&](const auto& entry) { return !fieldOf(entry.second); });
    for (auto& [serial, o] : m_fields)
        mark(o);
    for (const Queued& q : m_queue) {
        mark(q.clip);
        mark(q.function);
    }
    for (auto& [id, ctor] : m_classes)
        mark(ctor);
    for (const LoadRequest& r : m_loads) {
        mark(r.target);
        mark(r.loader);
    }
    for (Object* o : m_focus.selectionListeners)
        mark(o);
    for (Object* o : m_focus.keyListeners)
        mark(o);
    for (auto& [id, t] : m_intervals) {
        mark(t.function.object());
        mark(t.self.object());
        for (const Value& v : t.args)
            mark(v.object());
    }
    // Unmarked objects are destroyed here, and the count left decides when runFrame collects next.
    std::erase_if(m_heap, [](const std::unique_ptr<Object>& o) { return !o->marked; });
    m_liveAfterCollect = m_heap.size();
}

} // namespace kavimo::swf::avm1
