/*
 * Plays one video source on the stage through an MpvPlayer that is made the first time a video
 * opens and kept afterwards. start() first resets everything with close(), then reads the
 * parameters, works out the source and calls open() to load it. The player's signals drive the
 * rest: each offered frame is rendered into the stage's buffer, and a failed network load is
 * retried later. m_generation is raised on every open and close, so a retry timer from an earlier
 * load does nothing. answer() turns the host's requests into replies built from duration,
 * position, playState and sendEvent.
 */
#include "platform/gui/FlvPlayerMovie.h"

#include "platform/FlashCallTarget.h"
#include "platform/media/MpvPlayer.h"
#include "platform/gui/FlashStage.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace kavimo {

namespace {

// A failed network source is opened again at most this many times, this many milliseconds apart;
// the count goes back to zero only in close(), so the limit holds for each start.
constexpr int kNetworkRetries = 3;
constexpr int kRetryDelayMs = 2000;

// A missing parameter gives the default; a present one is true only when it equals "true" in any
// case, so "1" or "yes" reads as false.
bool isTrue(const QMap<QString, QString>& parameters, const QString& name, bool otherwise) {
    const auto it = parameters.find(name);
    if (it == parameters.end())
        return otherwise;
    return it->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString numberReply(double value) {
    return externalValueXml(QVariant(value));
}

} // namespace

FlvPlayerMovie::FlvPlayerMovie(FlashStage& stage, QObject* parent)
    : QObject(parent), m_stage(stage) {
    // A resize renders the current frame again at the new size, but only once a frame has been
    // drawn, so an empty stage stays untouched.
    connect(&m_stage, &FlashStage::resized, this, [this] {
        if (m_running && m_hasPicture)
            drawFrame();
    });
    // The fraction of the bar becomes seconds, e.g. 0.25 of a 120 s video seeks to 30 s; with no
    // known length (0, or -1) the click does nothing.
    connect(&m_stage, &FlashStage::barClicked, this, [this](double fraction) {
        if (m_running && duration() > 0)
            seekTo(fraction * duration());
    });
}

FlvPlayerMovie::~FlvPlayerMovie() = default;

bool FlvPlayerMovie::preparePlayer() {
    // Only one attempt is made: after a failed create, every later call returns false at once, and
    // the connections below are made a single time.
    if (m_playerTried)
        return m_player != nullptr;
    m_playerTried = true;
    m_player = MpvPlayer::create(MpvPlayer::Output::Video);
    if (!m_player)
        return false;
    MpvPlayer* player = m_player.get();
    connect(player, &MpvPlayer::frameReady, this, &FlvPlayerMovie::drawFrame);
    connect(player, &MpvPlayer::fileEnded, this, &FlvPlayerMovie::onFileEnded);
    // Each change of the player's state refreshes the bar's digits and progress.
    connect(player, &MpvPlayer::stateChanged, this, [this] {
        if (m_running)
            m_stage.setBarTimes(position(), duration());
    });
    return true;
}

void FlvPlayerMovie::start(const QMap<QString, QString>& parameters, const QString& folder) {
    // close() unloads the previous source and cancels any pending retry before the new parameters
    // are read.
    close();
    m_running = true;
    m_autostart = isTrue(parameters, QStringLiteral("autostart"), true);
    m_overstretch = isTrue(parameters, QStringLiteral("overstretch"), false);
    m_stage.setPlayerBar(isTrue(parameters, QStringLiteral("showplayerbar"), false),
                         isTrue(parameters, QStringLiteral("showdigits"), false));
    m_stage.setVideoShown(true);

    const QString file = parameters.value(QStringLiteral("file")).trimmed();
    const QString scheme = QUrl(file).scheme().toLower();
    // An http or https address goes to the player unchanged; anything else is treated as a file.
    m_network = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (m_network) {
        m_source = file;
    } else if (!file.isEmpty()) {
        // A relative path is resolved against the movie's folder; an absolute one is kept as it
        // is.
        const QString path = scheme == QLatin1String("file") ? QUrl(file).toLocalFile() : file;
        const QFileInfo info(QDir(folder).absoluteFilePath(path));
        // A source that is not there (the blank movie's "0.swf") leaves an empty stage.
        if (info.isFile())
            m_source = info.absoluteFilePath();
    }
    open();
}

void FlvPlayerMovie::open() {
    // Raised even when nothing loads, so a retry timer scheduled before this call finds a
    // different number and stops.
    ++m_generation;
    if (m_source.isEmpty() || !preparePlayer())
        return;
    applyScaling();
    // The second argument loads the video paused, so that it waits for a play event.
    m_player->load(m_source, !m_autostart);
}

void FlvPlayerMovie::close() {
    ++m_generation;
    if (m_player && m_running && !m_source.isEmpty())
        m_player->unload();
    m_running = false;
    m_source.clear();
    m_stopped = false;
    m_hasPicture = false;
    m_retries = 0;
    m_retryPending = false;
    m_stage.setPlayerBar(false, false);
    m_stage.clearPicture();
}

void FlvPlayerMovie::applyScaling() {
    // overstretch=false shows the picture at its own size, centred.
    m_player->setPropertyText("video-unscaled", m_overstretch ? "no" : "yes");
}

void FlvPlayerMovie::drawFrame() {
    // A frame offered before the file has loaded is the last one of the
    // source before (the core reports the load before it offers the first
    // frame of this one). It is taken, not drawn.
    if (!m_running || m_source.isEmpty() || !m_player->isLoaded()) {
        m_player->skipFrame();
        return;
    }
    QSize size = m_stage.renderSize();
    // Frames are drawn even while the stage is not on screen, so playback
    // never waits for a picture nobody sees.
    if (size.isEmpty())
        size = QSize(16, 16);
    VideoFrameBuffer& buffer = m_stage.videoBuffer();
    buffer.resize(size);
    if (buffer.isEmpty() || !m_player->render(buffer.pixels(), buffer.size(), buffer.stride()))
        return;
    m_hasPicture = true;
    m_stage.update();
    emit frameDrawn();
}

void FlvPlayerMovie::onFileEnded(bool failed) {
    // Only a failed network load of a running movie is retried; a normal end, a local failure or a
    // fourth failure is left as it is, and playState then reports 4.
    if (!m_running || !failed || !m_network || m_retries >= kNetworkRetries)
        return;
    // The stream may not be served yet; ask again a little later.
    ++m_retries;
    m_retryPending = true;
    // The timer keeps this number, so an open or close in the meantime cancels the retry.
    const int generation = m_generation;
    QTimer::singleShot(kRetryDelayMs, this, [this, generation] {
        if (generation != m_generation || !m_running)
            return;
        m_retryPending = false;
        open();
    });
}

int FlvPlayerMovie::playState() const {
    if (!m_running || !m_player || m_source.isEmpty())
        return 4;
    if (m_player->hasFailed())
        return m_retryPending ? 3 : 4;
    if (m_stopped || m_player->isEndReached())
        return 0;
    if (!m_player->isLoaded())
        return 3;
    if (m_player->isPaused())
        return 2;
    return m_player->isBuffering() ? 3 : 1;
}

double FlvPlayerMovie::duration() const {
    return m_running && m_player && !m_source.isEmpty() ? m_player->duration() : 0.0;
}

double FlvPlayerMovie::position() const {
    return m_running && m_player && !m_source.isEmpty() ? m_player->position() : 0.0;
}

QString FlvPlayerMovie::answer(const ExternalCall& call) {
    if (call.name == QLatin1String("getDuration"))
        return numberReply(duration());
    if (call.name == QLatin1String("getPosition"))
        return numberReply(position());
    if (call.name == QLatin1String("getPlayState"))
        return numberReply(playState());
    if (call.name == QLatin1String("sendEvent")) {
        sendEvent(call.arguments);
        // sendEvent has no result, so the reply is an empty value.
        return externalValueXml(QVariant());
    }
    throw FlashCallError("the movie has no function " + call.name.toStdString());
}

void FlvPlayerMovie::sendEvent(const QVariantList& arguments) {
    // Event names are compared in lower case; an event not listed below is ignored.
    if (arguments.isEmpty() || !m_player || m_source.isEmpty())
        return;
    const QString event = arguments.first().toString().toLower();
    const QVariant value = arguments.value(1);
    if (event == QLatin1String("playpause")) {
        togglePause();
    } else if (event == QLatin1String("position") || event == QLatin1String("seek")) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (ok)
            seekTo(seconds);
    } else if (event == QLatin1String("play")) {
        // No argument, a value that converts to true, or the text "true" in any case all mean
        // play.
        const bool play = !value.isValid() || value.toBool() ||
                          value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        // Toggles only when the state differs from the request: a play while paused (2) or stopped
        // (0) toggles, and a play while already playing (1) does not.
        if (play == (playState() != 1))
            togglePause();
    } else if (event == QLatin1String("pause")) {
        if (playState() == 1)
            togglePause();
    } else if (event == QLatin1String("stop")) {
        // Stop pauses and rewinds; m_stopped makes playState report 0 and lets the next toggle
        // play from the start.
        m_player->setPaused(true);
        m_player->seek(0);
        m_stopped = true;
    }
}

void FlvPlayerMovie::togglePause() {
    if (m_stopped || m_player->isEndReached()) {
        // After the end (or a stop) the video plays again from its start.
        m_stopped = false;
        m_player->seek(0);
        m_player->setPaused(false);
        return;
    }
    m_player->setPaused(!m_player->isPaused());
}

void FlvPlayerMovie::seekTo(double seconds) {
    // A position before the start (an unknown length gives -1) is the start.
    seconds = std::max(0.0, seconds);
    if (duration() > 0)
        seconds = std::min(seconds, duration());
    // A seek leaves the stopped state, so playState follows the player again.
    m_stopped = false;
    m_player->seek(seconds);
}

} // namespace kavimo
