#pragma once

#include <QString>
#include <cstdint>
#include <memory>

namespace kavimo {

// One catalog entry. Shared by its tree node, search hits and the player's
// current item; it lives while any of them holds it.
struct ContentItem {
    QString id;            // decimal digits
    std::uint32_t streamId = 0; // stream number inside the delivery engine, 0 until resolved
    QString parentId;      // id of the parent entry, empty at the top
    QString name;          // caption
    QString sourceAddress; // remote content address, empty until resolved
    QString type;          // type code, decimal text
    QString playAddress;   // local play address, empty until resolved
};

using ContentItemPtr = std::shared_ptr<ContentItem>;

} // namespace kavimo
