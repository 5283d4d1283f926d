#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace kavimo {

// The application-wide event filter ApplicationEvents1: the right button
// never reaches a web pane (so no page opens its own context menu), and the
// select-all, find and new-window shortcuts (Ctrl+A, Ctrl+F, Ctrl+N) are
// swallowed everywhere, inside pages too. Every other key, Ctrl+C among
// them, passes.
class ApplicationEvents : public QObject {
    Q_OBJECT
  public:
    explicit ApplicationEvents(QObject* parent = nullptr);
    ~ApplicationEvents() override;

    // Installs the filter on the application (once).
    void install();
    // A pane whose descendants, the page's own render widget among them, get
    // no right button; its context menu is switched off too. A pane may be
    // deleted before the filter (the news popup's is).
    void addWebPane(QWidget* pane);

    // True when the event is to be swallowed.
    bool ApplicationEvents1Message(QObject* target, QEvent* event) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool insideWebPane(QObject* target) const;

    std::vector<QPointer<QWidget>> m_panes;
    bool m_installed = false;
};

} // namespace kavimo
