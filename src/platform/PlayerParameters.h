#pragma once

#include <QMap>
#include <QString>

namespace kavimo {

// The player movie's start parameters: "file=SOURCE&overstretch=true&...".
// Values are taken as they stand, without URL decoding, because the source
// is put in unescaped; for the same reason an "&" only separates where a
// parameter name the player knows follows it, so a path holding "&" stays whole.
QMap<QString, QString> parsePlayerParameters(const QString& text);

} // namespace kavimo
