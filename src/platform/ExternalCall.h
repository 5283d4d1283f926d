#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace kavimo {

// One external call: <invoke name="NAME" returntype="xml"><arguments>...
// </arguments></invoke>. Arguments are QString (<string>), double
// (<number>), bool (<true/>, <false/>), a null QVariant (<null/>) or an
// invalid QVariant (<undefined/>).
struct ExternalCall {
    QString name;
    QVariantList arguments;
};

// nullopt when request is not a well-formed call of those value types.
std::optional<ExternalCall> parseExternalCall(const QString& request);

// The reply form of a value; an invalid QVariant gives <undefined/>.
QString externalValueXml(const QVariant& value);

// A number as the replies write it: the shortest text that reads back as
// the same double ("12.5", "3", "0.04").
QString formatExternalNumber(double value);

} // namespace kavimo
