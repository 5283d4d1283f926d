/*
 * Builds the player page: a fixed left column beside a column holding the player control and the
 * audio web pane in one grid cell above the transport bar, plus a hidden exit-full-screen panel
 * and a one-second play-list timer. The play logic drives it through the PlayerSurface methods,
 * which show or raise one of the shared-cell widgets, toggle the timer and pass bar state to
 * TransportBar. Full-screen questions and exits go to the FullScreenSwitch once
 * setFullScreenSwitch has given one.
 */
#include "ui/PlayerPage.h"

#include "platform/gui/FlashControl.h"
#include "playback/FullScreenSwitch.h"
#include "platform/gui/DesignedName.h"
#include "ui/TransportBar.h"
#include "ui/WebPane.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavimo {
namespace {

constexpr int kLeftColumnWidth = 211;

QFrame* panel(QWidget* parent, const char* name, const QString& readable) {
    return named(new QFrame(parent), name, readable);
}

} // namespace

PlayerPage::PlayerPage(QWidget* movieWidget, MovieControl& movie, QWidget* parent)
    : QWidget(parent), ShockwaveFlash1(movieWidget), m_movie(movie) {
    named(this, "tsPlay", QStringLiteral("演播厅"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    pnlLeft = panel(this, "pnlLeft", QStringLiteral("节目目录"));
    pnlLeft->setFixedWidth(kLeftColumnWidth);
    row->addWidget(pnlLeft);

    auto* right = new QWidget(this);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(right, 1);

    // The player control and the audio page share one place; the one in
    // front is the one seen.
    pnlplayMain = panel(right, "pnlplayMain", QStringLiteral("播放区"));
    pnlplayMain->setStyleSheet(QStringLiteral("#pnlplayMain{background:black;}"));
    auto* stack = new QGridLayout(pnlplayMain);
    stack->setContentsMargins(0, 0, 0, 0);
    // The player widget comes from outside and is reparented here, so from now on it lives inside
    // pnlplayMain.
    ShockwaveFlash1->setParent(pnlplayMain);
    named(ShockwaveFlash1, "ShockwaveFlash1", QStringLiteral("播放器"));
    wbMp3 = named(new WebPane(pnlplayMain), "wbMp3", QStringLiteral("音频页面"));
    wbMp3->hide();
    // Both widgets go into cell (0, 0); which one is seen is decided by hiding, showing and
    // raising them, not by the layout.
    stack->addWidget(wbMp3, 0, 0);
    stack->addWidget(ShockwaveFlash1, 0, 0);
    column->addWidget(pnlplayMain, 1);

    m_bar = new TransportBar(this, right);
    m_bar->hide(); // until the first programme starts
    column->addWidget(m_bar);
    // The bar's public parts are copied into the page's designer-named fields so callers reach
    // them by those names.
    pnlPlayFlv = m_bar;
    pnlPlayTrackBar = m_bar->pnlPlayTrackBar;
    pnlLoadAll = m_bar->pnlLoadAll;
    pnlLoadPercent = m_bar->pnlLoadPercent;
    pnlPlayPos = m_bar->pnlPlayPos;
    btnPlay = m_bar->btnPlay;
    lblStatus = m_bar->lblStatus;
    lblTime = m_bar->lblTime;
    // The bar's play click is re-emitted as the page's own playButtonClicked.
    connect(m_bar, &TransportBar::playClicked, this, &PlayerPage::playButtonClicked);

    pnlExitFullScreen = panel(this, "pnlExitFullScreen", QStringLiteral("退出全屏"));
    // Panel and button are both 30 x 24; the panel stays hidden until something shows it.
    pnlExitFullScreen->setFixedSize(30, 24);
    btnExitFullScreen =
        named(new QToolButton(pnlExitFullScreen), "btnExitFullScreen", QStringLiteral("退出全屏"));
    btnExitFullScreen->setToolTip(QStringLiteral("退出全屏"));
    btnExitFullScreen->setIcon(QIcon(QStringLiteral(":/art/btnExitFullScreen.png")));
    btnExitFullScreen->setGeometry(0, 0, 30, 24);
    pnlExitFullScreen->hide();

    TimerPlayList = new QTimer(this);
    TimerPlayList->setObjectName(QStringLiteral("TimerPlayList"));
    // Stopped until setPlayTimerEnabled(true); each second it emits playListTick.
    TimerPlayList->setInterval(1000);
    connect(TimerPlayList, &QTimer::timeout, this, &PlayerPage::playListTick);
}

PlayerPage::~PlayerPage() = default;

void PlayerPage::setPlayTimerEnabled(bool enabled) {
    if (enabled)
        TimerPlayList->start();
    else
        TimerPlayList->stop();
}

void PlayerPage::applyPlayState(int state, const PlayStateLook& look) {
    // State 4 shows the bar if it is hidden; any other state only restyles the bar.
    if (state == 4 && !m_bar->isVisible())
        m_bar->show();
    m_bar->applyPlayState(look);
}

void PlayerPage::resetSeekBar() { m_bar->resetSeekBar(); }

bool PlayerPage::exitFullScreenPanelVisible() const { return pnlExitFullScreen->isVisible(); }

void PlayerPage::exitFullScreen() {
    // With a switch, leaving goes through its exit-button logic; without one, only the panel is
    // hidden and the bar shown.
    if (m_fullScreen) {
        m_fullScreen->btnExitFullScreenClick();
        return;
    }
    pnlExitFullScreen->hide();
    m_bar->show();
}

// False until a switch has been set.
bool PlayerPage::isFullScreen() const { return m_fullScreen && m_fullScreen->isFullScreen(); }

void PlayerPage::restoreMovieControl() {
    ShockwaveFlash1->setParent(pnlplayMain);
    // The cast relies on pnlplayMain still having the grid layout made in the constructor;
    // re-adding puts the control back in cell (0, 0).
    static_cast<QGridLayout*>(pnlplayMain->layout())->addWidget(ShockwaveFlash1, 0, 0);
    ShockwaveFlash1->show();
    ShockwaveFlash1->raise();
    pnlExitFullScreen->setParent(this);
    pnlExitFullScreen->hide();
}

QWidget* PlayerPage::videoStage() const {
    // A FlashControl hands out its inner stage; any other widget is its own stage.
    if (auto* control = qobject_cast<FlashControl*>(ShockwaveFlash1))
        return control->stage();
    return ShockwaveFlash1;
}

void PlayerPage::raiseExitFullScreenPanel() { pnlExitFullScreen->raise(); }

void PlayerPage::showMovieControl() {
    ShockwaveFlash1->show();
    ShockwaveFlash1->raise();
    // The web pane draws through its own surface, which shows through
    // widgets stacked above it; out of sight it must be hidden.
    wbMp3->hide();
}

void PlayerPage::showAudioPane() {
    wbMp3->show();
    wbMp3->raise();
}

NavigationTarget& PlayerPage::audioPane() { return *wbMp3; }

} // namespace kavimo
