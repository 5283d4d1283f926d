#include "ui/TfrmSystemMsg.h"

#include "app/SystemMsgSchedule.h"
#include "platform/net/Navigation.h"
#include "ui/ApplicationEvents.h"
#include "platform/gui/DesignedName.h"
#include "platform/gui/TopLevelWindow.h"
#include "ui/WebPane.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWebEngineHttpRequest>
#include <exception>

namespace kavimo {
namespace {

constexpr int kWidth = 350;
constexpr int kHeight = 300;
constexpr QSize kCloseSize(41, 15);

// The close picture: "关闭" and a cross on the site's blue.
QPixmap closePicture() {
    QPixmap picture(kCloseSize);
    picture.fill(QColor(0x1b, 0x4f, 0x7a));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    p.drawText(QRect(2, 0, 26, kCloseSize.height()), Qt::AlignCenter, QStringLiteral("关闭"));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawLine(QPointF(30.5, 4.5), QPointF(36.5, 10.5));
    p.drawLine(QPointF(36.5, 4.5), QPointF(30.5, 10.5));
    return picture;
}

SystemMsgPlacement placement(QSize popup) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return placeSystemMsg(QRect(0, 0, 0, 0), QRect(0, 0, 0, 0), popup);
    return placeSystemMsg(screen->geometry(), screen->availableGeometry(), popup);
}

} // namespace

TfrmSystemMsg::TfrmSystemMsg(QWidget* owner, SystemMsgTimings timings)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    named(this, "frmSystemMsg", QStringLiteral("最新消息"));
    setWindowTitle(QStringLiteral("最新消息"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Shown out of sight while the page loads: it must not take the focus
    // from whatever the user is typing into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);

    // The window's size is fixed; the page fills it.
    wbSystemMsg = named(new WebPane(this), "wbSystemMsg", QStringLiteral("最新消息"));
    wbSystemMsg->setGeometry(rect());
    connect(wbSystemMsg, &QWebEngineView::loadFinished, this,
            &TfrmSystemMsg::wbSystemMsgDocumentComplete);

    pnlClose = named(new QLabel(QStringLiteral("X"), this), "pnlClose", QStringLiteral("X"));
    pnlClose->setAlignment(Qt::AlignCenter);
    pnlClose->setGeometry(QRect(QPoint(kWidth - kCloseSize.width(), 0), kCloseSize));
    Image1 = named(new QLabel(pnlClose), "Image1", QStringLiteral("关闭"));
    Image1->setGeometry(QRect(QPoint(0, 0), kCloseSize));
    Image1->setPixmap(closePicture());
    Image1->setToolTip(QStringLiteral("关闭"));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);
    pnlClose->raise();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(timings.closeAfterMs);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TfrmSystemMsg::Timer1Timer);
    m_slide.setInterval(timings.slideStepMs);
    connect(&m_slide, &QTimer::timeout, this, &TfrmSystemMsg::slideStep);
}

TfrmSystemMsg::~TfrmSystemMsg() = default;

void TfrmSystemMsg::loadPage(const QString& address) {
    const SystemMsgPlacement p = placement(size());
    m_slide.stop();
    Timer1->stop();
    move(p.left, p.hiddenTop);
    show();
    m_tag = 0;
    m_address = address;
    // Fresh news every time: neither an old copy nor a new one kept.
    QWebEngineHttpRequest request(QUrl::fromUserInput(address));
    request.setHeader("Cache-Control", "no-cache, no-store");
    request.setHeader("Pragma", "no-cache");
    wbSystemMsg->load(request);
}

// Only the main document counts (the view reports nothing else), only a
// page that loaded, and only at the configured address: a redirect or an
// error page stays out of sight.
void TfrmSystemMsg::wbSystemMsgDocumentComplete(bool ok) {
    if (!ok || !isNewsPageAddress(wbSystemMsg->url().toString(), m_address))
        return;
    if (m_tag == 1)
        return;
    m_tag = 1;
    const SystemMsgPlacement p = placement(size());
    move(p.left, p.slideStartTop);
    m_stepsLeft = p.slideSteps;
    // Stepped by a timer, so the window keeps answering while it moves.
    m_slide.start();
}

void TfrmSystemMsg::slideStep() {
    move(x(), y() - 1);
    if (--m_stepsLeft > 0)
        return;
    m_slide.stop();
    Timer1->start();
    emit slidIn();
}

bool TfrmSystemMsg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            Image1->rect().contains(mouse->position().toPoint())) {
            Image1Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmSystemMsg::Image1Click() {
    close();
}

void TfrmSystemMsg::Timer1Timer() {
    close();
}

// The sibling program's window, found the way "更多资源" finds it.
bool siblingWindowExists() {
    return topLevelWindowExists(QStringLiteral("TfrmMain"), QStringLiteral("卡维莫"));
}

SystemMsgTimer::SystemMsgTimer(QWidget& owner, Setup setup)
    : QObject(&owner), m_owner(owner), m_setup(std::move(setup)) {
    if (!m_setup.siblingWindowExists)
        m_setup.siblingWindowExists = siblingWindowExists;
    if (!m_setup.isReachable)
        m_setup.isReachable = IsUrlReachable;
    m_schedule = std::make_unique<SystemMsgSchedule>(SystemMsgSchedule::Checks{
        [this] { return m_setup.siblingWindowExists(); },
        [this] { return m_setup.isReachable(m_setup.pageUrl); },
        [this] { return m_setup.isFullScreen && m_setup.isFullScreen(); },
    });
    TimerSystemMsg = new QTimer(this);
    TimerSystemMsg->setObjectName(QStringLiteral("TimerSystemMsg"));
    TimerSystemMsg->setInterval(SystemMsgSchedule::kTimerIntervalMs);
    connect(TimerSystemMsg, &QTimer::timeout, this, &SystemMsgTimer::TimerSystemMsgTimer);
}

SystemMsgTimer::~SystemMsgTimer() = default;

void SystemMsgTimer::start() {
    TimerSystemMsg->start();
}

int SystemMsgTimer::systemMsgMinutes() const {
    return m_schedule->systemMsgMinutes();
}

void SystemMsgTimer::TimerSystemMsgTimer() {
    if (m_schedule->TimerSystemMsgTimer() != SystemMsgSchedule::Tick::Show)
        return;
    // A popup that cannot be made or placed costs only this trigger.
    try {
        showPopup();
    } catch (const std::exception&) {
    }
}

void SystemMsgTimer::showPopup() {
    if (!m_popup) {
        m_popup = new TfrmSystemMsg(&m_owner, m_setup.timings);
        if (m_setup.events)
            m_setup.events->addWebPane(m_popup->wbSystemMsg);
        emit popupCreated(m_popup);
    }
    m_popup->loadPage(m_setup.pageUrl);
}

} // namespace kavimo
