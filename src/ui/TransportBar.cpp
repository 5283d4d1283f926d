/*
 * Builds the playback control bar and turns mouse input on it into signals, while its owner drives
 * what the bar shows through setters. A strip across the top holds the track (pnlLoadAll), the
 * loaded part inside it and the thumb on top. layoutBar sizes these to the bar's width on every
 * resize and clamps the loaded part and the thumb back into the track. The event filter reports
 * thumb presses, drags and releases, and presses on the loaded part, with x in the pressed
 * widget's own coordinates. Hovering the sound picture opens a volume panel, and mouse movement
 * over the bar or the strip closes it.
 */
#include "ui/TransportBar.h"

#include "app/SharedRoutines.h"
#include "playback/PlayTime.h"
#include "platform/gui/DesignedName.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace kavimo {
namespace {

// The bar is 50 high: the 17-pixel strip, then 28-pixel buttons from top 19.
constexpr int kTransportHeight = 50;
constexpr int kTrackStripHeight = 17;
constexpr int kTrackLeft = 12, kTrackTop = 6, kTrackHeight = 6;
// The 9-high thumb (4 to 13) overhangs the 6-high track (6 to 12) by two pixels above and one
// below; the track starts 12 pixels in from each end.
constexpr int kThumbTop = 4, kThumbWidth = 6, kThumbHeight = 9;
// The 71-high volume panel is taller than the 50-high bar; showVolumePanel places it above the
// sound button.
constexpr int kVolumeWidth = 30, kVolumeHeight = 71;
constexpr int kButton = 28;

QFrame* panel(QWidget* parent, const char* name) {
    return named(new QFrame(parent), name, QString::fromLatin1(name));
}

// Our picture, or a standard one until the pictures are built in.
QIcon art(const char* name, const QWidget* w, QStyle::StandardPixmap fallback) {
    // A resource that is not there gives an icon with no sizes, and then the style's standard icon
    // is used instead.
    QIcon icon(QStringLiteral(":/art/%1.png").arg(QLatin1String(name)));
    if (icon.availableSizes().isEmpty())
        return w->style()->standardIcon(fallback);
    return icon;
}

QToolButton* button(QWidget* parent, const char* name, const QString& hint) {
    auto* b = named(new QToolButton(parent), name, hint);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setIconSize(QSize(22, 22));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Index-aligned with kModeNames. Index i is the caption, the menu item's name, the emitted mode,
// the playmode picture and the checked item.
const char* const kModeCaptions[] = {"循环播放", "顺序播放", "单曲循环", "随机播放"};
const char* const kModeNames[] = {"N13", "N14", "N15", "N16"};

} // namespace

TransportBar::TransportBar(QWidget* overlayParent, QWidget* parent)
    : QFrame(parent), m_overlayParent(overlayParent) {
    named(this, "pnlPlayFlv", QStringLiteral("播放控制栏"));
    setFixedHeight(kTransportHeight);
    setStyleSheet(QStringLiteral("#pnlPlayFlv{background:#dbeefa;}"));
    setMouseTracking(true);

    pnlPlayTrackBar = named(new QFrame(this), "pnlPlayTrackBar", QStringLiteral("进度条"));
    pnlPlayTrackBar->setMouseTracking(true);
    pnlLoadAll = panel(pnlPlayTrackBar, "pnlLoadAll");
    pnlLoadAll->setAccessibleName(QStringLiteral("播放进度"));
    pnlLoadAll->setMouseTracking(true);
    pnlLoadAll->setStyleSheet(
        QStringLiteral("#pnlLoadAll{background:white;border:1px inset gray;}"));
    pnlLoadPercent = named(new QFrame(pnlLoadAll), "pnlLoadPercent", QStringLiteral("已下载"));
    pnlLoadPercent->setStyleSheet(QStringLiteral("#pnlLoadPercent{background:#87ceeb;}"));
    // Starts empty; setLoadedWidth grows it inside the track's one-pixel border.
    pnlLoadPercent->setGeometry(1, 1, 0, kTrackHeight - 2);
    pnlPlayPos = named(new QFrame(pnlPlayTrackBar), "pnlPlayPos", QStringLiteral("播放位置"));
    pnlPlayPos->setCursor(Qt::PointingHandCursor);
    pnlPlayPos->setStyleSheet(
        QStringLiteral("#pnlPlayPos{background:#2f6fb0;border-radius:2px;}"));
    pnlPlayPos->setGeometry(kTrackLeft, kThumbTop, kThumbWidth, kThumbHeight);
    // The event filter turns mouse input on these four into thumb, loaded-part and volume-panel
    // actions.
    for (QWidget* w : {pnlPlayTrackBar, pnlLoadAll, pnlLoadPercent, pnlPlayPos})
        w->installEventFilter(this);

    btnPre = button(this, "btnPre", QStringLiteral("上一首"));
    btnPre->setIcon(art("btnPre", this, QStyle::SP_MediaSkipBackward));
    btnPlay = button(this, "btnPlay", QStringLiteral("播放/暂停"));
    btnPlay->setIcon(art("il2_8", this, QStyle::SP_MediaPlay));
    // The play button keeps a state number in its tag property, 0 until applyPlayState sets one;
    // playButtonTag reads it back.
    btnPlay->setProperty("tag", 0);
    btnNext = button(this, "btnNext", QStringLiteral("下一首"));
    btnNext->setIcon(art("btnNext", this, QStyle::SP_MediaSkipForward));
    lblStatus = named(new QLabel(QStringLiteral("正在缓冲,请稍等"), this), "lblStatus",
                      QStringLiteral("正在缓冲,请稍等"));
    lblTime = named(new QLabel(QStringLiteral("00:00/00:00"), this), "lblTime",
                    QStringLiteral("00:00/00:00"));
    lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Shown by the edition and channel that lack practice.
    lblHint = named(new QLabel(this), "lblHint", QString());
    lblHint->hide();

    sbtnPlayMode = button(this, "sbtnPlayMode", QStringLiteral("选择节目播放方式"));
    pMenuPlayMode = named(new QMenu(this), "pMenuPlayMode", QStringLiteral("播放方式"));
    // Each item emits its own index when chosen; the pointers let the loop store the items into
    // N13 to N16 in order.
    QAction** items[] = {&N13, &N14, &N15, &N16};
    for (int i = 0; i < 4; ++i) {
        QAction* a = pMenuPlayMode->addAction(QString::fromUtf8(kModeCaptions[i]));
        a->setObjectName(QString::fromLatin1(kModeNames[i]));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { emit playModeChosen(i); });
        *items[i] = a;
    }
    N13->setToolTip(QStringLiteral("循环播放当前列表"));
    N14->setToolTip(QStringLiteral("按顺序播放当前列表"));
    N15->setToolTip(QStringLiteral("循环播放当前节目"));
    // A left click and a right click both pop the menu up at the mouse.
    sbtnPlayMode->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sbtnPlayMode, &QToolButton::clicked, this,
            [this] { pMenuPlayMode->popup(QCursor::pos()); });
    connect(sbtnPlayMode, &QWidget::customContextMenuRequested, this,
            [this] { pMenuPlayMode->popup(QCursor::pos()); });

    btnSound = button(this, "btnSound", QStringLiteral("控制音量"));
    btnSound->setIcon(art("il2_14", this, QStyle::SP_MediaVolume));
    imgSound = named(new QLabel(this), "imgSound", QStringLiteral("控制音量"));
    imgSound->setToolTip(QStringLiteral("控制音量"));
    imgSound->setPixmap(QPixmap(QStringLiteral(":/art/il2_14.png")));
    imgSound->setMouseTracking(true);
    // layoutBar gives the sound picture btnSound's geometry, and because it is made later it lies
    // above the button. Hovering the picture opens the volume panel, and pressing it emits
    // soundClicked.
    imgSound->installEventFilter(this);
    sbtnFullScreen = button(this, "sbtnFullScreen", QStringLiteral("全屏播放"));
    sbtnFullScreen->setIcon(art("sbtnFullScreen", this, QStyle::SP_TitleBarMaxButton));

    // With an overlay parent the panel can reach above the bar; without one it is a child of the
    // bar and is clipped to it.
    pnlVolume = named(new QFrame(m_overlayParent ? m_overlayParent : this), "pnlVolume",
                      QStringLiteral("音量"));
    pnlVolume->setFixedSize(kVolumeWidth, kVolumeHeight);
    pnlVolume->hide();
    imgVolume = named(new QLabel(pnlVolume), "imgVolume", QStringLiteral("音量"));
    imgVolume->setGeometry(0, 0, kVolumeWidth, kVolumeHeight);
    imgVolume->setPixmap(QPixmap(QStringLiteral(":/art/imgVolume.png")));
    imgVolume->setStyleSheet(QStringLiteral("#imgVolume{background:#dbeefa;}"));
    TrackBar2 = named(new QSlider(Qt::Vertical, pnlVolume), "TrackBar2",
                      QStringLiteral("调节音量"));
    TrackBar2->setToolTip(QStringLiteral("调节音量"));
    // Values run from 0 to 255, and each change is passed on as volumeSliderMoved.
    TrackBar2->setRange(0, 255);
    TrackBar2->setTickPosition(QSlider::NoTicks);
    // Position 0 at the top: the top is full volume.
    TrackBar2->setInvertedAppearance(true);
    TrackBar2->setInvertedControls(true);
    TrackBar2->setGeometry(5, 6, 20, kVolumeHeight - 12);

    connect(btnPlay, &QToolButton::clicked, this, &TransportBar::playClicked);
    connect(btnPre, &QToolButton::clicked, this, &TransportBar::previousClicked);
    connect(btnNext, &QToolButton::clicked, this, &TransportBar::nextClicked);
    connect(sbtnFullScreen, &QToolButton::clicked, this, &TransportBar::fullScreenClicked);
    connect(btnSound, &QToolButton::clicked, this, &TransportBar::soundClicked);
    connect(TrackBar2, &QSlider::valueChanged, this, &TransportBar::volumeSliderMoved);
    layoutBar();
}

TransportBar::~TransportBar() = default;

void TransportBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutBar();
}

// The strip spans the bar and the track stretches with it; the buttons sit
// under it, the time and the sound on the right.
void TransportBar::layoutBar() {
    const int w = width();
    pnlPlayTrackBar->setGeometry(0, 0, w, kTrackStripHeight);
    // The track is the bar's width less 12 on each side, but at least 7 wide so the thumb's clamp
    // range is never empty. At width 600 the track is 576, the thumb's left is kept in 12 to 582
    // and the loaded part is at most 574.
    const int trackWidth = std::max(kThumbWidth + 1, w - 2 * kTrackLeft);
    pnlLoadAll->setGeometry(kTrackLeft, kTrackTop, trackWidth, kTrackHeight);
    pnlLoadPercent->setGeometry(1, 1, std::min(pnlLoadPercent->width(), trackWidth - 2),
                                kTrackHeight - 2);
    pnlPlayPos->setGeometry(
        std::clamp(pnlPlayPos->x(), kTrackLeft, kTrackLeft + trackWidth - kThumbWidth), kThumbTop,
        kThumbWidth, kThumbHeight);
    const int top = kTrackStripHeight + 2;
    btnPre->setGeometry(10, top, kButton + 2, kButton);
    btnPlay->setGeometry(42, top, kButton + 2, kButton);
    btnNext->setGeometry(74, top, kButton + 2, kButton);
    lblStatus->setGeometry(112, top, 170, kButton);
    // Right of the status: the buttons take the bar's left end.
    lblHint->setGeometry(290, top, 160, kButton);
    // The right-hand controls are placed from the right edge, 32 apart, so they follow the bar's
    // width; lblTime ends at w - 110, just left of sbtnPlayMode at w - 104.
    sbtnFullScreen->setGeometry(w - 40, top, kButton + 2, kButton);
    btnSound->setGeometry(w - 72, top, kButton + 2, kButton);
    imgSound->setGeometry(btnSound->geometry());
    sbtnPlayMode->setGeometry(w - 104, top, kButton + 2, kButton);
    lblTime->setGeometry(w - 220, top, 110, kButton);
}

void TransportBar::applyPlayState(const PlayStateLook& look) {
    btnPlay->setEnabled(look.enabled);
    btnPlay->setToolTip(look.hint);
    btnPlay->setAccessibleName(look.hint);
    btnPlay->setProperty("tag", look.tag);
    // Glyph 9 picks the pause picture, and any other number picks the play picture. The caption is
    // set only when it differs.
    btnPlay->setIcon(QIcon());
    btnPlay->setIcon(look.glyph == 9 ? art("il2_9", this, QStyle::SP_MediaPause)
                                     : art("il2_8", this, QStyle::SP_MediaPlay));
    if (lblStatus->text() != look.caption) {
        lblStatus->setText(look.caption);
        lblStatus->setAccessibleName(look.caption);
    }
}

void TransportBar::showHint(const QString& hint) {
    lblHint->setText(hint);
    lblHint->setAccessibleName(hint);
    lblHint->setVisible(!hint.isEmpty());
}

void TransportBar::resetSeekBar() {
    pnlLoadPercent->resize(0, pnlLoadPercent->height());
    pnlPlayPos->move(pnlLoadAll->x(), pnlPlayPos->y());
    lblTime->setText(QStringLiteral("00:00/00:00"));
    lblTime->setAccessibleName(lblTime->text());
}

QRect TransportBar::trackRect() const { return pnlLoadAll->geometry(); }
QRect TransportBar::thumbRect() const { return pnlPlayPos->geometry(); }
// Moves the thumb only horizontally and does no clamping; layoutBar clamps it on the next resize.
void TransportBar::moveThumb(int left) { pnlPlayPos->move(left, pnlPlayPos->y()); }
int TransportBar::loadedWidth() const { return pnlLoadPercent->width(); }

void TransportBar::setLoadedWidth(int width) {
    // Inside the track's 1-pixel bevel.
    pnlLoadPercent->resize(std::clamp(width, 0, std::max(0, pnlLoadAll->width() - 2)),
                           pnlLoadPercent->height());
}

void TransportBar::showTime(std::int32_t position, std::int32_t total) {
    const QString text = FormatPlayTime(position) + QLatin1Char('/') + FormatPlayTime(total);
    // Repeated calls with the same values leave the label and its accessible name untouched.
    if (text == lblTime->text())
        return;
    lblTime->setText(text);
    lblTime->setAccessibleName(text);
}

int TransportBar::playButtonTag() const { return btnPlay->property("tag").toInt(); }

int TransportBar::volumeSliderPosition() const { return TrackBar2->value(); }
void TransportBar::setVolumeSliderEnabled(bool enabled) { TrackBar2->setEnabled(enabled); }
// The remembered level is kept in the volume slider's tag property; before any setRememberedLevel
// it reads as 0.
int TransportBar::rememberedLevel() const { return TrackBar2->property("tag").toInt(); }
void TransportBar::setRememberedLevel(int level) { TrackBar2->setProperty("tag", level); }

void TransportBar::setSoundGlyph(int glyph) {
    // Only glyph 15 shows the muted pictures; any other number shows sound on, on both the button
    // and the picture over it.
    const bool on = glyph != 15;
    btnSound->setIcon(on ? art("il2_14", this, QStyle::SP_MediaVolume)
                         : art("il2_15", this, QStyle::SP_MediaVolumeMuted));
    imgSound->setPixmap(QPixmap(on ? QStringLiteral(":/art/il2_14.png")
                                   : QStringLiteral(":/art/il2_15.png")));
}

void TransportBar::setPlayModeGlyph(int index) {
    sbtnPlayMode->setIcon(QIcon());
    // An index outside 0 to 3 leaves the button with no icon and gives it the generic caption as
    // its accessible name.
    if (index >= 0 && index <= 3)
        sbtnPlayMode->setIcon(QIcon(QStringLiteral(":/art/playmode%1.png").arg(index)));
    // The button reads as the mode it shows.
    sbtnPlayMode->setAccessibleName(index >= 0 && index <= 3
                                        ? QString::fromUtf8(kModeCaptions[index])
                                        : QStringLiteral("选择节目播放方式"));
}

void TransportBar::checkPlayModeItem(int index) {
    const QList<QAction*> items{N13, N14, N15, N16};
    // Checks only the item at index and unchecks the rest; an index outside 0 to 3 unchecks all
    // four.
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == index);
}

void TransportBar::showVolumePanel() {
    if (pnlVolume->isVisible())
        return;
    // An open panel stays where it is. Otherwise btnSound's top left is mapped through global
    // coordinates into the panel's parent, whichever widget that is. The panel is centred on the
    // button with its bottom at the button's top: with the 30-wide button and the 30-wide panel,
    // the x offset is 0 and the panel starts 71 above the button.
    const QPoint origin = pnlVolume->parentWidget()->mapFromGlobal(btnSound->mapToGlobal(QPoint()));
    pnlVolume->move(origin.x() + (btnSound->width() - kVolumeWidth) / 2,
                    origin.y() - kVolumeHeight);
    pnlVolume->show();
    pnlVolume->raise();
}

void TransportBar::hideVolumePanel() {
    if (pnlVolume->isVisible())
        pnlVolume->hide();
}

// The bar tracks the mouse, so moving over any part of it not covered by a child closes the volume
// panel.
void TransportBar::mouseMoveEvent(QMouseEvent* event) {
    hideVolumePanel();
    QFrame::mouseMoveEvent(event);
}

bool TransportBar::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // A double click counts as a press, so a quick second click still emits the press signal.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    // x is in the watched widget's own coordinates, not the bar's or the track's.
    auto x = [event] { return int(static_cast<QMouseEvent*>(event)->position().x()); };
    if (watched == pnlPlayPos) {
        if (press)
            emit thumbPressed(x());
        else if (type == QEvent::MouseMove)
            emit thumbMoved(x());
        else if (type == QEvent::MouseButtonRelease)
            emit thumbReleased();
        // The thumb keeps the presses, moves and releases it reports; every other event goes on to
        // the base filter.
        return press || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    }
    // Only a press on the loaded part is reported here; presses on the rest of the track fall
    // through.
    if (watched == pnlLoadPercent && press) {
        emit loadedPartPressed(x());
        return true;
    }
    if (watched == imgSound) {
        if (type == QEvent::MouseMove) {
            showVolumePanel();
            return true;
        }
        if (type == QEvent::MouseButtonPress) {
            emit soundClicked();
            return true;
        }
    }
    // Moving over the strip or the track closes the volume panel, and the event still goes on.
    if ((watched == pnlPlayTrackBar || watched == pnlLoadAll) && type == QEvent::MouseMove)
        hideVolumePanel();
    return QFrame::eventFilter(watched, event);
}

} // namespace kavimo
