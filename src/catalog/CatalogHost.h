#pragma once

#include "catalog/ContentItem.h"

#include <QString>

namespace kavimo::catalog {

// What the catalog logic needs from the main window: starting a programme
// and the information message box captioned "提示".
class CatalogHost {
public:
    virtual ~CatalogHost() = default;
    virtual void playItem(const ContentItemPtr& item) = 0;
    virtual void ShowInfoMessage(const QString& text) = 0;
};

} // namespace kavimo::catalog
