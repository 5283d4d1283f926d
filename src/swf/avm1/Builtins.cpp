/*
 * Supplies the script-visible core library: the Object, Function, Array, String, Number, Boolean,
 * Math, Date, MovieClip, Key, Mouse and Sound objects, plus global functions such as parseInt and
 * setInterval. Each native function takes the Machine, the receiver and the argument list, and
 * works on Values through the Machine's conversions and limits. Machine::installBuiltins first
 * builds the prototype chain and the global object, then hangs each native on a prototype or
 * constructor, and finally hands over to the other install functions. The Machine methods at the
 * end place, copy, attach and remove script-made clips and route getURL requests.
 */
#include "swf/avm1/ColorBuiltins.h"
#include "swf/avm1/BitmapBuiltins.h"
#include "swf/avm1/DrawingBuiltins.h"
#include "swf/avm1/DisplayBuiltins.h"
#include "swf/avm1/LoadBuiltins.h"
#include "swf/avm1/Interpreter.h"
#include "swf/avm1/ScrollRectBuiltins.h"
#include "swf/avm1/StageBuiltins.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavimo::swf::avm1 {

Value add2(Machine& m, const Value& a, const Value& b);

namespace {

using Args = std::vector<Value>;

// A missing argument reads as undefined, so callers can index past the end without checking the
// count.
Value arg(const Args& a, std::size_t i) { return i < a.size() ? a[i] : Value(); }

// A String wrapper object is unwrapped to its stored primitive; any other receiver is converted
// with the Machine's usual string rules.
QString thisString(Machine& m, const Value& self) {
    if (Object* o = self.object(); o && o->kind == ObjectKind::String)
        return m.toString(o->primitive);
    return m.toString(self);
}

// Returns null for anything that is not an array; the array methods then return undefined, an
// empty string or the receiver unchanged.
Object* thisArray(const Value& self) {
    Object* o = self.object();
    return o && o->kind == ObjectKind::Array ? o : nullptr;
}

// --- Object ---
Value objectCtor(Machine& m, const Value&, const Args& a) {
    // An object argument is returned as is rather than wrapped, so Object(o) == o; anything else
    // yields a fresh plain object.
    if (arg(a, 0).isObject())
        return arg(a, 0);
    return m.newObject(ObjectKind::Plain, m.objectProto());
}
Value objectToString(Machine&, const Value&, const Args&) {
    return QStringLiteral("[object Object]");
}
Value objectValueOf(Machine&, const Value& self, const Args&) { return self; }
Value objectHasOwn(Machine& m, const Value& self, const Args& a) {
    Object* o = self.object();
    // The name is passed through m.fold before the lookup, the same key form own() expects, and
    // only own properties count, not inherited ones.
    return o && o->own(m.fold(m.toString(arg(a, 0)))) != nullptr;
}
Value objectAddProperty(Machine& m, const Value& self, const Args& a) {
    Object* o = self.object();
    Object* getter = arg(a, 1).object();
    // With no receiver object or no callable getter nothing is defined and the call reports false.
    if (!o || !getter || !getter->isFunction())
        return false;
    const QString name = m.toString(arg(a, 0));
    // Setting undefined first creates the own slot, so own() then finds a Property to hang the
    // accessors on.
    m.set(o, name, Value());
    Property* p = o->own(m.fold(name));
    p->getter = getter;
    Object* setter = arg(a, 2).object();
    // A setter is optional; anything that is not a function leaves the property read-only through
    // its getter.
    p->setter = setter && setter->isFunction() ? setter : nullptr;
    return true;
}
Value noop(Machine&, const Value&, const Args&) { return {}; }

// --- Function ---
Value functionCall(Machine& m, const Value& self, const Args& a) {
    // The first argument becomes this and the rest become the arguments; the min keeps begin()+1
    // inside an empty list.
    return m.call(self, arg(a, 0), Args(a.begin() + std::min<std::size_t>(1, a.size()), a.end()));
}
Value functionApply(Machine& m, const Value& self, const Args& a) {
    Args args;
    // Only an array as the second argument supplies arguments; any other value calls the function
    // with none.
    if (Object* list = arg(a, 1).object(); list && list->kind == ObjectKind::Array)
        args = list->elements;
    return m.call(self, arg(a, 0), args);
}

// --- Array ---
Value arrayCtor(Machine& m, const Value&, const Args& a) {
    // Only a lone number sets a length: new Array(3) gives three undefined slots, while new
    // Array("3") or new Array(3, 4) lists its arguments as elements.
    if (a.size() == 1 && a[0].isNumber()) {
        const double n = a[0].number();
        // Past the limit checkArrayLength stops the script.
        const std::size_t length = toCount(n, m.limits().maxArrayLength + 1);
        m.checkArrayLength(length);
        return m.newArray(Args(length));
    }
    return m.newArray(a);
}
Value arrayPush(Machine& m, const Value& self, const Args& a) {
    Object* o = thisArray(self);
    if (!o)
        return {};
    // The limit is checked before inserting, so an oversized push stops the script without growing
    // the array first.
    m.checkArrayLength(o->elements.size() + a.size());
    o->elements.insert(o->elements.end(), a.begin(), a.end());
    return double(o->elements.size());
}
Value arrayPop(Machine&, const Value& self, const Args&) {
    Object* o = thisArray(self);
    if (!o || o->elements.empty())
        return {};
    Value v = o->elements.back();
    o->elements.pop_back();
    return v;
}
Value arrayShift(Machine&, const Value& self, const Args&) {
    Object* o = thisArray(self);
    if (!o || o->elements.empty())
        return {};
    Value v = o->elements.front();
    o->elements.erase(o->elements.begin());
    return v;
}
Value arrayUnshift(Machine& m, const Value& self, const Args& a) {
    Object* o = thisArray(self);
    if (!o)
        return {};
    m.checkArrayLength(o->elements.size() + a.size());
    o->elements.insert(o->elements.begin(), a.begin(), a.end());
    return double(o->elements.size());
}
// Turns a script index into a position in [0, size]: undefined gives the fallback, NaN gives 0, a
// negative index counts from the end. For size 5: -2 gives 3, -9 gives 0, 7 gives 5.
std::size_t clampIndex(Machine& m, const Value& v, std::size_t size, std::size_t otherwise) {
    if (v.isUndefined())
        return otherwise;
    double d = m.toNumber(v);
    if (std::isnan(d))
        d = 0;
    if (d < 0)
        d = std::max(0.0, double(size) + d);
    return std::size_t(std::min(d, double(size)));
}
Value arraySlice(Machine& m, const Value& self, const Args& a) {
    Object* o = thisArray(self);
    if (!o)
        return {};
    const std::size_t n = o->elements.size();
    const std::size_t from = clampIndex(m, arg(a, 0), n, 0);
    // The end never falls before the start, so slice(3, 1) on five elements yields an empty array
    // instead of a reversed range.
    const std::size_t to = std::max(from, clampIndex(m, arg(a, 1), n, n));
    return m.newArray(Args(o->elements.begin() + from, o->elements.begin() + to));
}
Value arraySplice(Machine& m, const Value& self, const Args& a) {
    Object* o = thisArray(self);
    if (!o || a.empty())
        return {};
    const std::size_t n = o->elements.size();
    const std::size_t from = clampIndex(m, arg(a, 0), n, 0);
    // Without a count the splice runs to the end; a NaN or negative count removes nothing, and a
    // large one is cut to what remains after from.
    std::size_t count = n - from;
    if (a.size() > 1) {
        const double c = m.toNumber(a[1]);
        count = std::isnan(c) || c < 0 ? 0 : std::size_t(std::min(c, double(n - from)));
    }
    Args removed(o->elements.begin() + from, o->elements.begin() + from + count);
    o->elements.erase(o->elements.begin() + from, o->elements.begin() + from + count);
    // Arguments from the third onward are inserted where the removed run began, after the removal,
    // so splice(1, 2, x) on [a,b,c,d] leaves [a,x,d] and returns [b,c].
    if (a.size() > 2) {
        m.checkArrayLength(o->elements.size() + a.size() - 2);
        o->elements.insert(o->elements.begin() + from, a.begin() + 2, a.end());
    }
    return m.newArray(std::move(removed));
}
Value arrayJoin(Machine& m, const Value& self, const Args& a) {
    Object* o = thisArray(self);
    if (!o)
        return QString();
    // An undefined separator means a comma; any other value, even null, is converted to text and
    // used.
    const QString sep = arg(a, 0).isUndefined() ? QStringLiteral(",") : m.toString(a[0]);
    QString out;
    for (std::size_t i = 0; i < o->elements.size(); ++i) {
        if (i)
            out += sep;
        const Value& v = o->elements[i];
        // Null and undefined elements add nothing but their separator, so [1,null,2] joins as
        // "1,,2".
        if (!v.isNullish())
            out += m.toString(v);
        // The length check runs after each element so a huge join stops as soon as it passes the
        // limit.
        m.limitString(out);
    }
    return out;
}
// toString is join with no arguments, so it always uses commas.
Value arrayToString(Machine& m, const Value& self, const Args&) { return arrayJoin(m, self, {}); }
Value arrayConcat(Machine& m, const Value& self, const Args& a) {
    Object* o = thisArray(self);
    // A non-array receiver starts from an empty list rather than failing.
    Args out = o ? o->elements : Args{};
    for (const Value& v : a) {
        // Array arguments are flattened one level; any other value, objects included, is appended
        // as a single element.
        if (Object* other = thisArray(v))
            out.insert(out.end(), other->elements.begin(), other->elements.end());
        else
            out.push_back(v);
        m.checkArrayLength(out.size());
    }
    return m.newArray(std::move(out));
}
Value arrayReverse(Machine&, const Value& self, const Args&) {
    if (Object* o = thisArray(self))
        std::reverse(o->elements.begin(), o->elements.end());
    return self;
}
Value arraySort(Machine& m, const Value& self, const Args& a) {
    Object* o = thisArray(self);
    if (!o)
        return self;
    const Value compare = arg(a, 0);
    // The numeric order applies only when the argument is a number whose bit 16 is set; other
    // numbers fall through to text order.
    const bool numeric = compare.isNumber() && (toInt32(compare.number()) & 16);
    if (compare.object() && compare.object()->isFunction()) {
        // A script comparator decides the order through its sign: a negative result puts x before
        // y. stable_sort keeps equal elements in their original order in all three branches.
        std::stable_sort(o->elements.begin(), o->elements.end(),
                         [&](const Value& x, const Value& y) {
                             return m.toNumber(m.call(compare, Value(), {x, y})) < 0;
                         });
    } else if (numeric) {
        std::stable_sort(o->elements.begin(), o->elements.end(),
                         [&](const Value& x, const Value& y) { return m.toNumber(x) < m.toNumber(y); });
    } else {
        // The default order compares the elements as text by UTF-16 code units, so 10 sorts before
        // 9.
        std::stable_sort(o->elements.begin(), o->elements.end(),
                         [&](const Value& x, const Value& y) { return m.toString(x) < m.toString(y); });
    }
    return self;
}

// --- String ---
Value stringCtor(Machine& m, const Value&, const Args& a) {
    const QString s = a.empty() ? QString() : m.toString(a[0]);
    // m.constructing tells new String(x) from a plain String(x) call: the call gives a primitive
    // string, the new form a wrapper object holding it.
    if (!m.constructing)
        return s;
    Object* o = m.newObject(ObjectKind::String, m.stringProto());
    o->primitive = s;
    return o;
}
Value stringToString(Machine& m, const Value& self, const Args&) { return thisString(m, self); }
Value stringCharAt(Machine& m, const Value& self, const Args& a) {
    const QString s = thisString(m, self);
    const double i = m.toNumber(arg(a, 0));
    // The index is truncated toward zero and must land inside the string; NaN fails both
    // comparisons, so it and any out-of-range index yield an empty string.
    return i >= 0 && i < s.size() ? QString(s.at(qsizetype(i))) : QString();
}
Value stringCharCodeAt(Machine& m, const Value& self, const Args& a) {
    const QString s = thisString(m, self);
    const double i = m.toNumber(arg(a, 0));
    // Out of range, the result is NaN instead of an empty string.
    return i >= 0 && i < s.size() ? double(s.at(qsizetype(i)).unicode()) : std::nan("");
}
Value stringIndexOf(Machine& m, const Value& self, const Args& a) {
    const QString s = thisString(m, self);
    const double from = a.size() > 1 ? m.toNumber(a[1]) : 0;
    // The start is clamped to [0, length] and NaN becomes 0; a miss yields -1.
    return double(s.indexOf(m.toString(arg(a, 0)),
                            qsizetype(std::clamp(std::isnan(from) ? 0 : from, 0.0, double(s.size())))));
}
Value stringLastIndexOf(Machine& m, const Value& self, const Args& a) {
    const QString s = thisString(m, self);
    // With no start the search runs backward from the end of the string.
    const double from = a.size() > 1 ? m.toNumber(a[1]) : double(s.size());
    return double(s.lastIndexOf(m.toString(arg(a, 0)),
                                qsizetype(std::clamp(std::isnan(from) ? 0 : from, 0.0, double(s.size())))));
}
// Reads a start and a length: the start may be negative and counts from the end.
// "hello".substr(-3, 2) starts at 2 and takes 2, giving "ll".
Value stringSubstr(Machine& m, const Value& self, const Args& a) {
    const QString s = thisString(m, self);
    const std::size_t from = clampIndex(m, arg(a, 0), std::size_t(s.size()), 0);
    double n = a.size() > 1 ? m.toNumber(a[1]) : double(s.size());
    if (std::isnan(n) || n < 0)
        n = 0;
    // A missing, NaN or negative length is handled before this point; QString::mid then cuts any
    // length that runs past the end.
    return s.mid(qsizetype(from), qsizetype(std::min(n, double(s.size()))));
}
// Unlike slice, negative and NaN bounds become 0 and reversed bounds are swapped:
// "hello".substring(4, 1) gives "ell".
Value stringSubstring(Machine& m, const Value& self, const Args& a) {
    const QString s = thisString(m, self);
    auto at = [&](const Value& v, double otherwise) {
        double d = v.isUndefined() ? otherwise : m.toNumber(v);
        if (std::isnan(d) || d < 0)
            d = 0;
        return qsizetype(std::min(d, double(s.size())));
    };
    qsizetype from = at(arg(a, 0), 0), to = at(arg(a, 1), double(s.size()));
    if (from > to)
        std::swap(from, to);
    return s.mid(from, to - from);
}
Value stringSlice(Machine& m, const Value& self, const Args& a) {
    const QString s = thisString(m, self);
    const std::size_t n = std::size_t(s.size());
    const std::size_t from = clampIndex(m, arg(a, 0), n, 0);
    const std::size_t to = std::max(from, clampIndex(m, arg(a, 1), n, n));
    return s.mid(qsizetype(from), qsizetype(to - from));
}
Value stringSplit(Machine& m, const Value& self, const Args& a) {
    const QString s = thisString(m, self);
    Args parts;
    // With no separator the whole string becomes a single element.
    if (arg(a, 0).isUndefined()) {
        parts.push_back(s);
    } else {
        const QString sep = m.toString(a[0]);
        // An empty separator splits into one element per UTF-16 code unit.
        if (sep.isEmpty()) {
            for (QChar ch : s)
                parts.push_back(QString(ch));
        } else {
            for (const QString& part : s.split(sep))
                parts.push_back(part);
        }
    }
    // The check comes after the split, so an over-limit result is refused before any array object
    // is made.
    m.checkArrayLength(parts.size());
    return m.newArray(std::move(parts));
}
Value stringUpper(Machine& m, const Value& self, const Args&) { return thisString(m, self).toUpper(); }
Value stringLower(Machine& m, const Value& self, const Args&) { return thisString(m, self).toLower(); }
Value stringConcat(Machine& m, const Value& self, const Args& a) {
    QString s = thisString(m, self);
    for (const Value& v : a) {
        s += m.toString(v);
        m.limitString(s);
    }
    return s;
}
Value stringFromCharCode(Machine& m, const Value&, const Args& a) {
    QString s;
    for (const Value& v : a)
        s += QChar(char16_t(std::uint32_t(toInt32(m.toNumber(v))) & 0xffff));
    return s;
}

// --- Number, Boolean ---
Value numberCtor(Machine& m, const Value&, const Args& a) {
    const double d = a.empty() ? 0.0 : m.toNumber(a[0]);
    if (!m.constructing)
        return d;
    Object* o = m.newObject(ObjectKind::Number, m.numberProto());
    o->primitive = d;
    return o;
}
Value numberToText(Machine& m, const Value& self, const Args& a) {
    Object* o = self.object();
    // A Number wrapper reads its stored primitive; any other receiver is converted directly.
    const double d = o && o->kind == ObjectKind::Number ? m.toNumber(o->primitive) : m.toNumber(self);
    const double radix = a.empty() ? 10 : m.toNumber(a[0]);
    // Only a radix other than 10 in 2..36 with a finite value takes this path; the value is first
    // cut to a 64-bit integer. Anything else goes through numberToString.
    if (radix >= 2 && radix <= 36 && radix != 10 && std::isfinite(d))
        return QString::number(qint64(d), int(radix));
    return numberToString(d);
}
Value numberValueOf(Machine& m, const Value& self, const Args&) {
    Object* o = self.object();
    // Any object receiver hands back its stored primitive, so Boolean.prototype.valueOf shares
    // this function.
    return o ? o->primitive : Value(m.toNumber(self));
}
Value booleanCtor(Machine& m, const Value&, const Args& a) {
    // With no argument the value is false, matching Boolean().
    const bool b = !a.empty() && m.toBoolean(a[0]);
    if (!m.constructing)
        return b;
    Object* o = m.newObject(ObjectKind::Boolean, m.booleanProto());
    o->primitive = b;
    return o;
}
Value booleanToString(Machine& m, const Value& self, const Args&) {
    Object* o = self.object();
    return m.toString(o ? o->primitive : self);
}

// --- Math ---
#define KAVIMO_MATH1(name, fn)                                                                     \
    Value math_##name(Machine& m, const Value&, const Args& a) { return fn(m.toNumber(arg(a, 0))); }
KAVIMO_MATH1(abs, std::fabs)
KAVIMO_MATH1(acos, std::acos)
KAVIMO_MATH1(asin, std::asin)
KAVIMO_MATH1(atan, std::atan)
KAVIMO_MATH1(ceil, std::ceil)
KAVIMO_MATH1(cos, std::cos)
KAVIMO_MATH1(exp, std::exp)
KAVIMO_MATH1(floor, std::floor)
KAVIMO_MATH1(log, std::log)
KAVIMO_MATH1(sin, std::sin)
KAVIMO_MATH1(sqrt, std::sqrt)
KAVIMO_MATH1(tan, std::tan)
#undef KAVIMO_MATH1
Value math_round(Machine& m, const Value&, const Args& a) {
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2.
    return std::floor(m.toNumber(arg(a, 0)) + 0.5);
}
Value math_atan2(Machine& m, const Value&, const Args& a) {
    return std::atan2(m.toNumber(arg(a, 0)), m.toNumber(arg(a, 1)));
}
Value math_pow(Machine& m, const Value&, const Args& a) {
    return std::pow(m.toNumber(arg(a, 0)), m.toNumber(arg(a, 1)));
}
Value math_min(Machine& m, const Value&, const Args& a) {
    // Starts at +Infinity, so Math.min() with no arguments returns Infinity; any NaN argument
    // returns NaN at once.
    double r = INFINITY;
    for (const Value& v : a) {
        const double d = m.toNumber(v);
        if (std::isnan(d))
            return d;
        r = std::min(r, d);
    }
    return r;
}
Value math_max(Machine& m, const Value&, const Args& a) {
    // Starts at -Infinity, the mirror of math_min.
    double r = -INFINITY;
    for (const Value& v : a) {
        const double d = m.toNumber(v);
        if (std::isnan(d))
            return d;
        r = std::max(r, d);
    }
    return r;
}
Value math_random(Machine& m, const Value&, const Args&) {
    // Uses the Machine's own generator, so every script draw comes from one shared source.
    return std::uniform_real_distribution<double>(0, 1)(m.random());
}

// --- globals ---
Value globalParseInt(Machine& m, const Value&, const Args& a) {
    QString s = m.toString(arg(a, 0)).trimmed();
    // A radix of 0, or none at all, means detect: a "0x" prefix picks 16, otherwise 10.
    int radix = a.size() > 1 ? toInt32(m.toNumber(a[1])) : 0;
    bool negative = false;
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        negative = s.startsWith(u'-');
        s.remove(0, 1);
    }
    // The hex prefix is dropped only when the radix is 0 or 16; under radix 8 "0x10" stops at the
    // x and reads as 0.
    if ((radix == 0 || radix == 16) && s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        s.remove(0, 2);
        radix = 16;
    }
    if (radix == 0)
        radix = 10;
    if (radix < 2 || radix > 36)
        return std::nan("");
    double v = 0;
    qsizetype used = 0;
    for (QChar ch : s) {
        // Letters map to 10 and up from 'a' whatever their case; any other character gets 99 so it
        // ends the scan. Characters past the radix also end it, so "12abc" in base 10 gives 12.
        const int d = ch.isDigit() ? ch.digitValue()
                      : ch.isLetter() ? ch.toLower().unicode() - u'a' + 10 : 99;
        if (d < 0 || d >= radix)
            break;
        v = v * radix + d;
        ++used;
    }
    // No digit read at all, as in "abc" or "-", yields NaN, not 0.
    if (used == 0)
        return std::nan("");
    // "  -0x1F" trims, records the sign, switches to base 16 and reads 31, returning -31.
    return negative ? -v : v;
}
Value globalParseFloat(Machine& m, const Value&, const Args& a) {
    const QString s = m.toString(arg(a, 0)).trimmed();
    qsizetype n = 0;
    // First takes the longest prefix made only of digits, dots, signs and exponent letters.
    while (n < s.size() && (s[n].isDigit() || s[n] == u'.' || s[n] == u'-' || s[n] == u'+' ||
                            s[n] == u'e' || s[n] == u'E'))
        ++n;
    // Then shortens that prefix until it parses: "3.5e2px" parses at "3.5e2" as 350, and "1e"
    // fails whole but parses as "1".
    for (; n > 0; --n) {
        bool ok = false;
        const double d = s.left(n).toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nan("");
}
Value globalIsNaN(Machine& m, const Value&, const Args& a) { return std::isnan(m.toNumber(arg(a, 0))); }
Value globalIsFinite(Machine& m, const Value&, const Args& a) {
    return std::isfinite(m.toNumber(arg(a, 0)));
}
// The clock is floored to whole milliseconds.
Value globalGetTimer(Machine& m, const Value&, const Args&) { return std::floor(m.clockMs()); }
Value globalTrace(Machine& m, const Value&, const Args& a) {
    m.trace(m.toString(arg(a, 0)));
    return {};
}
Value timer(Machine& m, const Args& a, bool once) {
    // setInterval(function, ms, args...) or setInterval(object, "method", ms, args...)
    if (Object* f = arg(a, 0).object(); f && f->isFunction())
        return m.setInterval(a[0], Value(), {}, m.toNumber(arg(a, 1)),
                             Args(a.begin() + std::min<std::size_t>(2, a.size()), a.end()), once);
    // The object form needs a target, a method name and a delay; any shorter call that is not the
    // function form schedules nothing and returns undefined.
    if (a.size() >= 3)
        return m.setInterval(Value(), a[0], m.toString(a[1]), m.toNumber(a[2]),
                             Args(a.begin() + 3, a.end()), once);
    return {};
}
Value globalSetInterval(Machine& m, const Value&, const Args& a) { return timer(m, a, false); }
Value globalSetTimeout(Machine& m, const Value&, const Args& a) { return timer(m, a, true); }
Value globalClearInterval(Machine& m, const Value&, const Args& a) {
    m.clearInterval(toInt32(m.toNumber(arg(a, 0))));
    return {};
}

// --- Date ---
Value dateCtor(Machine& m, const Value& self, const Args& a) {
    // A plain Date() call, or one with no receiver object, returns the current time as text.
    Object* o = self.object();
    if (!m.constructing || !o)
        return QDateTime::currentDateTime().toString();
    // The receiver becomes a Date and starts at the current time; a lone argument or a field list
    // then replaces it.
    o->kind = ObjectKind::Date;
    o->primitive = double(QDateTime::currentMSecsSinceEpoch());
    if (a.size() == 1) {
        // A time in milliseconds since 1970, in whole milliseconds.
        const double ms = m.toNumber(a[0]);
        // A time beyond ±8.64e15 ms, or non-finite, becomes NaN, the invalid date.
        o->primitive = std::isfinite(ms) && std::abs(ms) <= 8.64e15 ? std::trunc(ms) : qQNaN();
    } else if (a.size() >= 2) {
        // Year, month (from 0), day, hours, minutes, seconds, milliseconds in
        // local time; a field may run over into the next (month 12 is the
        // next January); two-digit years are of the 1900s.
        double f[7] = {0, 0, 1, 0, 0, 0, 0};
        for (std::size_t i = 0; i < 7 && i < a.size(); ++i)
            f[i] = m.toNumber(a[i]);
        bool finite = true;
        for (double v : f)
            finite = finite && std::isfinite(v) && std::abs(v) < 1e9;
        if (!finite) {
            o->primitive = qQNaN();
            return {};
        }
        double year = std::trunc(f[0]);
        if (year >= 0 && year <= 99)
            year += 1900;
        // Year and month are folded into one month count so the month can run over in either
        // direction. 2000 with month 13 gives 24013 months, which is February 2001; month -1 gives
        // December 1999.
        const double months = year * 12 + std::trunc(f[1]);
        const QDate first(int(std::floor(months / 12)), int(months - std::floor(months / 12) * 12) + 1, 1);
        const QDateTime start(first, QTime(0, 0));
        const double dayMs = 86'400'000.0;
        // Day, hours, minutes, seconds and milliseconds are added as plain millisecond offsets
        // from the first of the month, so day 0 lands on the month's last day before it.
        o->primitive = double(start.toMSecsSinceEpoch()) + (std::trunc(f[2]) - 1) * dayMs +
                       std::trunc(f[3]) * 3'600'000.0 + std::trunc(f[4]) * 60'000.0 +
                       std::trunc(f[5]) * 1000.0 + std::trunc(f[6]);
    }
    return {};
}
QDateTime dateOf(Machine& m, const Value& self) {
    Object* o = self.object();
    const double ms = o && o->kind == ObjectKind::Date ? m.toNumber(o->primitive) : 0;
    // An invalid date (NaN) reads as NaN from every getter.
    if (!std::isfinite(ms) || std::abs(ms) > 8.64e15)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(ms));
}
// Each getter passes a lambda that picks one field from the decoded local time; an invalid date
// gives NaN instead of calling it.
template <typename Part> Value datePart(Machine& m, const Value& self, Part part) {
    const QDateTime d = dateOf(m, self);
    return d.isValid() ? Value(double(part(d))) : Value(qQNaN());
}
Value dateGetTime(Machine& m, const Value& self, const Args&) {
    return datePart(m, self, [](const QDateTime& d) { return d.toMSecsSinceEpoch(); });
}
Value dateFullYear(Machine& m, const Value& self, const Args&) {
    return datePart(m, self, [](const QDateTime& d) { return d.date().year(); });
}
Value dateMonth(Machine& m, const Value& self, const Args&) {
    return datePart(m, self, [](const QDateTime& d) { return d.date().month() - 1; });
}
Value dateDate(Machine& m, const Value& self, const Args&) {
    return datePart(m, self, [](const QDateTime& d) { return d.date().day(); });
}
Value dateDay(Machine& m, const Value& self, const Args&) {
    // Qt counts Monday as 1 and Sunday as 7; taking it modulo 7 makes Sunday 0.
    return datePart(m, self, [](const QDateTime& d) { return d.date().dayOfWeek() % 7; });
}
Value dateHours(Machine& m, const Value& self, const Args&) {
    return datePart(m, self, [](const QDateTime& d) { return d.time().hour(); });
}
Value dateMinutes(Machine& m, const Value& self, const Args&) {
    return datePart(m, self, [](const QDateTime& d) { return d.time().minute(); });
}
Value dateSeconds(Machine& m, const Value& self, const Args&) {
    return datePart(m, self, [](const QDateTime& d) { return d.time().second(); });
}
Value dateMs(Machine& m, const Value& self, const Args&) {
    return datePart(m, self, [](const QDateTime& d) { return d.time().msec(); });
}

// --- MovieClip ---
MovieClip* selfClip(Machine& m, const Value& self) { return m.clipOf(self); }
// A string frame is read as a number first, so "5" means frame 5; otherwise it is looked up as a
// label, and a label that is not found leaves the clip untouched.
void goTo(Machine& m, MovieClip* clip, const Value& frame, bool play) {
    if (!clip)
        return;
    int n = 0;
    if (frame.isString()) {
        bool ok = false;
        n = frame.string().toInt(&ok);
        if (!ok)
            n = clip->frameOfLabel(frame.string().toUtf8());
        if (n == 0)
            return;
    } else {
        // Non-finite frames are ignored; others are truncated and clamped to 1..1e6, so 0 or -3
        // both go to frame 1.
        const double d = m.toNumber(frame);
        if (!std::isfinite(d))
            return;
        n = int(std::clamp(d, 1.0, 1e6));
    }
    clip->gotoFrame(n);
    // The play flag decides whether the clip runs on or halts after the jump.
    play ? clip->play() : clip->stop();
}
Value clipPlay(Machine& m, const Value& self, const Args&) {
    if (MovieClip* c = selfClip(m, self))
        c->play();
    return {};
}
Value clipStop(Machine& m, const Value& self, const Args&) {
    if (MovieClip* c = selfClip(m, self))
        c->stop();
    return {};
}
Value clipGotoAndPlay(Machine& m, const Value& self, const Args& a) {
    goTo(m, selfClip(m, self), arg(a, 0), true);
    return {};
}
Value clipGotoAndStop(Machine& m, const Value& self, const Args& a) {
    goTo(m, selfClip(m, self), arg(a, 0), false);
    return {};
}
Value clipNextFrame(Machine& m, const Value& self, const Args&) {
    if (MovieClip* c = selfClip(m, self))
        goTo(m, c, double(c->currentFrame() + 1), false);
    return {};
}
Value clipPrevFrame(Machine& m, const Value& self, const Args&) {
    if (MovieClip* c = selfClip(m, self))
        goTo(m, c, double(std::max(1, c->currentFrame() - 1)), false);
    return {};
}
Value clipDuplicate(Machine& m, const Value& self, const Args& a) {
    MovieClip* c = selfClip(m, self);
    if (!c)
        return {};
    // A failed duplicate yields a null clip and clipObject of that decides the result.
    return m.clipObject(m.duplicateClip(c, m.toString(arg(a, 0)), m.toNumber(arg(a, 1))));
}
Value clipAttach(Machine& m, const Value& self, const Args& a) {
    MovieClip* c = selfClip(m, self);
    // The linkage name, new name and depth are all required; the optional fourth argument supplies
    // initial members.
    if (!c || a.size() < 3)
        return {};
    Object* made = m.clipObject(
        m.attachClip(c, m.toString(a[0]), m.toString(a[1]), m.toNumber(a[2]), arg(a, 3).object()));
    return made ? Value(made) : Value();
}
Value objectRegisterClass(Machine& m, const Value&, const Args& a) {
    return m.registerClass(m.toString(arg(a, 0)), arg(a, 1));
}
Value clipRemove(Machine& m, const Value& self, const Args&) {
    m.removeClip(selfClip(m, self));
    return {};
}
Value clipBytes(Machine&, const Value&, const Args&) { return 1000; }
Value clipGetDepth(Machine& m, const Value& self, const Args&) {
    MovieClip* c = selfClip(m, self);
    // The stored depth is shown to scripts shifted down by 16384.
    return c ? Value(double(c->depth()) - 16384) : Value();
}

// --- Key, Mouse, Sound ---
Value keyIsDownFn(Machine& m, const Value&, const Args& a) {
    return m.keyIsDown(toInt32(m.toNumber(arg(a, 0))));
}
Value keyGetCode(Machine& m, const Value&, const Args&) { return m.lastKey(); }
Value soundCtor(Machine& m, const Value& self, const Args& a) {
    if (Object* o = self.object())
        m.setHidden(o, QStringLiteral("__target"), arg(a, 0));
    return {};
}
// The clip a Sound object was made for groups its sounds; without one it
// speaks for the whole movie.
const void* soundOwner(Machine& m, const Value& self) {
    return m.clipOf(m.get(self, QStringLiteral("__target")));
}
Value soundAttach(Machine& m, const Value& self, const Args& a) {
    if (Object* o = self.object())
        m.setHidden(o, QStringLiteral("__sound"),
                    double(m.movie().exported(m.toString(arg(a, 0)))));
    return {};
}
Value soundStart(Machine& m, const Value& self, const Args& a) {
    SoundHost* host = m.soundHost();
    const double id = m.toNumber(m.get(self, QStringLiteral("__sound")));
    if (!host || !(id >= 1 && id <= 65535))
        return {};
    const double offset = a.empty() ? 0.0 : m.toNumber(a[0]);
    // Offset and loop count default to 0 and 1; a negative offset becomes 0 and loops are clamped
    // to 1..65535, so start(0, 0) still plays once.
    const double loops = a.size() < 2 ? 1.0 : m.toNumber(a[1]);
    host->startSound(std::uint16_t(id), soundOwner(m, self),
                     std::isfinite(offset) ? std::max(0.0, offset) : 0.0,
                     std::isfinite(loops) ? int(std::clamp(loops, 1.0, 65535.0)) : 1);
    return {};
}
Value soundStop(Machine& m, const Value& self, const Args& a) {
    SoundHost* host = m.soundHost();
    if (!host)
        return {};
    if (!a.empty() && !a[0].isUndefined()) {
        // With a linkage name only that sound stops, and an unknown name does nothing; without one
        // every sound owned by this object's target stops.
        if (const std::uint16_t id = m.movie().exported(m.toString(a[0])))
            host->stopSound(id);
        return {};
    }
    host->stopOwned(soundOwner(m, self));
    return {};
}
Value soundSetVolume(Machine& m, const Value& self, const Args& a) {
    const double v = m.toNumber(arg(a, 0));
    if (SoundHost* host = m.soundHost(); host && std::isfinite(v))
        host->setSoundVolume(soundOwner(m, self), int(std::clamp(v, 0.0, 100.0)));
    return {};
}
Value soundGetVolume(Machine& m, const Value& self, const Args&) {
    SoundHost* host = m.soundHost();
    // With no sound host the volume reads as a fixed 100.
    return host ? host->soundVolume(soundOwner(m, self)) : 100;
}
Value soundSetPan(Machine& m, const Value&, const Args&) {
    m.log(QStringLiteral("Sound.setPan is not played; sounds keep their balance"));
    return {};
}

} // namespace

// The prototypes are made before any native is attached, with objectProto at the root of the chain
// and its own prototype null; setProtos hands them to the Machine so later object creation can use
// them.
void Machine::installBuiltins() {
    Object* objectProto = newObject(ObjectKind::Plain, nullptr);
    Object* functionProto = newObject(ObjectKind::Plain, objectProto);
    Object* arrayProto = newObject(ObjectKind::Plain, objectProto);
    Object* stringProto = newObject(ObjectKind::Plain, objectProto);
    Object* numberProto = newObject(ObjectKind::Plain, objectProto);
    Object* booleanProto = newObject(ObjectKind::Plain, objectProto);
    Object* clipProto = newObject(ObjectKind::Plain, objectProto);
    Object* dateProto = newObject(ObjectKind::Plain, objectProto);
    Object* global = newObject(ObjectKind::Plain, objectProto);
    setProtos(objectProto, functionProto, arrayProto, stringProto, numberProto, booleanProto,
              clipProto, dateProto, global);

    // Installs a native method on a given object.
    auto method = [&](Object* o, const char* name, NativeFunction f) { setMethod(o, name, f); };
    // Makes the constructor function with its prototype and binds it under its name as a hidden
    // member of the global object.
    auto ctor = [&](const char* name, NativeFunction f, Object* proto) {
        Object* fn = newFunction(f, proto);
        setHidden(global, QString::fromLatin1(name), fn);
        return fn;
    };
    // registerClass is hung on the Object constructor itself, not on its prototype.
    method(ctor("Object", objectCtor, objectProto), "registerClass", objectRegisterClass);
    method(objectProto, "toString", objectToString);
    method(objectProto, "valueOf", objectValueOf);
    method(objectProto, "hasOwnProperty", objectHasOwn);
    method(objectProto, "addProperty", objectAddProperty);
    method(objectProto, "watch", noop);
    method(functionProto, "call", functionCall);
    method(functionProto, "apply", functionApply);
    ctor("Function", noop, functionProto);

    ctor("Array", arrayCtor, arrayProto);
    method(arrayProto, "push", arrayPush);
    method(arrayProto, "pop", arrayPop);
    method(arrayProto, "shift", arrayShift);
    method(arrayProto, "unshift", arrayUnshift);
    method(arrayProto, "splice", arraySplice);
    method(arrayProto, "slice", arraySlice);
    method(arrayProto, "join", arrayJoin);
    method(arrayProto, "toString", arrayToString);
    method(arrayProto, "concat", arrayConcat);
    method(arrayProto, "reverse", arrayReverse);
    method(arrayProto, "sort", arraySort);

    Object* string = ctor("String", stringCtor, stringProto);
    method(string, "fromCharCode", stringFromCharCode);
    method(stringProto, "toString", stringToString);
    // valueOf and toString share a function, both returning the primitive text.
    method(stringProto, "valueOf", stringToString);
    method(stringProto, "charAt", stringCharAt);
    method(stringProto, "charCodeAt", stringCharCodeAt);
    method(stringProto, "indexOf", stringIndexOf);
    method(stringProto, "lastIndexOf", stringLastIndexOf);
    method(stringProto, "substr", stringSubstr);
    method(stringProto, "substring", stringSubstring);
    method(stringProto, "slice", stringSlice);
    method(stringProto, "split", stringSplit);
    method(stringProto, "toUpperCase", stringUpper);
    method(stringProto, "toLowerCase", stringLower);
    method(stringProto, "concat", stringConcat);

    Object* number = ctor("Number", numberCtor, numberProto);
    method(numberProto, "toString", numberToText);
    method(numberProto, "valueOf", numberValueOf);
    setHidden(number, QStringLiteral("MAX_VALUE"), std::numeric_limits<double>::max());
    setHidden(number, QStringLiteral("MIN_VALUE"), std::numeric_limits<double>::denorm_min());
    setHidden(number, QStringLiteral("NaN"), std::nan(""));
    setHidden(number, QStringLiteral("POSITIVE_INFINITY"), INFINITY);
    setHidden(number, QStringLiteral("NEGATIVE_INFINITY"), -INFINITY);
    ctor("Boolean", booleanCtor, booleanProto);
    method(booleanProto, "toString", booleanToString);
    // Boolean reuses the Number valueOf, which returns any wrapper's primitive.
    method(booleanProto, "valueOf", numberValueOf);

    Object* math = newObject(ObjectKind::Plain, objectProto);
    setHidden(global, QStringLiteral("Math"), math);
    method(math, "abs", math_abs);
    method(math, "acos", math_acos);
    method(math, "asin", math_asin);
    method(math, "atan", math_atan);
    method(math, "atan2", math_atan2);
    method(math, "ceil", math_ceil);
    method(math, "cos", math_cos);
    method(math, "exp", math_exp);
    method(math, "floor", math_floor);
    method(math, "log", math_log);
    method(math, "max", math_max);
    method(math, "min", math_min);
    method(math, "pow", math_pow);
    method(math, "random", math_random);
    method(math, "round", math_round);
    method(math, "sin", math_sin);
    method(math, "sqrt", math_sqrt);
    method(math, "tan", math_tan);
    setHidden(math, QStringLiteral("PI"), std::numbers::pi);
    setHidden(math, QStringLiteral("E"), std::numbers::e);
    setHidden(math, QStringLiteral("LN2"), std::numbers::ln2);
    setHidden(math, QStringLiteral("LN10"), std::numbers::ln10);
    setHidden(math, QStringLiteral("LOG2E"), std::numbers::log2e);
    setHidden(math, QStringLiteral("LOG10E"), std::numbers::log10e);
    setHidden(math, QStringLiteral("SQRT2"), std::numbers::sqrt2);
    setHidden(math, QStringLiteral("SQRT1_2"), std::numbers::sqrt2 / 2);

    ctor("Date", dateCtor, dateProto);
    method(dateProto, "getTime", dateGetTime);
    // valueOf gives the millisecond time, so dates compare and subtract as numbers.
    method(dateProto, "valueOf", dateGetTime);
    method(dateProto, "getFullYear", dateFullYear);
    method(dateProto, "getMonth", dateMonth);
    method(dateProto, "getDate", dateDate);
    method(dateProto, "getDay", dateDay);
    method(dateProto, "getHours", dateHours);
    method(dateProto, "getMinutes", dateMinutes);
    method(dateProto, "getSeconds", dateSeconds);
    method(dateProto, "getMilliseconds", dateMs);

    method(global, "parseInt", globalParseInt);
    method(global, "parseFloat", globalParseFloat);
    method(global, "isNaN", globalIsNaN);
    method(global, "isFinite", globalIsFinite);
    method(global, "getTimer", globalGetTimer);
    method(global, "trace", globalTrace);
    method(global, "setInterval", globalSetInterval);
    method(global, "setTimeout", globalSetTimeout);
    method(global, "clearInterval", globalClearInterval);
    // clearTimeout and clearInterval share one function, since both kinds of timer are cleared
    // through clearInterval.
    method(global, "clearTimeout", globalClearInterval);
    method(global, "ASSetPropFlags", noop);
    setHidden(global, QStringLiteral("NaN"), std::nan(""));
    setHidden(global, QStringLiteral("Infinity"), INFINITY);

    ctor("MovieClip", noop, clipProto);
    method(clipProto, "play", clipPlay);
    method(clipProto, "stop", clipStop);
    method(clipProto, "gotoAndPlay", clipGotoAndPlay);
    method(clipProto, "gotoAndStop", clipGotoAndStop);
    method(clipProto, "nextFrame", clipNextFrame);
    method(clipProto, "prevFrame", clipPrevFrame);
    method(clipProto, "duplicateMovieClip", clipDuplicate);
    method(clipProto, "attachMovie", clipAttach);
    method(clipProto, "removeMovieClip", clipRemove);
    method(clipProto, "getBytesLoaded", clipBytes);
    method(clipProto, "getBytesTotal", clipBytes);
    method(clipProto, "getDepth", clipGetDepth);
    method(clipProto, "startDrag", noop);
    method(clipProto, "stopDrag", noop);

    Object* key = newObject(ObjectKind::Plain, objectProto);
    setHidden(global, QStringLiteral("Key"), key);
    method(key, "isDown", keyIsDownFn);
    method(key, "getCode", keyGetCode);
    const std::pair<const char*, int> keys[] = {
        {"BACKSPACE", 8}, {"TAB", 9},   {"ENTER", 13},  {"SHIFT", 16},   {"CONTROL", 17},
        {"ESCAPE", 27},   {"SPACE", 32}, {"PGUP", 33},  {"PGDN", 34},    {"END", 35},
        {"HOME", 36},     {"LEFT", 37},  {"UP", 38},    {"RIGHT", 39},   {"DOWN", 40},
        {"INSERT", 45},   {"DELETEKEY", 46}};
    // Each key code is a hidden constant on Key.
    for (const auto& [name, code] : keys)
        setHidden(key, QString::fromLatin1(name), code);
    Object* mouse = newObject(ObjectKind::Plain, objectProto);
    setHidden(global, QStringLiteral("Mouse"), mouse);
    method(mouse, "show", noop);
    method(mouse, "hide", noop);
    Object* soundProto = newObject(ObjectKind::Plain, objectProto);
    ctor("Sound", soundCtor, soundProto);
    method(soundProto, "attachSound", soundAttach);
    method(soundProto, "start", soundStart);
    method(soundProto, "stop", soundStop);
    method(soundProto, "setVolume", soundSetVolume);
    method(soundProto, "setPan", soundSetPan);
    method(soundProto, "getVolume", soundGetVolume);
    // The other install functions run after the core objects exist, and the bitmap classes are
    // installed last.
    installDrawing(*this);
    installTextFields();

    installDisplayBuiltins(*this);
    installScrollRect(*this);
    installStage(*this);
    installLoading(*this);
    installColor(*this);
    installFocus(*this);

    installBitmapBuiltins(*this);
}

void Machine::getUrl(const QString& url, const QString& target, Object* targetClip) {
    // The quit command is matched without regard to case, sets the quit flag and stops the root
    // clip instead of loading anything.
    if (url.compare(QLatin1String("FSCommand:quit"), Qt::CaseInsensitive) == 0) {
        m_quit = true;
        if (m_root)
            m_root->stop();
        return;
    }
    // A level target loads into that level; levelOf gives a negative result for anything else.
    if (const int level = levelOf(target); level >= 0) {
        requestLoad(LoadRequest{url, nullptr, level, nullptr});
        return;
    }
    // Otherwise a target object that wraps a clip receives the load; with neither, the request is
    // only logged.
    if (targetClip && targetClip->clip) {
        requestLoad(LoadRequest{url, targetClip, -1, nullptr});
        return;
    }
    log(QStringLiteral("a request for another address was ignored"));
}

MovieClip* Machine::duplicateClip(MovieClip* source, const QString& name, double depth) {
    MovieClip* parent = source ? source->parent() : nullptr;
    DisplayObject* from = source ? source->self() : nullptr;
    if (!parent || !from || !std::isfinite(depth))
        return nullptr;
    // Script depths are offset by kScriptedDepths and clamped to 1..65535 before being narrowed to
    // 16 bits.
    const double d = std::clamp(depth + kScriptedDepths, 1.0, 65535.0);
    // The copy starts from the source's placement, including its transform, and gets only a new
    // name.
    DisplayObject like = *from;
    like.name = name.toUtf8();
    // A clip a script made empty is copied as another empty clip.
    const bool empty = &source->timeline() == &MovieClip::emptyTimeline();
    DisplayObject* placed = empty ? parent->placeEmptyClip(std::uint16_t(d), like)
                                  : parent->placeScripted(from->characterId, std::uint16_t(d), like);
    if (!placed || !placed->clip)
        return nullptr;
    // The copy draws what the source drew, and goes on with its pen and fill.
    if (const Drawing* drawing = source->drawing())
        placed->clip->editDrawing() = *drawing;
    // Clip event handlers are copied from the source object, and those whose events include bit
    // 0x1 are queued to run on the copy at once.
    if (Object* src = clipObject(source); Object* copy = clipObject(placed->clip.get())) {
        copy->clipEvents = src->clipEvents;
        for (const ClipEventHandler& h : copy->clipEvents)
            if (h.events & 0x1)
                m_queue.push_back(Queued{copy, 0, h.code, {}, false});
    }
    return placed->clip.get();
}

MovieClip* Machine::attachClip(MovieClip* parent, const QString& linkage, const QString& name,
                               double depth, Object* init) {
    const std::uint16_t id = m_movie->exported(linkage);
    const Character* symbol = id ? m_movie->character(id) : nullptr;
    // The linkage must name an exported sprite, and the depth must be finite; otherwise nothing is
    // attached and the result is null.
    if (!parent || !symbol || !std::holds_alternative<Sprite>(*symbol) || !std::isfinite(depth))
        return nullptr;
    DisplayObject like;
    like.name = name.toUtf8();
    const double d = std::clamp(depth + kScriptedDepths, 1.0, 65535.0);
    DisplayObject* placed = parent->placeScripted(id, std::uint16_t(d), like);
    if (!placed || !placed->clip)
        return nullptr;
    MovieClip* clip = placed->clip.get();
    Object* o = clipObject(clip);
    // applyClass looks up the class registered for this id, if any, and the constructor returned
    // is called below.
    Object* ctor = applyClass(*clip, id);
    // Members of the init object are copied onto the clip object before the constructor runs, so
    // the constructor can read them.
    if (o && init)
        for (const QString& key : memberNames(init))
            set(o, key, get(init, key));
    // The class makes the clip at once; its load event comes after.
    if (o && ctor)
        call(ctor, o, {});
    return clip;
}

bool Machine::registerClass(const QString& linkage, const Value& constructor) {
    const std::uint16_t id = m_movie->exported(linkage);
    // An unknown linkage name is refused with false.
    if (!id)
        return false;
    // A function registers the class for that symbol, replacing any earlier one; any other value
    // removes the registration, and both cases return true.
    if (Object* f = constructor.object(); f && f->isFunction())
        m_classes[id] = f;
    else
        m_classes.erase(id);
    return true;
}

void Machine::removeClip(MovieClip* clip) {
    // Only what scripts placed can be removed by a script.
    if (!clip || !clip->parent() || clip->depth() < kScriptedDepths)
        return;
    // The clip is removed by its depth in the parent.
    clip->parent()->removeAt(clip->depth());
}

} // namespace kavimo::swf::avm1
