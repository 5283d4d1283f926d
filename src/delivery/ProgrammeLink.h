#pragma once

#include "catalog/ContentItem.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace kavimo {

// A site page starts a programme through a link whose address holds the
// marker "TJID_" (any letter case) followed by the fields
// enciphered-id _ name _ type _ parent-id, names with blanks written "%20".

// Splits the text after the marker. Fields are separated by "_" and by runs
// of blanks and control characters; separators at the start and around a
// "_" are one separator. Two "_" with only blanks between them give an empty
// field, as does a "_" that ends the text. A field that starts with a double
// quote runs to the closing quote ("" inside stands for one quote; without a
// closing quote it takes the rest), so it may hold "_" and blanks.
QStringList splitLinkFields(QStringView text);

// The text of a link address as the page wrote it: a browser hands the
// address over percent-encoded, so every escape is decoded (as UTF-8) except
// "%20", which names keep until their content address is made.
QString linkAddressText(QByteArrayView encoded);

// The text after the first marker; nothing when the address holds none.
std::optional<QString> programmeLinkFields(const QString& address);

// The item a programme link names: id deciphered under contentKey, name,
// type and parent id as they stand, everything else empty. Null when the
// address is no programme link, has fewer than four fields, or its id does
// not decipher (an empty id would match any catalog entry without one).
ContentItemPtr parseProgrammeLink(const QString& address);

} // namespace kavimo
