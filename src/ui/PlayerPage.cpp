#include "ui/PlayerPage.h"

#include "ui/WebPane.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavimo {
namespace {

constexpr int kLeftColumnWidth = 211;
constexpr int kTransportHeight = 50;
constexpr int kTrackStripHeight = 17;
constexpr int kTrackLeft = 12, kTrackTop = 6, kTrackHeight = 6;
constexpr int kThumbTop = 4, kThumbWidth = 6, kThumbHeight = 9;

QFrame* panel(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    return frame;
}

// Glyphs 8 (play) and 9 (pause) of the play button's image list.
QIcon glyph(const QWidget* w, int index) {
    return w->style()->standardIcon(index == 9 ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay);
}

} // namespace

PlayerPage::PlayerPage(QWidget* movieWidget, MovieControl& movie, QWidget* parent)
    : QWidget(parent), ShockwaveFlash1(movieWidget), m_movie(movie) {
    setObjectName(QStringLiteral("tsPlay"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    pnlLeft = panel(this, "pnlLeft");
    pnlLeft->setFixedWidth(kLeftColumnWidth);
    row->addWidget(pnlLeft);

    auto* right = new QWidget(this);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(right, 1);

    // The player control and the audio page share one place; the one in
    // front is the one seen.
    pnlplayMain = panel(right, "pnlplayMain");
    pnlplayMain->setStyleSheet(QStringLiteral("#pnlplayMain{background:black;}"));
    auto* stack = new QGridLayout(pnlplayMain);
    stack->setContentsMargins(0, 0, 0, 0);
    ShockwaveFlash1->setParent(pnlplayMain);
    ShockwaveFlash1->setObjectName(QStringLiteral("ShockwaveFlash1"));
    wbMp3 = new WebPane(pnlplayMain);
    wbMp3->setObjectName(QStringLiteral("wbMp3"));
    wbMp3->hide();
    stack->addWidget(wbMp3, 0, 0);
    stack->addWidget(ShockwaveFlash1, 0, 0);
    column->addWidget(pnlplayMain, 1);

    pnlPlayFlv = panel(right, "pnlPlayFlv");
    pnlPlayFlv->setFixedHeight(kTransportHeight);
    pnlPlayFlv->setStyleSheet(QStringLiteral("#pnlPlayFlv{background:#dbeefa;}"));
    pnlPlayFlv->hide(); // until the first programme starts
    column->addWidget(pnlPlayFlv);

    pnlPlayTrackBar = panel(pnlPlayFlv, "pnlPlayTrackBar");
    pnlLoadAll = panel(pnlPlayTrackBar, "pnlLoadAll");
    pnlLoadAll->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlLoadAll->setLineWidth(1);
    pnlLoadAll->setAutoFillBackground(true);
    pnlLoadAll->setStyleSheet(QStringLiteral("#pnlLoadAll{background:white;border:1px inset gray;}"));
    pnlLoadPercent = panel(pnlLoadAll, "pnlLoadPercent");
    pnlLoadPercent->setStyleSheet(QStringLiteral("#pnlLoadPercent{background:#87ceeb;}"));
    pnlPlayPos = panel(pnlPlayTrackBar, "pnlPlayPos");
    pnlPlayPos->setCursor(Qt::PointingHandCursor);
    pnlPlayPos->setStyleSheet(QStringLiteral("#pnlPlayPos{background:#2f6fb0;border-radius:2px;}"));

    btnPlay = new QToolButton(pnlPlayFlv);
    btnPlay->setObjectName(QStringLiteral("btnPlay"));
    btnPlay->setToolTip(QStringLiteral("播放/暂停"));
    btnPlay->setIcon(glyph(this, 8));
    btnPlay->setIconSize(QSize(22, 22));
    btnPlay->setAutoRaise(true);
    connect(btnPlay, &QToolButton::clicked, this, &PlayerPage::playButtonClicked);
    lblStatus = new QLabel(QStringLiteral("正在缓冲,请稍等"), pnlPlayFlv);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblTime = new QLabel(QStringLiteral("00:00/00:00"), pnlPlayFlv);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    pnlExitFullScreen = panel(this, "pnlExitFullScreen");
    pnlExitFullScreen->setFixedSize(30, 24);
    btnExitFullScreen = new QToolButton(pnlExitFullScreen);
    btnExitFullScreen->setObjectName(QStringLiteral("btnExitFullScreen"));
    btnExitFullScreen->setToolTip(QStringLiteral("退出全屏"));
    btnExitFullScreen->setGeometry(0, 0, 30, 24);
    pnlExitFullScreen->hide();

    TimerPlayList = new QTimer(this);
    TimerPlayList->setObjectName(QStringLiteral("TimerPlayList"));
    TimerPlayList->setInterval(1000);
    connect(TimerPlayList, &QTimer::timeout, this, &PlayerPage::playListTick);
}

PlayerPage::~PlayerPage() = default;

void PlayerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutTrack();
}

// The strip spans the bar; the track stretches with it (anchored left and
// right), the buttons sit under it.
void PlayerPage::layoutTrack() {
    const int width = pnlPlayFlv->width();
    pnlPlayTrackBar->setGeometry(0, 0, width, kTrackStripHeight);
    const int trackWidth = std::max(kThumbWidth + 1, width - 2 * kTrackLeft);
    pnlLoadAll->setGeometry(kTrackLeft, kTrackTop, trackWidth, kTrackHeight);
    pnlLoadPercent->setGeometry(1, 1, pnlLoadPercent->width(), kTrackHeight - 2);
    pnlPlayPos->setGeometry(std::clamp(pnlPlayPos->x(), kTrackLeft, kTrackLeft + trackWidth - kThumbWidth),
                            kThumbTop, kThumbWidth, kThumbHeight);
    const int buttonsTop = kTrackStripHeight;
    btnPlay->setGeometry(10, buttonsTop + 2, 30, 28);
    lblStatus->setGeometry(48, buttonsTop + 2, 200, 28);
    lblTime->setGeometry(width - 150, buttonsTop + 2, 138, 28);
}

void PlayerPage::setPlayTimerEnabled(bool enabled) {
    if (enabled)
        TimerPlayList->start();
    else
        TimerPlayList->stop();
}

void PlayerPage::applyPlayState(int state, const PlayStateLook& look) {
    if (state == 4 && !pnlPlayFlv->isVisible()) {
        pnlPlayFlv->show();
        layoutTrack();
    }
    btnPlay->setEnabled(look.enabled);
    btnPlay->setToolTip(look.hint);
    btnPlay->setProperty("tag", look.tag);
    btnPlay->setIcon(QIcon());
    btnPlay->setIcon(glyph(this, look.glyph));
    lblStatus->setText(look.caption);
}

void PlayerPage::resetSeekBar() {
    pnlLoadPercent->resize(0, pnlLoadPercent->height());
    pnlPlayPos->move(pnlLoadAll->x(), pnlPlayPos->y());
    lblTime->setText(QStringLiteral("00:00/00:00"));
}

bool PlayerPage::exitFullScreenPanelVisible() const { return pnlExitFullScreen->isVisible(); }

void PlayerPage::exitFullScreen() {
    m_isFullScreen = false;
    pnlExitFullScreen->hide();
    pnlPlayFlv->show();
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
