/*
 * Runs the byte-coded actions of a clip's frames and of script functions against the machine's one
 * shared value stack. runTimeline and callScript each build an ExecContext (version, target clip,
 * this, scope chain, registers, constant pool) and record the current stack height as its
 * stackBase. They then hand the code to block, which decodes one action at a time and dispatches
 * on its opcode; With and Try call block again for their bodies. Each entry cuts the stack back to
 * its base on return or exception, and pop never reads below that base. Names resolve through
 * splitPath, resolveTarget and getVariable/setVariable: the scope chain first, then the target
 * clip, then the global object.
 */
#include "swf/avm1/Interpreter.h"

#include <QDateTime>
#include <cmath>

namespace kavimo::swf::avm1 {

namespace {

// Reads one action's fields; a field past the end reads as zero and marks
// the reader failed, so a damaged action is skipped as a whole.
class FieldReader {
  public:
    // The view does not own the bytes, so the action's data must outlive the reader.
    explicit FieldReader(QByteArrayView d) : m_d(d) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at >= m_d.size(); }
    // On an overrun, fail() returns 0 and moves the cursor to the end, so every later read also
    // fails and reads zero.
    std::uint8_t u8() {
        if (m_at + 1 > m_d.size())
            return fail();
        return std::uint8_t(m_d[m_at++]);
    }
    std::uint16_t u16() {
        // Reading the low byte into its own variable first fixes the order of the two reads, which
        // the operands of | alone would not. Example: bytes 0x34 0x12 give 0x1234.
        const std::uint16_t lo = u8();
        return std::uint16_t(lo | (u8() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (std::uint32_t(u16()) << 16);
    }
    QByteArrayView string() {
        // Returns the bytes up to the next NUL, without the NUL, and moves past the terminator.
        // With no NUL left, the reader fails and the result is empty.
        const qsizetype end = m_d.indexOf('\0', m_at);
        if (end < 0) {
            fail();
            return {};
        }
        const QByteArrayView s = m_d.sliced(m_at, end - m_at);
        m_at = end + 1;
        return s;
    }
    double f32() {
        const std::uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double f64() {
        // Stored as two little-endian halves, the high one first.
        const std::uint64_t hi = u32();
        const std::uint64_t lo = u32();
        const std::uint64_t bits = (hi << 32) | lo;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

  private:
    std::uint8_t fail() {
        m_ok = false;
        // Putting the cursor at the end also makes atEnd() true, which ends Push's loop over its
        // values.
        m_at = m_d.size();
        return 0;
    }
    QByteArrayView m_d;
    qsizetype m_at = 0;
    bool m_ok = true;
};

// Clip objects report "movieclip" and function objects "function"; every other object reports
// "object".
QString typeOf(const Value& v) {
    switch (v.type()) {
    case Value::Type::Undefined:
        return QStringLiteral("undefined");
    case Value::Type::Null:
        return QStringLiteral("null");
    case Value::Type::Boolean:
        return QStringLiteral("boolean");
    case Value::Type::Number:
        return QStringLiteral("number");
    case Value::Type::String:
        return QStringLiteral("string");
    case Value::Type::Object:
        if (v.object()->kind == ObjectKind::Clip)
            return QStringLiteral("movieclip");
        if (v.object()->kind == ObjectKind::Function)
            return QStringLiteral("function");
        return QStringLiteral("object");
    }
    return {};
}

} // namespace

// --- comparisons, shared with the tests through the machine ---

bool looseEquals(Machine& m, const Value& a, const Value& b) {
    using T = Value::Type;
    // Values of the same type compare without conversion, objects by identity. Numbers compare as
    // doubles, so NaN never equals itself.
    if (a.type() == b.type()) {
        switch (a.type()) {
        case T::Undefined:
        case T::Null:
            return true;
        case T::Boolean:
            return a.boolean() == b.boolean();
        case T::Number:
            return a.number() == b.number();
        case T::String:
            return a.string() == b.string();
        case T::Object:
            return a.object() == b.object();
        }
    }
    // Undefined and null equal each other and nothing else.
    if (a.isNullish() && b.isNullish())
        return true;
    if (a.isNullish() || b.isNullish())
        return false;
    if (a.isNumber() && b.isString())
        return a.number() == stringToNumber(b.string(), false);
    if (a.isString() && b.isNumber())
        return stringToNumber(a.string(), false) == b.number();
    // A boolean turns into 1 or 0 and the comparison starts over, so true == "1" goes on as a
    // number against a string. Each recursion removes a boolean or an object, so the recursion
    // ends.
    if (a.isBoolean())
        return looseEquals(m, Value(a.boolean() ? 1.0 : 0.0), b);
    if (b.isBoolean())
        return looseEquals(m, a, Value(b.boolean() ? 1.0 : 0.0));
    if (a.isObject() && !b.isObject()) {
        // An object against a primitive compares through toPrimitive. If that still yields an
        // object, the values are unequal.
        const Value p = m.toPrimitive(a);
        return !p.isObject() && looseEquals(m, p, b);
    }
    if (b.isObject() && !a.isObject()) {
        const Value p = m.toPrimitive(b);
        return !p.isObject() && looseEquals(m, a, p);
    }
    return false;
}

bool strictEquals(const Value& a, const Value& b) {
    // No conversion happens here: values of different types are never equal, so 1 and "1" differ.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::Undefined:
    case Value::Type::Null:
        return true;
    case Value::Type::Boolean:
        return a.boolean() == b.boolean();
    case Value::Type::Number:
        return a.number() == b.number();
    case Value::Type::String:
        return a.string() == b.string();
    case Value::Type::Object:
        return a.object() == b.object();
    }
    return false;
}

// a < b by the language's rule: two strings compare as text, anything else
// as numbers; undefined when a NaN takes part.
Value lessThan(Machine& m, const Value& a, const Value& b) {
    // Returns a boolean, or an undefined Value when a NaN takes part. Example: "10" < "9" is true
    // as text, but 10 < "9" compares 10 with 9 and is false.
    const Value pa = m.toPrimitive(a), pb = m.toPrimitive(b);
    if (pa.isString() && pb.isString())
        return pa.string() < pb.string();
    const double x = m.toNumber(pa), y = m.toNumber(pb);
    if (std::isnan(x) || std::isnan(y))
        return {};
    return x < y;
}

Value add2(Machine& m, const Value& a, const Value& b) {
    const Value pa = m.toPrimitive(a), pb = m.toPrimitive(b);
    // If either primitive is a string, both are joined as text, so 1 + "2" gives "12". limitString
    // caps the length of the result.
    if (pa.isString() || pb.isString()) {
        QString s = m.toString(pa) + m.toString(pb);
        m.limitString(s);
        return s;
    }
    return m.toNumber(pa) + m.toNumber(pb);
}

// --- the interpreter ---

void Interpreter::push(const Value& v) {
    // Throws Abort rather than grow, so a runaway script stops as a whole.
    if (m.m_stack.size() >= m.limits().maxStack)
        throw Abort{QStringLiteral("the stack grew past its limit")};
    m.m_stack.push_back(v);
}

Value Interpreter::pop(ExecContext& c) {
    // Popping past what this block pushed gives undefined.
    if (m.m_stack.size() <= c.stackBase)
        return {};
    // Moves the top value out instead of copying it.
    Value v = std::move(m.m_stack.back());
    m.m_stack.pop_back();
    return v;
}

std::vector<Value> Interpreter::popArgs(ExecContext& c) {
    // The count is itself popped first. The arguments follow it, the first argument on top.
    const double n = m.toNumber(pop(c));
    // The space available is measured after the count has been popped.
    const std::size_t available = m.m_stack.size() - c.stackBase;
    // A count past what the stack holds takes what is there.
    const std::size_t count = toCount(n, available);
    std::vector<Value> args;
    args.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        args.push_back(pop(c));
    return args;
}

void Interpreter::runTimeline(QByteArrayView code, Object* clip, int version) {
    if (!clip)
        return;
    // A frame that calls itself nests like a function that does.
    if (m.m_callDepth >= m.m_limits.maxCallDepth) {
        m.log(QStringLiteral("calls nest too deeply; the script stops"));
        throw Abort{QStringLiteral("calls nest too deeply")};
    }
    // The Depth guard below decrements the counter on every exit, including an exception.
    ++m.m_callDepth;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{m.m_callDepth};
    ExecContext c;
    c.version = version;
    c.target = clip;
    c.self = clip;
    // Frame code gets four registers.
    c.registers.resize(4);
    // Everything above this height belongs to this run and is dropped when it ends.
    c.stackBase = m.m_stack.size();
    Value ret;
    try {
        block(c, code, 0, code.size(), ret);
    } catch (...) {
        // On an exception, the values this run left behind are dropped before the exception is
        // rethrown, so the caller sees its own stack height.
        m.m_stack.resize(c.stackBase);
        throw;
    }
    m.m_stack.resize(c.stackBase);
}

Value Interpreter::callScript(Object& fn, const Value& self, const std::vector<Value>& args) {
    // Precondition: fn carries a script, which is used without a check.
    const ScriptFunction& f = *fn.script;
    ExecContext c;
    c.version = f.version;
    // The constant pool, scope chain and target all come from where the function was defined.
    c.constants = f.constants;
    c.scope = f.scope;
    // Called on a clip, a function's timeline actions (stop, a property
    // of "") act on that clip; otherwise on the timeline that defined it.
    if (Object* s = self.object(); s && s->kind == ObjectKind::Clip && s->clip)
        c.target = s;
    else
        c.target = f.target && f.target->clip ? f.target : m.clipObject(m.root());
    c.self = self;
    // The activation object goes last on the scope chain, so getVariable's innermost-first walk
    // finds parameters and locals before outer names.
    Object* act = m.newObject();
    c.activation = act;
    c.scope.push_back(act);
    // A version 2 function gets its declared register count, at least one; any other function gets
    // four.
    c.registers.resize(f.v2 ? std::max<std::size_t>(f.registerCount, 1) : 4);
    Object* arguments = nullptr;
    // The arguments array is built at most once, so a preloaded register and the hidden
    // "arguments" member hold the same array. Its hidden callee is fn.
    auto argumentsObject = [&] {
        if (!arguments) {
            arguments = m.newArray(args);
            m.setHidden(arguments, QStringLiteral("callee"), &fn);
        }
        return arguments;
    };
    // Builds a Super object whose prototype is the prototype of this's prototype and which keeps
    // this in superThis, so CallMethod runs parent methods on the object itself. When this has no
    // prototype, super is undefined.
    auto superObject = [&]() -> Value {
        Object* o = self.object();
        if (!o || !o->proto)
            return {};
        Object* s = m.newObject(ObjectKind::Super, o->proto->proto);
        s->superThis = self;
        return s;
    };
    if (f.v2) {
        // Preloaded values fill registers from 1 upward in flag order and are dropped once the
        // registers run out. Example: flags 0x01|0x04 with three registers put this in register 1
        // and arguments in register 2.
        std::size_t r = 1;
        auto preload = [&](const Value& v) {
            if (r < c.registers.size())
                c.registers[r++] = v;
        };
        if (f.flags & 0x01)
            preload(self);
        if (f.flags & 0x04)
            preload(argumentsObject());
        else if (!(f.flags & 0x08))
            m.setHidden(act, QStringLiteral("arguments"), argumentsObject());
        if (f.flags & 0x10)
            preload(superObject());
        else if (!(f.flags & 0x20))
            m.setHidden(act, QStringLiteral("super"), superObject());
        if (f.flags & 0x40)
            preload(m.clipObject(m.root()));
        // Flag 0x80 preloads the parent of the target clip, or undefined when the target has no
        // clip or no parent.
        if (f.flags & 0x80)
            preload(c.target && c.target->clip && c.target->clip->parent()
                        ? Value(m.clipObject(c.target->clip->parent()))
                        : Value());
        if (f.flags & 0x100)
            preload(m.global());
    } else {
        m.setHidden(act, QStringLiteral("arguments"), argumentsObject());
        m.setHidden(act, QStringLiteral("super"), superObject());
    }
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        // Parameters without a matching argument are undefined. A version 2 parameter with a
        // nonzero register inside the range goes to that register; every other parameter becomes a
        // member of the activation object.
        const Value v = i < args.size() ? args[i] : Value();
        const auto& [reg, name] = f.params[i];
        if (f.v2 && reg > 0 && reg < c.registers.size())
            c.registers[reg] = v;
        else
            m.set(act, name, v);
    }
    // The base is taken after the preloads, so only the body's own pushes are dropped afterwards.
    c.stackBase = m.m_stack.size();
    Value ret;
    try {
        block(c, f.code, 0, f.code.size(), ret);
    } catch (...) {
        m.m_stack.resize(c.stackBase);
        throw;
    }
    m.m_stack.resize(c.stackBase);
    return ret;
}

Value Interpreter::variableAt(const QString& path, Object* target) {
    // The context is bare, with no scope chain and no activation object, so lookup goes from the
    // target straight to the global object.
    ExecContext c;
    c.version = m.version();
    c.target = target;
    c.self = target;
    return getVariable(c, path);
}

void Interpreter::setVariableAt(const QString& path, Object* target, const Value& v) {
    // Like variableAt, a plain name is set on the target, since the scope chain is empty.
    ExecContext c;
    c.version = m.version();
    c.target = target;
    c.self = target;
    setVariable(c, path, v);
}

bool Interpreter::splitPath(const QString& path, QString& target, QString& name) {
    // The last colon splits a path, so "a/b:x" gives target "a/b" and name "x".
    const qsizetype colon = path.lastIndexOf(u':');
    if (colon >= 0) {
        target = path.left(colon);
        name = path.mid(colon + 1);
        return true;
    }
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot splits a path only if no slash appears and the dot is not the first character. So
    // "_root.a.x" gives "_root.a" and "x", while ".x" and "a/b.c" are not split.
    if (dot > 0 && !path.contains(u'/')) {
        target = path.left(dot);
        name = path.mid(dot + 1);
        return true;
    }
    return false;
}

Object* Interpreter::resolveTarget(ExecContext& c, const QString& path) {
    // An empty path means the current target.
    if (path.isEmpty())
        return c.target;
    Object* cur = c.target;
    qsizetype i = 0;
    // The path uses slashes as separators if it contains any slash, otherwise dots. A leading
    // slash starts the walk at the root.
    const bool slashes = path.contains(u'/');
    if (path.startsWith(u'/')) {
        cur = m.clipObject(m.root());
        i = 1;
    }
    const QChar sep = slashes ? u'/' : u'.';
    bool first = true;
    while (i < path.size() && cur) {
        qsizetype next = path.indexOf(sep, i);
        if (next < 0)
            next = path.size();
        const QString seg = path.mid(i, next - i);
        i = next + 1;
        // Empty segments and "." are skipped, so "a//b" and "a/./b" both reach b.
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        const QString f = seg.toLower();
        if (seg == QLatin1String("..") || f == QLatin1String("_parent")) {
            // ".." and "_parent" climb to the parent clip. Above the root, the result is null and
            // the walk stops.
            cur = cur->clip && cur->clip->parent() ? m.clipObject(cur->clip->parent()) : nullptr;
        } else if (f == QLatin1String("_root") || f == QLatin1String("_level0")) {
            cur = m.clipObject(m.root());
        } else if (f == QLatin1String("_global")) {
            cur = m.global();
        } else if (first && f == QLatin1String("this")) {
            cur = c.self.object();
        } else {
            Value v = m.get(cur, seg);
            // When the first segment of a dotted path is not an object member of the target, it is
            // looked up as a variable, so "a.b" inside a function finds a local a. Example:
            // "/a/../b" goes root, a, root again, b.
            if (first && !v.isObject() && !slashes)
                v = getVariable(c, seg);
            cur = v.object();
        }
        first = false;
    }
    return cur;
}

Value Interpreter::getVariable(ExecContext& c, const QString& name) {
    QString target, member;
    // A path with a target part reads the member from the resolved object, or gives undefined if
    // that object is missing.
    if (splitPath(name, target, member)) {
        Object* o = resolveTarget(c, target);
        return o ? m.get(o, member) : Value();
    }
    if (name.contains(u'/')) {
        // A slash path without a colon names the clip itself.
        Object* o = resolveTarget(c, name);
        return o ? Value(o) : Value();
    }
    const QString f = name.toLower();
    if (f == QLatin1String("this"))
        return c.self;
    if (f == QLatin1String("_global"))
        return m.global();
    if (f == QLatin1String("_root") || f == QLatin1String("_level0"))
        return m.clipObject(m.root());
    // Scope objects are searched innermost first, then the target clip; the global object comes
    // last.
    for (auto it = c.scope.rbegin(); it != c.scope.rend(); ++it)
        if (m.hasMember(*it, name))
            return m.get(*it, name);
    if (c.target && m.hasMember(c.target, name))
        return m.get(c.target, name);
    return m.get(m.global(), name);
}

void Interpreter::setVariable(ExecContext& c, const QString& name, const Value& v) {
    QString target, member;
    if (splitPath(name, target, member)) {
        // If the target part of a path resolves to nothing, the assignment is dropped.
        if (Object* o = resolveTarget(c, target))
            m.set(o, member, v);
        return;
    }
    const QString folded = m.fold(name);
    // Only a scope object's own member is overwritten, innermost first. Otherwise the target gets
    // the variable, and without a target nothing is set.
    for (auto it = c.scope.rbegin(); it != c.scope.rend(); ++it)
        if ((*it)->own(folded)) {
            m.set(*it, name, v);
            return;
        }
    if (c.target)
        m.set(c.target, name, v);
}

MovieClip* Interpreter::targetClip(ExecContext& c, const Value& target) {
    // An object is taken as a clip directly; anything else is read as a path.
    if (target.isObject())
        return m.clipOf(target);
    Object* o = resolveTarget(c, m.toString(target));
    return o ? o->clip : nullptr;
}

void Interpreter::gotoFrame(MovieClip* clip, const Value& frame, bool play, int bias) {
    if (!clip)
        return;
    int n = 0;
    // A string that parses as an integer is a frame number; otherwise it is a label. Label 0 or a
    // missing label leaves the clip where it is, and so does the string "0".
    if (frame.isString()) {
        const QString s = frame.string();
        bool ok = false;
        n = s.toInt(&ok);
        if (!ok)
            n = clip->frameOfLabel(s.toUtf8());
        if (n == 0)
            return; // no such label: stays
    } else {
        const double d = m.toNumber(frame);
        if (!std::isfinite(d))
            return;
        // Clamping keeps the int conversion in range.
        n = int(std::clamp(d, -1e9, 1e9));
    }
    n += bias;
    // After the bias, frames below 1 become 1. Example: frame 3 with bias 2 goes to 5, and -4 goes
    // to 1.
    if (n < 1)
        n = 1;
    clip->gotoFrame(n);
    if (play)
        clip->play();
    else
        clip->stop();
}

Interpreter::Flow Interpreter::block(ExecContext& c, QByteArrayView code, qsizetype begin,
                                     qsizetype end, Value& ret) {
    qsizetype pc = begin;
    // The loop ends when pc leaves [begin, end), so a jump outside the range ends this block.
    while (pc >= begin && pc < end) {
        m.spend();
        const std::uint8_t op = std::uint8_t(code[pc]);
        qsizetype next = pc + 1;
        QByteArrayView data;
        // A zero opcode ends the block.
        if (op == 0)
            return Flow::Normal; // end of the actions
        // Opcodes of 0x80 and above carry a 16-bit little-endian length. A header or data cut
        // short ends the block. Example: bytes 0x96 0x05 0x00 give five data bytes, and the next
        // action starts at pc + 8.
        if (op >= 0x80) {
            if (pc + 3 > end)
                return Flow::Normal;
            const qsizetype len = std::uint8_t(code[pc + 1]) | (std::uint8_t(code[pc + 2]) << 8);
            if (pc + 3 + len > end)
                return Flow::Normal; // cut short
            data = code.sliced(pc + 3, len);
            next = pc + 3 + len;
        }
        // pc moves on before the action runs, so jump offsets count from the next action.
        pc = next;
        // Actions below 0x80 get an empty reader.
        FieldReader in(data);
        auto num = [&] { return m.toNumber(pop(c)); };
        auto str = [&] { return m.toString(pop(c)); };
        auto boolResult = [&](bool b) {
            // Version 4 movies push 1 and 0 for true and false.
            push(c.version >= 5 ? Value(b) : Value(b ? 1.0 : 0.0));
        };
        switch (op) {
        // --- timeline ---
        case 0x04: // NextFrame
            // NextFrame and PrevFrame move one frame and always stop the clip.
            if (MovieClip* t = c.target ? c.target->clip : nullptr) {
                t->gotoFrame(t->currentFrame() + 1);
                t->stop();
            }
            break;
        case 0x05: // PrevFrame
            if (MovieClip* t = c.target ? c.target->clip : nullptr) {
                t->gotoFrame(t->currentFrame() - 1);
                t->stop();
            }
            break;
        case 0x06: // Play
            if (MovieClip* t = c.target ? c.target->clip : nullptr)
                t->play();
            break;
        case 0x07: // Stop
            if (MovieClip* t = c.target ? c.target->clip : nullptr)
                t->stop();
            break;
        case 0x08: // ToggleQuality
        case 0x09: // StopSounds
            if (op == 0x09)
                if (SoundHost* host = m.soundHost())
                    host->stopOwned(nullptr);
            break;
        case 0x81: // GotoFrame
            if (MovieClip* t = c.target ? c.target->clip : nullptr) {
                // The field is zero-based, so 0 means frame 1.
                t->gotoFrame(in.u16() + 1);
                t->stop();
            }
            break;
        case 0x8C: // GoToLabel
            if (MovieClip* t = c.target ? c.target->clip : nullptr) {
                const int f = t->frameOfLabel(in.string());
                // A label that is not found leaves the clip where it is.
                if (f > 0) {
                    t->gotoFrame(f);
                    t->stop();
                }
            }
            break;
        case 0x9F: { // GotoFrame2
            // Flag 2 adds a bias field, and flag 1 makes the clip play after the jump instead of
            // stopping.
            const std::uint8_t flags = in.u8();
            const int bias = (flags & 2) ? in.u16() : 0;
            const Value frame = pop(c);
            MovieClip* t = c.target ? c.target->clip : nullptr;
            Value f = frame;
            if (frame.isString()) {
                QString target, label;
                // A string such as "clip:label" moves the named clip rather than the target.
                if (splitPath(frame.string(), target, label)) {
                    Object* o = resolveTarget(c, target);
                    t = o ? o->clip : nullptr;
                    f = label;
                }
            }
            gotoFrame(t, f, flags & 1, bias);
            break;
        }
        case 0x8B: { // SetTarget
            const QString path = m.string(in.string()).string();
            // An empty path returns the target to this. A missing target is kept as null, so later
            // timeline actions do nothing until the target is set again.
            c.target = path.isEmpty() ? c.self.object() : resolveTarget(c, path);
            if (!c.target)
                m.log(QStringLiteral("a script set a target that is not there"));
            break;
        }
        case 0x20: { // SetTarget2
            const Value t = pop(c);
            if (t.isObject())
                c.target = t.object();
            else {
                const QString path = m.toString(t);
                c.target = path.isEmpty() ? c.self.object() : resolveTarget(c, path);
            }
            break;
        }
        case 0x8A: // WaitForFrame: everything is loaded
        case 0x8D: // WaitForFrame2
            // The frame always counts as loaded, so the following actions always run.
            // WaitForFrame2 pops its frame argument.
            if (op == 0x8D)
                pop(c);
            break;
        // Runs, in a new interpreter and on the current target, each raw tag with code 12 on the
        // given frame. Frames out of range do nothing; numbers are clamped to 0..1e6 first.
        case 0x9E: { // Call: the actions of a frame of the target
            const Value frame = pop(c);
            MovieClip* t = c.target ? c.target->clip : nullptr;
            if (!t)
                break;
            int n = 0;
            if (frame.isString()) {
                bool ok = false;
                n = frame.string().toInt(&ok);
                if (!ok)
                    n = t->frameOfLabel(frame.string().toUtf8());
            } else {
                const double d = m.toNumber(frame);
                n = std::isfinite(d) ? int(std::clamp(d, 0.0, 1e6)) : 0;
            }
            if (n < 1 || n > t->totalFrames())
                break;
            for (const ControlTag& tag : t->timeline().frames[std::size_t(n - 1)].tags)
                if (const auto* raw = std::get_if<RawTag>(&tag); raw && raw->code == 12)
                    Interpreter(m).runTimeline(raw->content, c.target, c.version);
            break;
        }
        // --- arithmetic ---
        case 0x0A: { // Add
            // b is popped first because a was pushed before it.
            const double b = num(), a = num();
            push(a + b);
            break;
        }
        case 0x0B: {
            const double b = num(), a = num();
            push(a - b);
            break;
        }
        case 0x0C: {
            const double b = num(), a = num();
            push(a * b);
            break;
        }
        case 0x0D: { // Divide
            const double b = num(), a = num();
            // Before version 5, dividing by zero pushes the string "#ERROR#".
            if (b == 0 && c.version < 5)
                push(QStringLiteral("#ERROR#"));
            else
                push(a / b);
            break;
        }
        case 0x3F: { // Modulo
            const double b = num(), a = num();
            // The result takes the sign of the dividend: -7 % 3 gives -1.
            push(std::fmod(a, b));
            break;
        }
        case 0x0E: { // Equals (numbers)
            const double b = num(), a = num();
            boolResult(a == b);
            break;
        }
        case 0x0F: { // Less (numbers)
            const double b = num(), a = num();
            boolResult(a < b);
            break;
        }
        case 0x10: { // And
            // Both operands have already been evaluated; nothing short-circuits here.
            const bool b = m.toBoolean(pop(c)), a = m.toBoolean(pop(c));
            boolResult(a && b);
            break;
        }
        case 0x11: {
            const bool b = m.toBoolean(pop(c)), a = m.toBoolean(pop(c));
            boolResult(a || b);
            break;
        }
        case 0x12:
            boolResult(!m.toBoolean(pop(c)));
            break;
        case 0x47: { // Add2
            const Value b = pop(c), a = pop(c);
            push(add2(m, a, b));
            break;
        }
        case 0x48: { // Less2
            const Value b = pop(c), a = pop(c);
            push(lessThan(m, a, b));
            break;
        }
        case 0x67: { // Greater
            const Value b = pop(c), a = pop(c);
            push(lessThan(m, b, a));
            break;
        }
        case 0x49: { // Equals2
            const Value b = pop(c), a = pop(c);
            push(looseEquals(m, a, b));
            break;
        }
        case 0x66: { // StrictEquals
            const Value b = pop(c), a = pop(c);
            push(strictEquals(a, b));
            break;
        }
        // Converts the top value to a number.
        case 0x4A:
            push(num());
            break;
        // Converts the top value to a string.
        case 0x4B:
            push(str());
            break;
        case 0x18: { // ToInteger
            const double d = num();
            // NaN becomes 0; other values are cut toward zero, so -2.7 gives -2.
            push(std::isnan(d) ? 0.0 : std::trunc(d));
            break;
        }
        case 0x50:
            push(num() + 1);
            break;
        case 0x51:
            push(num() - 1);
            break;
        case 0x60:
        case 0x61:
        case 0x62:
        case 0x63:
        case 0x64:
        case 0x65: {
            // Both operands become 32-bit integers, and the shift count uses its low five bits, so
            // a shift by 33 shifts by 1.
            const std::int32_t b = toInt32(num()), a = toInt32(num());
            const int shift = b & 31;
            switch (op) {
            case 0x60:
                push(double(a & b));
                break;
            case 0x61:
                push(double(a | b));
                break;
            case 0x62:
                push(double(a ^ b));
                break;
            case 0x63:
                // The left shift is done on the unsigned form, then read back as signed.
                push(double(std::int32_t(std::uint32_t(a) << shift)));
                break;
            case 0x64:
                // The signed shift keeps the sign: -8 >> 1 gives -4.
                push(double(a >> shift));
                break;
            default:
                // The unsigned shift fills with zeros: -1 >>> 28 gives 15.
                push(double(std::uint32_t(a) >> shift));
                break;
            }
            break;
        }
        // --- strings ---
        case 0x13: { // StringEquals
            const QString b = str(), a = str();
            boolResult(a == b);
            break;
        }
        // Strings compare by UTF-16 code units, as QString does.
        case 0x29: {
            const QString b = str(), a = str();
            boolResult(a < b);
            break;
        }
        case 0x68: {
            const QString b = str(), a = str();
            boolResult(a > b);
            break;
        }
        case 0x14: // StringLength
        case 0x31: // MBStringLength
            // Both variants count UTF-16 code units.
            push(double(str().size()));
            break;
        case 0x21: { // StringAdd
            const QString b = str(), a = str();
            QString s = a + b;
            m.limitString(s);
            push(s);
            break;
        }
        case 0x15:   // StringExtract
        case 0x35: { // MBStringExtract
            const double count = num(), index = num();
            const QString s = str();
            // The index is one-based and clamped to 1..length+1, and NaN counts as 1. A negative
            // or NaN count takes the rest. Example: "hello" with index 2 and count 3 gives "ell".
            const qsizetype from = qsizetype(std::clamp(std::isnan(index) ? 1.0 : index, 1.0,
                                                        double(s.size()) + 1)) - 1;
            const qsizetype n = count < 0 || std::isnan(count)
                                    ? s.size()
                                    : qsizetype(std::min(count, double(s.size())));
            push(s.mid(from, n));
            break;
        }
        case 0x32:   // CharToAscii
        case 0x36: { // MBCharToAscii
            const QString s = str();
            if (s.isEmpty())
                push(0);
            else if (op == 0x32 && c.version < 6)
                push(double(std::uint8_t(s.toLatin1().at(0))));
            else
                push(double(s.at(0).unicode()));
            break;
        }
        case 0x33:   // AsciiToChar
        case 0x37: { // MBAsciiToChar
            const double d = num();
            // Only the low 16 bits are used, so 65601 gives "A". A non-finite number gives
            // character 0.
            const char16_t code = char16_t(std::isfinite(d) ? std::uint32_t(toInt32(d)) & 0xffff : 0);
            push(QString(QChar(code)));
            break;
        }
        // --- stack and registers ---
        case 0x96: { // Push
            // Values are pushed in the order they are listed. Type 3 is undefined; a register out
            // of range or a missing constant-pool entry also gives undefined. Types 8 and 9 index
            // the pool with one and two bytes.
            while (!in.atEnd()) {
                const std::uint8_t type = in.u8();
                Value v;
                switch (type) {
                case 0:
                    v = m.string(in.string());
                    break;
                case 1:
                    v = in.f32();
                    break;
                case 2:
                    v = Value::null();
                    break;
                case 3:
                    break;
                case 4: {
                    const std::uint8_t r = in.u8();
                    if (r < c.registers.size())
                        v = c.registers[r];
                    break;
                }
                case 5:
                    v = in.u8() != 0;
                    break;
                case 6:
                    v = in.f64();
                    break;
                case 7:
                    v = double(std::int32_t(in.u32()));
                    break;
                case 8:
                case 9: {
                    const std::uint16_t i = type == 8 ? in.u8() : in.u16();
                    if (c.constants && i < c.constants->size())
                        v = (*c.constants)[i];
                    break;
                }
                default:
                    m.log(QStringLiteral("a push of an unknown type was skipped"));
                    in = FieldReader({});
                    continue;
                }
                // A value whose read ran past the end is dropped, and the loop ends.
                if (!in.ok())
                    break;
                push(v);
            }
            break;
        }
        case 0x17:
            pop(c);
            break;
        case 0x4C: { // PushDuplicate
            const Value v = pop(c);
            push(v);
            push(v);
            break;
        }
        case 0x4D: { // StackSwap
            const Value b = pop(c), a = pop(c);
            push(b);
            push(a);
            break;
        }
        case 0x87: { // StoreRegister
            const std::uint8_t r = in.u8();
            // The top is copied, not popped. With nothing above the base, undefined is stored.
            const Value v = m.m_stack.size() > c.stackBase ? m.m_stack.back() : Value();
            if (in.ok() && r < c.registers.size())
                c.registers[r] = v;
            break;
        }
        case 0x88: { // ConstantPool
            // Replaces the pool of this context. Functions defined from now on share this pool, so
            // a later ConstantPool does not change theirs. Damaged data ends the pool early,
            // keeping the strings already read.
            const std::uint16_t count = in.u16();
            auto pool = std::make_shared<std::vector<QString>>();
            pool->reserve(count);
            for (int i = 0; i < count && in.ok(); ++i)
                pool->push_back(m.string(in.string()).string());
            c.constants = std::move(pool);
            break;
        }
        // --- jumps ---
        case 0x99: { // Jump
            // The offset is signed. For example, an offset of -10 goes back ten bytes from the end
            // of this action.
            const std::int16_t offset = std::int16_t(in.u16());
            pc += offset;
            break;
        }
        case 0x9D: { // If
            const std::int16_t offset = std::int16_t(in.u16());
            // The condition is always popped; the jump happens only if it is true.
            if (m.toBoolean(pop(c)))
                pc += offset;
            break;
        }
        // --- variables ---
        case 0x1C: {
            // The name is popped and its value is pushed.
            const QString name = str();
            push(getVariable(c, name));
            break;
        }
        case 0x1D: {
            // The value is on top and the name beneath it.
            const Value v = pop(c);
            setVariable(c, str(), v);
            break;
        }
        case 0x3C: { // DefineLocal
            const Value v = pop(c);
            const QString name = str();
            // Inside a function the variable always goes on the activation object, even when an
            // outer scope has the same name.
            if (c.activation)
                m.set(c.activation, name, v);
            else
                setVariable(c, name, v);
            break;
        }
        case 0x41: { // DefineLocal2
            const QString name = str();
            if (c.activation) {
                // Declares the name as undefined without touching an existing value.
                if (!c.activation->own(m.fold(name)))
                    m.set(c.activation, name, Value());
            } else if (c.target && !c.target->own(m.fold(name))) {
                m.set(c.target, name, Value());
            }
            break;
        }
        case 0x3A: { // Delete
            const QString name = str();
            const Value o = pop(c);
            // Pushes whether the member was deleted.
            push(m.deleteMember(o.object(), name));
            break;
        }
        case 0x3B: { // Delete2
            const QString name = str();
            const QString folded = m.fold(name);
            bool done = false;
            // Deletes the first own member found, innermost scope first, then on the target.
            for (auto it = c.scope.rbegin(); it != c.scope.rend() && !done; ++it)
                if ((*it)->own(folded))
                    done = m.deleteMember(*it, name);
            if (!done && c.target)
                done = m.deleteMember(c.target, name);
            push(done);
            break;
        }
        case 0x46:   // Enumerate
        case 0x55: { // Enumerate2
            const Value v = pop(c);
            // Enumerate names a variable; Enumerate2 takes the object itself.
            Object* o = op == 0x46 ? getVariable(c, m.toString(v)).object() : v.object();
            // Null marks the end. The names are pushed in reverse so that the first name ends on
            // top, and a loop pops names until it reaches the null.
            push(Value::null());
            if (o) {
                const std::vector<QString> names = m.memberNames(o);
                for (auto it = names.rbegin(); it != names.rend(); ++it)
                    push(*it);
            }
            break;
        }
        case 0x4E: { // GetMember
            // The member name is on top, the object beneath it.
            const QString name = str();
            const Value o = pop(c);
            push(m.get(o, name));
            break;
        }
        case 0x4F: { // SetMember
            // The value is on top, then the name, then the object.
            const Value v = pop(c);
            const QString name = str();
            const Value o = pop(c);
            m.set(o, name, v);
            break;
        }
        case 0x22: { // GetProperty
            const double index = num();
            MovieClip* t = targetClip(c, pop(c));
            // Indices 0 through 21 select a clip property, after truncation, so 1.5 reads property
            // 1. Any other index gives undefined.
            if (t && std::isfinite(index) && index >= 0 && index < 22)
                push(m.clipProperty(t, int(index)));
            else
                push(Value());
            break;
        }
        case 0x23: { // SetProperty
            const Value v = pop(c);
            const double index = num();
            MovieClip* t = targetClip(c, pop(c));
            if (t && std::isfinite(index) && index >= 0 && index < 22)
                m.setClipProperty(t, int(index), v);
            break;
        }
        case 0x45: { // TargetPath
            const Value v = pop(c);
            MovieClip* t = m.clipOf(v);
            push(t ? Value(m.targetPath(t)) : Value());
            break;
        }
        // --- objects ---
        case 0x42: { // InitArray
            // The count is on top, and the first element comes next.
            push(m.newArray(popArgs(c)));
            break;
        }
        case 0x43: { // InitObject
            const double n = num();
            Object* o = m.newObject(ObjectKind::Plain, m.objectProto());
            // At most half the values above the base can be pairs, since each pair is a name and a
            // value.
            const std::size_t available = (m.m_stack.size() - c.stackBase) / 2;
            const std::size_t count = toCount(n, available);
            std::vector<std::pair<QString, Value>> pairs;
            for (std::size_t i = 0; i < count; ++i) {
                const Value v = pop(c);
                pairs.emplace_back(str(), v);
            }
            // Pairs are set in the order they were pushed, so the last value pushed for a repeated
            // name wins.
            for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
                m.set(o, it->first, it->second);
            push(o);
            break;
        }
        case 0x40: { // NewObject
            const QString name = str();
            const std::vector<Value> args = popArgs(c);
            // Constructs whatever the variable holds.
            push(m.construct(getVariable(c, name), args));
            break;
        }
        case 0x53: { // NewMethod
            const Value method = pop(c);
            const Value o = pop(c);
            const std::vector<Value> args = popArgs(c);
            const QString name = method.isUndefined() ? QString() : m.toString(method);
            // An undefined or empty method name constructs the object itself.
            push(m.construct(name.isEmpty() ? o : m.get(o, name), args));
            break;
        }
        case 0x3D: { // CallFunction
            const QString name = str();
            const std::vector<Value> args = popArgs(c);
            const Value fn = getVariable(c, name);
            // A missing function is logged, and the call is still made with the target as this.
            if (!fn.object() || !fn.object()->isFunction())
                m.log(QStringLiteral("a call to a missing function %1").arg(name.left(40)));
            push(m.call(fn, c.target ? Value(c.target) : Value(), args));
            break;
        }
        case 0x52: { // CallMethod
            const Value method = pop(c);
            Value o = pop(c);
            const std::vector<Value> args = popArgs(c);
            const QString name = method.isUndefined() ? QString() : m.toString(method);
            Object* obj = o.object();
            // A Super object takes the parent's constructor for super(...) and the parent's member
            // for super.f().
            if (obj && obj->kind == ObjectKind::Super) {
                // super(...) runs the parent's constructor, super.f() its method,
                // both on the object itself.
                const Value fn = name.isEmpty()
                                     ? m.get(obj->proto, QStringLiteral("constructor"))
                                     : m.get(obj->proto, name);
                push(m.call(fn, obj->superThis, args));
                break;
            }
            if (name.isEmpty()) {
                // An empty name calls the value itself, with this undefined.
                push(m.call(o, Value(), args));
                break;
            }
            const Value fn = m.get(o, name);
            if (!fn.object() || !fn.object()->isFunction())
                m.log(QStringLiteral("a call to a missing method %1").arg(name.left(40)));
            push(m.call(fn, o, args));
            break;
        }
        case 0x9B:   // DefineFunction
        case 0x8E: { // DefineFunction2
            auto f = std::make_unique<ScriptFunction>();
            f->name = m.string(in.string()).string();
            // The record holds the name, the parameter count, and for version 2 the register count
            // and flags, then each parameter (with its register in version 2) and the body size.
            const std::uint16_t params = in.u16();
            f->v2 = op == 0x8E;
            if (f->v2) {
                f->registerCount = in.u8();
                f->flags = in.u16();
            }
            for (int i = 0; i < params && in.ok(); ++i) {
                const std::uint8_t reg = f->v2 ? in.u8() : 0;
                f->params.emplace_back(reg, m.string(in.string()).string());
            }
            const std::uint16_t size = in.u16();
            if (!in.ok() || pc + size > end) {
                m.log(QStringLiteral("a damaged function was skipped"));
                return Flow::Normal;
            }
            // The body follows the record in the code, and pc skips it here.
            f->code = code.sliced(pc, size);
            pc += size;
            // The version, pool, scope chain and target of the defining code are captured, so the
            // body later sees the names in scope where it was defined.
            f->version = c.version;
            f->constants = c.constants;
            f->scope = c.scope;
            f->target = c.target;
            const QString name = f->name;
            Object* fn = m.newObject(ObjectKind::Function, m.functionProto());
            fn->script = std::move(f);
            Object* prototype = m.newObject(ObjectKind::Plain, m.objectProto());
            // The function and its new prototype point at each other through hidden members.
            m.setHidden(fn, QStringLiteral("prototype"), prototype);
            m.setHidden(prototype, QStringLiteral("constructor"), fn);
            // An anonymous function is pushed. A named one is stored on the activation inside a
            // function, or set as a variable elsewhere.
            if (name.isEmpty())
                push(fn);
            else if (c.activation)
                m.set(c.activation, name, fn);
            else
                setVariable(c, name, fn);
            break;
        }
        case 0x3E: // Return
            // Return pops its value and stops every enclosing block up to the call.
            ret = pop(c);
            return Flow::Return;
        case 0x94: { // With
            const std::uint16_t size = in.u16();
            const Value o = pop(c);
            const qsizetype bodyEnd = std::min(end, pc + size);
            // The object is on the scope chain only while the body runs, with at most 64 scopes.
            // For a non-object the body is skipped.
            if (o.object() && c.scope.size() < 64) {
                c.scope.push_back(o.object());
                Flow flow;
                try {
                    flow = block(c, code, pc, bodyEnd, ret);
                } catch (...) {
                    // The scope is popped on an exception too, so an enclosing Try sees the chain
                    // it had.
                    c.scope.pop_back();
                    throw;
                }
                c.scope.pop_back();
                if (flow == Flow::Return)
                    return flow;
            }
            pc = bodyEnd;
            break;
        }
        case 0x8F: { // Try
            // Flag 1 means a catch block, flag 2 a finally block, and flag 4 catches into a
            // register instead of a named variable.
            const std::uint8_t flags = in.u8();
            const std::uint16_t trySize = in.u16(), catchSize = in.u16(), finallySize = in.u16();
            QString catchName;
            std::uint8_t catchRegister = 0;
            if (flags & 4)
                catchRegister = in.u8();
            else
                catchName = m.string(in.string()).string();
            // Each part's extent is clamped to the enclosing end.
            const qsizetype tryEnd = std::min(end, pc + trySize);
            const qsizetype catchEnd = std::min(end, tryEnd + catchSize);
            const qsizetype finallyEnd = std::min(end, catchEnd + finallySize);
            const std::size_t depth = m.m_stack.size();
            Flow flow = Flow::Normal;
            try {
                flow = block(c, code, pc, tryEnd, ret);
            } catch (const Thrown& t) {
                // The stack returns to its height when the try began, never below this block's
                // base.
                m.m_stack.resize(std::max(depth, c.stackBase));
                if (flags & 1) {
                    if (flags & 4) {
                        if (catchRegister < c.registers.size())
                            c.registers[catchRegister] = t.value;
                    } else {
                        setVariable(c, catchName, t.value);
                    }
                    flow = block(c, code, tryEnd, catchEnd, ret);
                } else if (!(flags & 2)) {
                    // With neither a catch nor a finally, the thrown value goes on to an enclosing
                    // Try.
                    throw;
                }
            }
            if (flags & 2) {
                Value ignored;
                // The finally block runs after the try or catch has returned too, and its own
                // Return replaces the earlier return value.
                if (block(c, code, catchEnd, finallyEnd, ignored) == Flow::Return) {
                    ret = ignored;
                    return Flow::Return;
                }
            }
            if (flow == Flow::Return)
                return flow;
            pc = finallyEnd;
            break;
        }
        case 0x2A: // Throw
            // The popped value travels as Thrown up to the nearest enclosing Try, in this block or
            // a caller's.
            throw Thrown{pop(c)};
        case 0x44:
            // Pushes the type name from typeOf.
            push(typeOf(pop(c)));
            break;
        case 0x54: { // InstanceOf
            const Value ctor = pop(c);
            const Value o = pop(c);
            Object* proto = m.get(ctor, QStringLiteral("prototype")).object();
            bool is = false;
            int guard = 0;
            // Only the prototypes above the object are compared, up to 256 links, with the
            // constructor's prototype. A primitive is never an instance.
            for (Object* p = o.object() ? o.object()->proto : nullptr; p && guard < 256 && !is;
                 p = p->proto, ++guard)
                is = p == proto;
            push(is);
            break;
        }
        case 0x2B: { // CastOp
            // Unlike InstanceOf, the object is on top and the constructor beneath it. The object
            // is pushed if it matches, otherwise null.
            const Value o = pop(c);
            const Value ctor = pop(c);
            Object* proto = m.get(ctor, QStringLiteral("prototype")).object();
            bool is = false;
            int guard = 0;
            for (Object* p = o.object() ? o.object()->proto : nullptr; p && guard < 256 && !is;
                 p = p->proto, ++guard)
                is = p == proto;
            push(is ? o : Value::null());
            break;
        }
        case 0x2C: // ImplementsOp
            // Pops the constructor and the list of interfaces and records nothing.
            pop(c);
            popArgs(c);
            break;
        case 0x69: { // Extends
            const Value super = pop(c);
            const Value sub = pop(c);
            Object* subclass = sub.object();
            if (!subclass)
                break;
            // The subclass gets a new prototype that inherits from the superclass's prototype, so
            // members set earlier on its old prototype are no longer reached.
            Object* proto = m.newObject(ObjectKind::Plain,
                                        m.get(super, QStringLiteral("prototype")).object());
            m.setHidden(proto, QStringLiteral("__constructor__"), super);
            m.setHidden(proto, QStringLiteral("constructor"), super);
            m.setHidden(subclass, QStringLiteral("prototype"), proto);
            break;
        }
        // --- clips ---
        case 0x24: { // CloneSprite
            // The depth is on top, then the new name, then the source clip.
            const double depth = num();
            const QString name = str();
            MovieClip* source = targetClip(c, pop(c));
            Value result;
            if (source)
                m.duplicateClip(source, name, depth);
            break;
        }
        case 0x25: // RemoveSprite
            m.removeClip(targetClip(c, pop(c)));
            break;
        case 0x27: { // StartDrag
            // The bounds are popped when the constraint flag is true, so the stack stays balanced.
            pop(c); // target
            pop(c); // lock to the centre
            if (m.toBoolean(pop(c)))
                for (int i = 0; i < 4; ++i)
                    pop(c);
            m.log(QStringLiteral("dragging is not supported"));
            break;
        }
        case 0x28: // EndDrag
            break;
        case 0x83: { // GetURL
            // The URL and the target come from the record's fields, not from the stack.
            const QString url = m.string(in.string()).string();
            const QString target = m.string(in.string()).string();
            m.getUrl(url, target);
            break;
        }
        case 0x9A: { // GetURL2
            const std::uint8_t flags = in.u8();
            // The window is on top and the URL beneath it.
            const QString target = str();
            const QString url = str();
            if (flags & 0x80) { // variables, never fetched
                m.log(QStringLiteral("loading variables is not supported"));
                break;
            }
            // The target names a clip (loadMovie) or a window, which may be a level.
            m.getUrl(url, target, (flags & 0x40) ? resolveTarget(c, target) : nullptr);
            break;
        }
        case 0x26: // Trace
            m.trace(str());
            break;
        case 0x34: // GetTime
            // Milliseconds, rounded down.
            push(std::floor(m.clockMs()));
            break;
        case 0x30: { // RandomNumber
            const double max = num();
            // A maximum below 1, NaN or infinite gives 0. Otherwise the result is uniform over
            // 0..max-1, with the maximum capped at 2e9; for example, 3.7 gives 0, 1 or 2.
            if (!(max >= 1) || !std::isfinite(max))
                push(0);
            else
                push(double(std::uniform_int_distribution<std::int64_t>(
                    0, std::int64_t(std::min(max, 2e9)) - 1)(m.random())));
            break;
        }
        default:
            // The length header has already been used, so an unknown action is skipped as a whole.
            m.log(QStringLiteral("an unknown action 0x%1 was skipped").arg(op, 2, 16, QChar(u'0')));
            break;
        }
    }
    return Flow::Normal;
}

} // namespace kavimo::swf::avm1
