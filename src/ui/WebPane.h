#pragma once

#include "platform/net/Navigation.h"

#include <QWebEngineView>

namespace kavimo {

// A browser pane for the site's pages and the local offline pages.
class WebPane : public QWebEngineView, public NavigationTarget {
    Q_OBJECT
public:
    explicit WebPane(QWidget* parent = nullptr);

    // Opens an address, or a local file given by its path.
    void navigate(const QString& address) override;
};

} // namespace kavimo
