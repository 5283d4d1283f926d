#pragma once

#include "platform/net/Navigation.h"

#include <QWebEngineView>

namespace kavimo {

// A browser pane for the site's pages and the local offline pages. Pages are
// always fetched from the server, never from a cache. Before a navigation
// (also one that asks for a new window) beforeNavigate lets the owner cancel
// it; documentComplete tells when the pane's own document has loaded.
class WebPane : public QWebEngineView, public NavigationTarget {
    Q_OBJECT
  public:
    // The browser's ready states.
    enum ReadyState { Uninitialized = 0, Loading = 1, Loaded = 2, Interactive = 3, Complete = 4 };

    explicit WebPane(QWidget* parent = nullptr);
    ~WebPane() override;

    // Opens an address, or a local file given by its path.
    void navigate(const QString& address) override;

    // The address of the document shown (after any redirection).
    QString LocationURL() const { return url().toString(); }
    ReadyState readyState() const { return m_readyState; }
    int progress() const { return m_progress; }
    // False when the last document did not load (no answer, an HTTP error
    // status): the pane then shows an error page.
    bool loadSucceeded() const { return m_loadSucceeded; }

  signals:
    // Set *cancel to keep the pane as it is. Connect directly: the answer is
    // read as soon as the signal returns.
    void beforeNavigate(const QUrl& url, bool* cancel);
    void documentComplete(const QUrl& url);
    void progressChanged(int percent);

  private:
    class Page;
    bool askBeforeNavigate(const QUrl& url);

    ReadyState m_readyState = Uninitialized;
    int m_progress = 0;
    bool m_loadSucceeded = false;
};

// On the pane's document: the body scrolls as needed, and its border is the
// default one or none. Errors (no document yet, a page that refuses) are
// swallowed.
void WB_Set3DBorderStyle(WebPane& pane, bool defaultBorder);

} // namespace kavimo
