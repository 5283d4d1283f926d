/*
 * Converts between the language's numbers and text, and wraps numbers to 32-bit integers.
 * Formatting and parsing follow the action language's own forms rather than Qt's defaults.
 */
#include "swf/avm1/Value.h"

#include <cmath>

namespace kavimo::swf::avm1 {

QString numberToString(double d) {
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (d == 0)
        return QStringLiteral("0");
    // A whole number below 1e15 in size prints without decimals: 42.0 gives "42".
    if (std::fabs(d) < 1e15 && d == std::trunc(d))
        return QString::number(qint64(d));
    QString s = QString::number(d, 'g', 15);
    // "1e-05" is written "1e-5", as the language prints exponents.
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        QString mantissa = s.left(e);
        const QChar sign = s.at(e + 1);
        QString exponent = s.mid(e + 2);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        s = mantissa + u'e' + sign + exponent;
    }
    return s;
}

double stringToNumber(const QString& text, bool emptyIsZero) {
    const QString s = text.trimmed();
    if (s.isEmpty())
        return emptyIsZero ? 0.0 : std::nan("");
    bool ok = false;
    // Hexadecimal may carry a leading minus, and "-0x10" gives -16. "+0x10" falls through to the
    // decimal check and gives NaN.
    if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1String("-0x"), Qt::CaseInsensitive)) {
        const bool negative = s.startsWith(u'-');
        const qint64 v = s.mid(negative ? 3 : 2).toLongLong(&ok, 16);
        if (!ok)
            return std::nan("");
        return negative ? -double(v) : double(v);
    }
    // Only these exact, case-sensitive spellings name infinity.
    if (s == QLatin1String("Infinity") || s == QLatin1String("+Infinity"))
        return INFINITY;
    if (s == QLatin1String("-Infinity"))
        return -INFINITY;
    // Only plain decimal forms: toDouble also takes "inf" and "nan".
    for (QChar c : s)
        if (!(c.isDigit() || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-'))
            return std::nan("");
    const double d = s.toDouble(&ok);
    return ok ? d : std::nan("");
}

std::int32_t toInt32(double d) {
    if (!std::isfinite(d))
        return 0;
    // Truncates, then wraps modulo 2^32: 4294967297.5 gives 1, and -1 becomes 4294967295, which
    // reads back as -1.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return std::int32_t(std::uint32_t(m));
}

} // namespace kavimo::swf::avm1
