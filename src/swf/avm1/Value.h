#pragma once

#include <cstddef>

#include <QString>
#include <cstdint>
#include <variant>

namespace kavimo::swf::avm1 {

struct Object;

// One value of the action language. Objects live in the machine's heap, which
// owns them; a value only points at one.
class Value {
  public:
    enum class Type { Undefined, Null, Boolean, Number, String, Object };

    Value() = default;
    Value(bool b) : m_v(b) {}
    Value(double d) : m_v(d) {}
    Value(int i) : m_v(double(i)) {}
    Value(QString s) : m_v(std::move(s)) {}
    Value(const char* s) : m_v(QString::fromUtf8(s)) {}
    Value(Object* o) {
        if (o)
            m_v = o;
        else
            m_v = nullptr;
    }
    static Value null() {
        Value v;
        v.m_v = nullptr;
        return v;
    }

    Type type() const { return Type(m_v.index()); }
    bool isUndefined() const { return m_v.index() == 0; }
    bool isNull() const { return m_v.index() == 1; }
    bool isNullish() const { return m_v.index() <= 1; }
    bool isBoolean() const { return m_v.index() == 2; }
    bool isNumber() const { return m_v.index() == 3; }
    bool isString() const { return m_v.index() == 4; }
    bool isObject() const { return m_v.index() == 5; }

    bool boolean() const { return std::get<bool>(m_v); }
    double number() const { return std::get<double>(m_v); }
    const QString& string() const { return std::get<QString>(m_v); }
    Object* object() const { return isObject() ? std::get<Object*>(m_v) : nullptr; }

  private:
    std::variant<std::monostate, std::nullptr_t, bool, double, QString, Object*> m_v;
};

// How a number reads as text: integers plainly, others to 15 significant
// digits, NaN and the infinities by name.
QString numberToString(double d);
// Text read as a number the way the language does: leading and trailing
// blanks allowed, "0x" hexadecimal, decimal with exponent; anything else NaN.
// emptyIsZero: the empty string reads as 0 (movies before version 7).
double stringToNumber(const QString& s, bool emptyIsZero);
// ECMAScript's ToInt32.
std::int32_t toInt32(double d);

// A script's number as a count of at most most: none for NaN and what is
// not above 0, most for what reaches it (a double past an integer's range
// cannot be converted as it stands).
inline std::size_t toCount(double n, std::size_t most) {
    if (!(n > 0))
        return 0;
    return n >= double(most) ? most : std::size_t(n);
}

} // namespace kavimo::swf::avm1
