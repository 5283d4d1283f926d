#pragma once

#include "catalog/ContentItem.h"

#include <QLatin1String>
#include <QString>
#include <cstdint>

namespace kavimo {

class DeliveryEngine;

// The key under which ids are enciphered, both in content addresses and in
// programme links of the site's pages.
inline constexpr QLatin1String contentKey{"QRX#2718&DATA?KEY"};

// ".swf", ".mp3", ".txt", ".flv", ".rar", ".zip" for types 1, 2, 3, 4, 10,
// 11; empty text for any other value and for text that is not an integer.
QString ExtensionForType(const QString& type);

// The id as a signed 32-bit decimal integer (optional sign, digits only).
// Throws ConversionError for anything else.
std::int32_t parseItemId(const QString& id);

// Content files lie in folders of 128 ids: 1..128 in 1, 129..256 in 2; 0 in 0.
std::int32_t contentFolder(std::int32_t id);

// base + folder + "/" + enciphered canonical id + extension of type.
QString contentAddress(const QString& downloadBaseUrl, std::int32_t id, const QString& type);

// The stream number of a play address: the digits between its first "P2P/"
// and its last four characters. Throws ConversionError when there are none
// or when they do not fit an unsigned 32-bit number.
std::uint32_t streamIdFromPlayAddress(const QString& playAddress);

// Builds item's content address and asks the engine for a play address.
// In order: "%20" in the name becomes a blank; an id that is not a 32-bit
// integer throws ConversionError (only the name has changed);
// sourceAddress is stored; when the engine declines, streamId and
// playAddress keep their values; a play address without a stream number
// throws ConversionError before either is stored.
void ResolveContentAddress(ContentItem& item, const QString& downloadBaseUrl,
                           DeliveryEngine& engine);

} // namespace kavimo
