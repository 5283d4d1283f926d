/*
 * Derives tree image numbers from type codes, so type "3" gives image 5, and the image is 0 when
 * the text is no number or adding 2 would overflow int.
 */
#include "catalog/ItemType.h"

#include "base/Decimal.h"

#include <climits>

namespace kavimo::catalog::ItemType {

int hitImage(std::string_view type) {
    const std::optional<int> value = parseDecimal<int>(type, DecimalSign::Allowed);
    if (!value || *value > INT_MAX - 2)
        return 0;
    return *value + 2;
}

int loadedImage(std::string_view type) { return isFolder(type) ? 0 : hitImage(type); }

} // namespace kavimo::catalog::ItemType
