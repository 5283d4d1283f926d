#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;

namespace kavimo {

class ApplicationEvents;
class SystemMsgSchedule;
class WebPane;

// How long the news popup's steps take; tests shorten them.
struct SystemMsgTimings {
    int closeAfterMs = 3600000; // on screen this long after the slide
    int slideStepMs = 1;        // one pixel up per step
};

// The news popup: a small window without border, above the others, that
// loads the site's news page out of sight and slides up into the lower right
// corner once the page is there. It closes itself after an hour or by its
// close picture, and is deleted when closed.
class TfrmSystemMsg : public QWidget {
    Q_OBJECT
  public:
    // A window of its own that goes with its owner (hidden with it when the
    // owner is minimised, deleted with it).
    explicit TfrmSystemMsg(QWidget* owner, SystemMsgTimings timings = {});
    ~TfrmSystemMsg() override;

    // Stands the window just below the screen, shows it there and loads the
    // page, bypassing the cache; the slide waits for the page.
    void loadPage(const QString& address);

    // 1 once the slide has run for the page being shown, 0 before.
    int tag() const { return m_tag; }
    bool sliding() const { return m_slide.isActive(); }

    WebPane* wbSystemMsg = nullptr;
    QLabel* pnlClose = nullptr;
    QLabel* Image1 = nullptr;
    QTimer* Timer1 = nullptr;

  signals:
    // The slide has ended with the window in the corner.
    void slidIn();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void wbSystemMsgDocumentComplete(bool ok);
    void slideStep();
    void Image1Click();
    void Timer1Timer();

    QString m_address;
    int m_tag = 0;
    int m_stepsLeft = 0;
    QTimer m_slide;
};

// The main window's minute timer that brings the news popup, and the one
// popup there is at a time.
class SystemMsgTimer : public QObject {
    Q_OBJECT
  public:
    struct Setup {
        QString pageUrl;
        std::function<bool()> isFullScreen;
        // Whether the sibling program's main window is up; by default only
        // this program's own windows are looked at.
        std::function<bool()> siblingWindowExists;
        // The blocking probe of the page; IsUrlReachable by default.
        std::function<bool(const QString&)> isReachable;
        // Keeps the right button from each popup's page.
        ApplicationEvents* events = nullptr;
        SystemMsgTimings timings;
    };

    // The popups belong to owner, the main window, and go with it.
    SystemMsgTimer(QWidget& owner, Setup setup);
    ~SystemMsgTimer() override;

    // Starts the minute count.
    void start();
    // One minute passed.
    void TimerSystemMsgTimer();

    TfrmSystemMsg* frmSystemMsg() const { return m_popup; }
    int systemMsgMinutes() const;

    QTimer* TimerSystemMsg = nullptr;

  signals:
    // A popup was made (before it loads its page).
    void popupCreated(TfrmSystemMsg* popup);

  private:
    void showPopup();

    QWidget& m_owner;
    Setup m_setup;
    std::unique_ptr<SystemMsgSchedule> m_schedule;
    QPointer<TfrmSystemMsg> m_popup;
};

// The window-level search for the sibling program's main window: a top-level
// window of this program of class "TfrmMain" titled exactly "卡维莫".
bool ownSiblingWindowExists();

} // namespace kavimo
