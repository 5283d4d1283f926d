/*
 * Reads and writes the XML form of external calls. parseExternalCall walks an invoke element with
 * QXmlStreamReader and collects the children of each arguments element through readValue.
 * externalValueXml, with formatExternalNumber, writes one QVariant back as a single value element.
 * An unknown value element, an unreadable number or any XML error makes the whole request nullopt.
 */
#include "platform/ExternalCall.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <cmath>

namespace kavimo {

namespace {

// Reads one value element; the reader stands on its start element.
std::optional<QVariant> readValue(QXmlStreamReader& xml) {
    const auto tag = xml.name();
    // readElementText leaves the reader on the end element, which the caller's next
    // readNextStartElement needs.
    if (tag == QLatin1String("string"))
        return QVariant(xml.readElementText());
    if (tag == QLatin1String("number")) {
        bool ok = false;
        const double value = xml.readElementText().trimmed().toDouble(&ok);
        // Infinite and NaN texts are refused, so every number argument is finite.
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        return QVariant(value);
    }
    QVariant value;
    if (tag == QLatin1String("true"))
        value = true;
    else if (tag == QLatin1String("false"))
        value = false;
    else if (tag == QLatin1String("null"))
        value = QVariant::fromValue(nullptr);
    else if (tag != QLatin1String("undefined"))
        return std::nullopt;
    // Empty value elements still have an end element to pass before the next sibling can be read.
    xml.skipCurrentElement();
    if (xml.hasError())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ExternalCall> parseExternalCall(const QString& request) {
    QXmlStreamReader xml(request);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("invoke"))
        return std::nullopt;
    ExternalCall call;
    call.name = xml.attributes().value(QLatin1String("name")).toString();
    if (call.name.isEmpty())
        return std::nullopt;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("arguments")) {
            // Elements other than arguments are skipped along with their contents; several
            // arguments elements all append to one list.
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            auto value = readValue(xml);
            if (!value)
                return std::nullopt;
            call.arguments.append(*value);
        }
    }
    // Anything after the call other than blanks makes the request unreadable.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError())
        return std::nullopt;
    return call;
}

QString formatExternalNumber(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Both 0 and -0 compare equal to zero, so -0 is written as "0".
    if (value == 0)
        return QStringLiteral("0"); // no "-0"
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString externalValueXml(const QVariant& value) {
    if (!value.isValid())
        return QStringLiteral("<undefined/>");
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return QStringLiteral("<null/>");
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("<true/>") : QStringLiteral("<false/>");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("<number>") + formatExternalNumber(value.toDouble()) +
               QStringLiteral("</number>");
    default:
        // Any other type is written through toString with HTML escaping, so markup characters in
        // text cannot break the reply.
        return QStringLiteral("<string>") + value.toString().toHtmlEscaped() +
               QStringLiteral("</string>");
    }
}

} // namespace kavimo
