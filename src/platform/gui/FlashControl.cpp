/*
 * Runs the player control: one stage widget shows either the video player movie or an SWF
 * animation. setMovie chooses between them by comparing the movie's path with flvplayer.swf in the
 * program folder. The video movie object lives as long as the control and is only closed and
 * restarted, while an animation object is made for each movie and dropped on close. Property
 * getters switch on m_kind to answer from whichever is active. Full screen moves the stage into
 * its own top-level window and back.
 */
#include "platform/gui/FlashControl.h"

#include "platform/ExternalCall.h"
#include "platform/PlayerParameters.h"
#include "platform/media/MpvLibrary.h"
#include "platform/gui/FlashStage.h"
#include "platform/gui/FlvPlayerMovie.h"
#include "platform/gui/SwfAnimationMovie.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QUrl>

namespace kavimo {

namespace {
const QString kPlayerMovieFile = QStringLiteral("flvplayer.swf");
} // namespace

// m_video is built from *m_stage, so it relies on m_stage being declared, and therefore
// constructed, before it.
FlashControl::FlashControl(QWidget* parent)
    : QWidget(parent), m_programFolder(QCoreApplication::applicationDirPath() + QLatin1Char('/')),
      m_stage(std::make_unique<FlashStage>(this)),
      m_network(std::make_unique<QNetworkAccessManager>()),
      m_video(std::make_unique<FlvPlayerMovie>(*m_stage)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_stage->setGeometry(rect());
    connect(m_stage.get(), &FlashStage::doubleClicked, this, &FlashControl::enterMovieFullScreen);
    connect(m_stage.get(), &FlashStage::escapePressed, this, &FlashControl::leaveMovieFullScreen);
    connect(m_video.get(), &FlvPlayerMovie::frameDrawn, this, &FlashControl::videoFrameDrawn);
    applyBackground();
}

FlashControl::~FlashControl() {
    // The movies go before the stage they use.
    m_stage->setAnimation(nullptr);
    m_animation.reset();
    m_video.reset();
}

bool FlashControl::isPlayerAvailable() {
    return m_video->preparePlayer();
}

bool FlashControl::isPlayerInstalled() const {
    return mpvLibraryFound();
}

void FlashControl::setProgramFolder(const QString& folder) {
    m_programFolder = folder;
}

QWidget* FlashControl::stage() const {
    return m_stage.get();
}

bool FlashControl::isPlayerMovie(const QString& movie, QString* query) const {
    const qsizetype mark = movie.indexOf(QLatin1Char('?'));
    // Example: "flvplayer.swf?file=a.flv" gives the path "flvplayer.swf" and the query
    // "file=a.flv".
    QString path = mark < 0 ? movie : movie.left(mark);
    if (query)
        *query = mark < 0 ? QString() : movie.mid(mark + 1);
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = QUrl(path).toLocalFile();
    // A path containing "://" is never the local player movie. Both paths are made absolute
    // against the program folder and cleaned before comparing, so "sub/../flvplayer.swf" also
    // matches.
    if (path.isEmpty() || path.contains(QLatin1String("://")))
        return false;
    const QDir folder(m_programFolder);
    return QDir::cleanPath(folder.absoluteFilePath(path)) ==
           QDir::cleanPath(folder.absoluteFilePath(kPlayerMovieFile));
}

void FlashControl::closeMovie() {
    m_video->close();
    m_stage->setAnimation(nullptr);
    m_animation.reset();
    m_kind = MovieKind::None;
    m_stage->setVideoShown(false);
}

void FlashControl::setMovie(const QString& movie) {
    // Closing first also happens when the text is the same, which is how setting the same movie
    // again reloads it.
    closeMovie();
    m_movie = movie;
    QString query;
    if (isPlayerMovie(movie, &query)) {
        m_kind = MovieKind::VideoPlayer;
        auto parameters = parsePlayerParameters(m_flashVars);
        // The query's parameters win: the blank movie clears whatever video
        // FlashVars still names.
        const auto fromQuery = parsePlayerParameters(query);
        // QMap::insert replaces an existing key, so a query value overrides the FlashVars value
        // with the same lowercase name.
        for (auto it = fromQuery.begin(); it != fromQuery.end(); ++it)
            parameters.insert(it.key(), it.value());
        m_video->start(parameters, m_programFolder);
    } else if (!movie.isEmpty()) {
        m_kind = MovieKind::Animation;
        m_animation = std::make_unique<SwfAnimationMovie>(movie, m_programFolder, *m_network, m_loop);
        m_animation->setStageColor(m_backgroundColor);
        m_stage->setScaleMode(m_scaleMode);
        m_stage->setAnimation(m_animation.get());
        // Each load step re-applies the background, so the movie's own colour is used as soon as
        // backgroundColor() returns one. The connection goes away with the animation when it is
        // reset.
        connect(m_animation.get(), &SwfAnimationMovie::loadProgress, this, [this] {
            applyBackground();
            emit readyStateChanged(ReadyState());
        });
    }
    applyBackground();
}

void FlashControl::setLoop(bool loop) {
    m_loop = loop;
    if (m_animation)
        m_animation->setLoop(loop);
}

void FlashControl::setScaleMode(int mode) {
    m_scaleMode = mode;
    m_stage->setScaleMode(mode);
}

void FlashControl::setBackgroundColor(int color) {
    m_backgroundColor = color;
    if (m_animation)
        m_animation->setStageColor(color);
    applyBackground();
}

void FlashControl::applyBackground() {
    QColor color = Qt::white;
    // An explicit colour keeps only its low 24 bits. A negative value falls back to the movie's
    // colour, then to white. Example: 0x12ff0000 draws as pure red.
    if (m_backgroundColor >= 0)
        color = QColor::fromRgb(QRgb(m_backgroundColor) & 0xffffff);
    else if (m_animation && m_animation->backgroundColor())
        color = QColor::fromRgb(QRgb(*m_animation->backgroundColor()));
    m_stage->setBackground(color);
}

int FlashControl::ReadyState() const {
    switch (m_kind) {
    // The video player always reports fully loaded (4) and a single frame, whatever it plays.
    case MovieKind::VideoPlayer:
        return 4;
    case MovieKind::Animation:
        return m_animation->readyState();
    case MovieKind::None:
        break;
    }
    return 0;
}

int FlashControl::TotalFrames() const {
    switch (m_kind) {
    case MovieKind::VideoPlayer:
        return 1;
    case MovieKind::Animation:
        return m_animation->totalFrames();
    case MovieKind::None:
        break;
    }
    return 0;
}

int FlashControl::CurrentFrame() {
    return m_kind == MovieKind::Animation ? m_animation->currentFrame() : 0;
}

int FlashControl::FrameNum() {
    const int total = TotalFrames();
    // Example: an animation on its first frame gives CurrentFrame 0 and FrameNum 1. With no movie,
    // TotalFrames is 0 and so FrameNum is 0.
    return total == 0 ? 0 : CurrentFrame() + 1;
}

bool FlashControl::IsPlaying() {
    switch (m_kind) {
    case MovieKind::VideoPlayer:
        // Only play state 1 counts as playing.
        return m_video->playState() == 1;
    case MovieKind::Animation:
        return m_animation->isPlaying();
    case MovieKind::None:
        break;
    }
    return false;
}

void FlashControl::GotoFrame(int frame) {
    // Frame commands reach only an animation; with the video player or no movie they do nothing.
    if (m_animation)
        m_animation->gotoFrame(frame);
}

void FlashControl::Play() {
    if (m_animation)
        m_animation->play();
}

void FlashControl::Stop() {
    if (m_animation)
        m_animation->stop();
}

QString FlashControl::CallFunction(const QString& request) {
    if (m_kind != MovieKind::VideoPlayer)
        throw FlashCallError("the movie has no external functions");
    const auto call = parseExternalCall(request);
    if (!call)
        throw FlashCallError("the request cannot be read");
    return m_video->answer(*call);
}

void FlashControl::enterMovieFullScreen() {
    // Only the video player goes full screen, and a repeated request while full screen is ignored.
    if (m_fullScreen || m_kind != MovieKind::VideoPlayer)
        return;
    m_fullScreen = true;
    // Reparenting with Qt::Window makes the stage a top-level window, leaving the control empty
    // until leaveMovieFullScreen takes the stage back.
    m_stage->setParent(nullptr, Qt::Window);
    m_stage->setWindowTitle(window()->windowTitle());
    // The whole screen also where no window manager acts on the request.
    if (QScreen* screen = this->screen())
        m_stage->setGeometry(screen->geometry());
    m_stage->showFullScreen();
    m_stage->activateWindow();
    m_stage->setFocus(Qt::OtherFocusReason);
    emit movieFullScreenChanged(true);
}

void FlashControl::leaveMovieFullScreen() {
    if (!m_fullScreen)
        return;
    m_fullScreen = false;
    m_stage->setParent(this, Qt::Widget);
    // The stage still has the screen's geometry, so it is fitted to the control again.
    m_stage->setGeometry(rect());
    m_stage->show();
    emit movieFullScreenChanged(false);
}

void FlashControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // While full screen the stage's size belongs to its own window, so resizing the control must
    // not change it.
    if (!m_fullScreen)
        m_stage->setGeometry(rect());
}

} // namespace kavimo
