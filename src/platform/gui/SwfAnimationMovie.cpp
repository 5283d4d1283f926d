#include "platform/gui/SwfAnimationMovie.h"

#include "platform/media/PcmAudioOutput.h"
#include "swf/SwfMovie.h"
#include "swfrender/SwfPlayer.h"
#include "swfsound/SoundTags.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>

namespace kavimo {

namespace {

constexpr qint64 kFileChunk = 256 * 1024;
constexpr std::int64_t kMillisecond = 1'000'000;
// Readings of a movie still arriving are this far apart at least, and
// several times as far as one reading takes, so a large download spends
// little of its time being read again.
constexpr std::int64_t kMinReadInterval = 200 * kMillisecond;
constexpr std::int64_t kReadCostFactor = 8;
// A late timer steps through at most this many frames; a longer stall
// jumps to the clock's frame.
constexpr int kMaxCatchUp = 30;
// A new reading's player is stepped up to the old one's frame (sprites
// keep their time) unless it is further than this; then it jumps.
constexpr int kMaxReplay = 2000;

// The sound is topped up this often; well within the lead it keeps.
constexpr int kAudioIntervalMs = 15;
// Mixed in pieces of at most this many stereo frames.
constexpr int kAudioPiece = 1024;

// Whether a timeline or any sprite's holds a stream sound head.
bool hasStreamHead(const swf::Timeline& timeline) {
    for (const swf::Frame& frame : timeline.frames)
        for (const swf::ControlTag& tag : frame.tags)
            if (const auto* raw = std::get_if<swf::RawTag>(&tag);
                raw &&
                (raw->code == swf::TagSoundStreamHead || raw->code == swf::TagSoundStreamHead2))
                return true;
    return false;
}

// Whether the movie has anything to hear: a sound defined, or a stream.
bool movieHasSound(const swf::SwfMovie& movie) {
    if (hasStreamHead(movie.timeline))
        return true;
    for (const auto& [id, character] : movie.characters) {
        if (const auto* raw = std::get_if<swf::RawDefinition>(character.get());
            raw && raw->code == swf::TagDefineSound)
            return true;
        if (const auto* sprite = std::get_if<swf::Sprite>(character.get());
            sprite && hasStreamHead(sprite->timeline))
            return true;
    }
    return false;
}

int msUntil(std::int64_t wait) {
    return int(std::clamp<std::int64_t>((wait + kMillisecond - 1) / kMillisecond, 0, 1'000'000));
}

} // namespace

void SwfAnimationMovie::ReplyAborter::operator()(QNetworkReply* reply) const {
    if (!reply)
        return;
    // Only the movie's own connections go: the reply reaches its network
    // thread through connections of its own, and without them abort() would
    // never end the transfer.
    QObject::disconnect(reply, nullptr, movie, nullptr);
    reply->abort();
    reply->deleteLater();
}

SwfAnimationMovie::SwfAnimationMovie(const QString& movie, const QString& folder,
                                     QNetworkAccessManager& network, bool loop, QObject* parent)
    : QObject(parent), m_loop(loop), m_reply(nullptr, ReplyAborter{this}) {
    m_clock.start();
    m_readTimer.setSingleShot(true);
    connect(&m_readTimer, &QTimer::timeout, this, &SwfAnimationMovie::readArrivedFrames);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        showClockFrame();
        scheduleFrame();
    });
    m_audioTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_audioTimer, &QTimer::timeout, this, [this] {
        feedAudio();
        showClockFrame();
    });
    const QUrl url(movie);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        m_reply.reset(network.get(request));
        QNetworkReply* reply = m_reply.get();
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
            feed(reply->readAll());
            // A whole or broken movie needs no more bytes: the transfer ends
            // here rather than running on to the server's end.
            if (m_stream.isComplete() || m_stream.failed())
                finishLoading(m_stream.failed());
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            feed(reply->readAll());
            finishLoading(reply->error() != QNetworkReply::NoError || m_stream.failed());
        });
        return;
    }
    const QString path = scheme == QLatin1String("file") ? url.toLocalFile() : movie;
    m_file = std::make_unique<QFile>(QDir(folder).absoluteFilePath(path));
    // Only a movie played from a file may load the files next to it.
    m_folder = QFileInfo(m_file->fileName()).absolutePath();
    if (movie.isEmpty() || !m_file->open(QIODevice::ReadOnly)) {
        m_loadFailed = true;
        m_file.reset();
        return;
    }
    // Read between events, so a large file never holds up the window.
    QTimer::singleShot(0, this, &SwfAnimationMovie::readFileChunk);
}

SwfAnimationMovie::~SwfAnimationMovie() = default;

void SwfAnimationMovie::feedAudio() {
    if (!m_audio || !m_player)
        return;
    if (m_audio->hasFailed()) {
        qWarning("kavimo: the animation's sound does not play; it goes on without");
        dropAudio();
        return;
    }
    if (!m_timeline.isPlaying()) {
        m_audio->setPaused(true);
        m_audioTimer.stop(); // until the clock runs again (scheduleFrame)
        return;
    }
    m_audio->setPaused(false);
    const swf::SoundMixer& sound = m_player->sound();
    const std::uint64_t lead = PcmAudioOutput::leadFrames();
    for (;;) {
        const std::uint64_t ahead = m_audio->written() - m_audio->heard();
        if (ahead >= lead)
            break;
        const int frames = int(std::min<std::uint64_t>(kAudioPiece, lead - ahead));
        AudioPiece piece{m_audio->written(), sound.streamTime(), frames,
                         sound.streamRunning() && m_player->root().isPlaying()};
        // The stream jumped (a goto, a loop, a stop, another player): what
        // was written before no longer tells where the stream is.
        if (!m_audioPieces.empty()) {
            const AudioPiece& last = m_audioPieces.back();
            if (!piece.streaming || !last.streaming ||
                last.streamTime + std::uint64_t(last.frames) != piece.streamTime)
                m_audioPieces.clear();
        }
        m_audioPieces.push_back(piece);
        m_mixBuffer.resize(std::size_t(frames) * 2);
        m_player->mixAudio(m_mixBuffer.data(), frames);
        m_audio->write(m_mixBuffer.data(), frames);
    }
    // Pieces wholly heard go, all but the last one.
    const std::uint64_t heard = m_audio->heard();
    while (m_audioPieces.size() > 1 && m_audioPieces[1].written <= heard)
        m_audioPieces.pop_front();
}

std::optional<std::uint64_t> SwfAnimationMovie::heardStreamTime() const {
    if (!m_audio || !m_player)
        return std::nullopt;
    const swf::SoundMixer& sound = m_player->sound();
    if (!sound.streamRunning() || !m_player->root().isPlaying())
        return std::nullopt;
    // The stream jumped since the last piece was mixed (a goto, a loop, a
    // start): none of its new place is heard yet, and the pictures stand
    // at its start rather than go back to where the old sound is.
    if (m_audioPieces.empty() || !m_audioPieces.back().streaming ||
        m_audioPieces.back().streamTime + std::uint64_t(m_audioPieces.back().frames) !=
            sound.streamTime())
        return sound.streamTime();
    const std::uint64_t heard = m_audio->heard();
    // The piece being heard; before the first, the sound written since
    // the last jump is yet to come and the stream stands at its start.
    const AudioPiece* at = &m_audioPieces.front();
    for (const AudioPiece& piece : m_audioPieces)
        if (piece.written <= heard)
            at = &piece;
    if (!at->streaming)
        return std::nullopt;
    const std::uint64_t into = heard > at->written ? heard - at->written : 0;
    return at->streamTime + std::min<std::uint64_t>(into, std::uint64_t(at->frames));
}

void SwfAnimationMovie::followSound() {
    if (!m_timeline.isPlaying())
        return;
    // The clock went to a frame that has not arrived yet (a goto while the
    // movie loads): the player waits on its last frame, and the sound heard
    // is that frame's, not the clock's; the clock keeps its place.
    if (m_timeline.currentFrame() + 1 > m_player->root().totalFrames())
        return;
    const auto heard = heardStreamTime();
    if (!heard)
        return;
    const swf::SoundClock& clock = m_player->sound().clock();
    if (!clock.hasStream())
        return;
    // Past the stream's last frame the clock goes on by itself from its
    // last frame, to loop or to stop.
    if (*heard >= clock.frameStart(clock.frameCount() + 1))
        return;
    m_timeline.follow(clock.frameAt(*heard) - 1, now());
}

bool SwfAnimationMovie::isSoundPlaying() const {
    return m_audio && !m_audio->isPaused();
}

void SwfAnimationMovie::dropAudio() {
    m_audioTimer.stop();
    m_audioPieces.clear();
    m_audio.reset();
}

void SwfAnimationMovie::readFileChunk() {
    if (!m_file)
        return;
    const QByteArray chunk = m_file->read(kFileChunk);
    if (chunk.isEmpty()) {
        const bool failed = m_file->error() != QFileDevice::NoError;
        m_file.reset();
        finishLoading(failed);
        return;
    }
    feed(chunk);
    if (m_stream.isComplete() || m_stream.failed()) {
        m_file.reset();
        finishLoading(m_stream.failed());
        return;
    }
    QTimer::singleShot(0, this, &SwfAnimationMovie::readFileChunk);
}

void SwfAnimationMovie::feed(QByteArrayView bytes) {
    if (bytes.isEmpty() && m_stream.hasHeader())
        return;
    const int before = readyState();
    const auto background = m_stream.backgroundColor();
    m_stream.append(bytes);
    if (m_stream.hasHeader()) {
        const std::int64_t t = now();
        if (!m_timelineStarted) {
            m_timeline.start(m_stream.header().frameCount, m_stream.header().frameRateFixed, t);
            m_timeline.setLoop(m_loop, t);
            m_timelineStarted = true;
        }
        m_timeline.setFramesLoaded(m_stream.framesLoaded(), m_stream.isComplete(), t);
    }
    readArrivedFrames();
    showClockFrame();
    scheduleFrame();
    if (readyState() != before || m_stream.backgroundColor() != background)
        emit loadProgress();
}

void SwfAnimationMovie::finishLoading(bool failed) {
    m_reply.reset();
    if (failed) {
        // A transfer that broke off: the frames that came play, and the movie
        // never counts as completely loaded.
        m_loadFailed = true;
        if (m_timelineStarted)
            m_timeline.setFramesLoaded(m_stream.framesLoaded(), true, now());
    } else if (!m_stream.isComplete()) {
        // A file shorter than its stated length is all there is.
        m_stream.finish();
        if (m_timelineStarted)
            m_timeline.setFramesLoaded(m_stream.framesLoaded(), true, now());
    }
    // Nothing more comes: whatever arrived is read now, unthrottled.
    m_readTimer.stop();
    readArrivedFrames();
    showClockFrame();
    scheduleFrame();
    emit loadProgress();
}

void SwfAnimationMovie::readArrivedFrames() {
    if (!m_stream.hasHeader())
        return;
    const int loaded = m_stream.framesLoaded();
    // Complete, or nothing more comes: the bytes that are here are all.
    const bool complete = m_stream.isComplete() || (!m_reply && !m_file);
    if (loaded == 0 || (loaded <= m_framesRead && (!complete || m_readComplete)))
        return;
    if (m_player && !complete) {
        const std::int64_t due =
            m_readAt + std::max(kMinReadInterval, kReadCostFactor * m_readCost) - now();
        if (due > 0) {
            if (!m_readTimer.isActive())
                m_readTimer.start(msUntil(due));
            return;
        }
    }
    m_readTimer.stop();
    const std::int64_t started = now();
    auto movie = swf::readSwfBody(m_stream.header(), QByteArrayView(m_stream.body()));
    m_readAt = now();
    m_readCost = m_readAt - started;
    m_framesRead = loaded;
    m_readComplete = complete;
    if (!movie || movie->timeline.frames.empty())
        return;
    m_movie = std::move(movie);
    makePlayer();
}

void SwfAnimationMovie::makePlayer() {
    if (!m_movie)
        return;
    std::shared_ptr<const swf::SwfMovie> shown = m_movie;
    if (m_stageColor >= 0) {
        // The control's colour is the stage's; the movie's characters and
        // frames are shared, not copied.
        auto colored = std::make_shared<swf::SwfMovie>(*m_movie);
        colored->backgroundColor =
            swf::Rgba{std::uint8_t(m_stageColor >> 16), std::uint8_t(m_stageColor >> 8),
                      std::uint8_t(m_stageColor), 255};
        shown = std::move(colored);
    }
    const int frame = m_player ? m_player->root().currentFrame() : 1;
    if (!m_audioTried && movieHasSound(*m_movie)) {
        // One try: a client without sound plays the pictures on its clock.
        m_audioTried = true;
        m_audio = PcmAudioOutput::create();
    }
    auto player = std::make_unique<swf::SwfPlayer>(std::move(shown), m_audio != nullptr);
    player->setFolder(m_folder);
    swf::MovieClip& root = player->root();
    const int target = std::min(frame, root.totalFrames());
    if (target - 1 <= kMaxReplay) {
        // Bounded: a script may stop the movie before it gets there.
        for (int i = 1; i < target && root.currentFrame() < target; ++i)
            player->tick();
        // The sounds the frames passed on the way started are not heard;
        // the stream picks up at the next frame shown.
        if (target > 1)
            player->sound().stopAll();
    } else {
        root.gotoFrame(target);
    }
    m_player = std::move(player);
    emit pictureChanged();
}

int SwfAnimationMovie::loopLength() const {
    return std::min(m_stream.framesLoaded(), totalFrames());
}

void SwfAnimationMovie::showClockFrame() {
    if (m_player)
        followSound();
    m_timeline.advance(now());
    if (m_audio && !m_timeline.isPlaying())
        m_audio->setPaused(true); // the clock ran to its end
    if (!m_player)
        return;
    const std::int64_t started = now();
    swf::MovieClip& root = m_player->root();
    const int have = root.totalFrames();
    // A frame the player does not hold yet waits on its last one.
    const int target = std::clamp(m_timeline.currentFrame() + 1, 1, have);
    const int current = root.currentFrame();
    if (target == current)
        return;
    int steps = target - current;
    // Behind: the clock looped (or a short movie started over), through the
    // last frame to the first, as the root does when it runs off its end.
    if (steps < 0 && have <= loopLength())
        steps += have;
    if (steps > 0 && steps <= kMaxCatchUp) {
        for (int i = 0; i < steps; ++i) {
            const int next = root.currentFrame() % have + 1;
            m_player->tick();
            // A script that stopped the movie or sent it elsewhere leads.
            if (!root.isPlaying() || root.currentFrame() != next) {
                adoptMovieState(true, next);
                break;
            }
        }
        // The picture caught up with a clock that went ahead of the sound
        // (a goto to frames that had not arrived yet): the sound goes on
        // from the picture, not the picture back to the sound.
        if (steps > 1 && m_player->sound().catchUpStream(root.currentFrame()) && m_audio) {
            m_audio->dropUnheard();
            m_audioPieces.clear();
        }
    } else {
        root.gotoFrame(target);
    }
    m_frameWork = now() - started;
    emit pictureChanged();
}

// Scripts and buttons steer the movie too: the stop, jump or play they left
// becomes the clock's, so the pictures go on from there.
void SwfAnimationMovie::adoptMovieState(bool wasPlaying, int expectedFrame) {
    swf::MovieClip& root = m_player->root();
    const bool playing = root.isPlaying();
    const int frame = root.currentFrame();
    if (frame == expectedFrame && playing == wasPlaying)
        return;
    const bool clockPlaying = m_timeline.isPlaying();
    m_timeline.gotoFrame(frame - 1, now()); // this stops the clock
    if (playing && (clockPlaying || !wasPlaying || frame != expectedFrame))
        m_timeline.play(now());
    if (frame != expectedFrame && m_audio) {
        m_audio->dropUnheard(); // the sound of the frames left
        m_audioPieces.clear();
    }
    feedAudio();
    scheduleFrame();
}

// Input may run a button's actions; what they do to the movie leads.
template <typename Input> void SwfAnimationMovie::withInput(Input input) {
    swf::MovieClip& root = m_player->root();
    const bool wasPlaying = root.isPlaying();
    const int frame = root.currentFrame();
    input();
    adoptMovieState(wasPlaying, frame);
}

void SwfAnimationMovie::scheduleFrame() {
    if (m_audio && m_timeline.isPlaying() && !m_audioTimer.isActive())
        m_audioTimer.start(kAudioIntervalMs);
    const std::int64_t next = m_timeline.nextFrameTime();
    if (next < 0) {
        m_frameTimer.stop();
        return;
    }
    m_frameTimer.start(msUntil(next - now()));
}

void SwfAnimationMovie::mouseMove(QPointF point, QSize imageSize, int scaleMode) {
    if (!m_player || imageSize.isEmpty())
        return;
    const swf::SwfHeader& h = m_movie->header;
    const QTransform toImage = swf::SwfRenderer::stageTransform(
        swf::Rect{h.xMin, h.xMax, h.yMin, h.yMax}, QSizeF(imageSize), scaleMode);
    bool invertible = false;
    const QTransform toStage = toImage.inverted(&invertible);
    if (!invertible)
        return;
    withInput([&] { m_player->mouseMove(toStage.map(point)); });
    emit pictureChanged();
}

void SwfAnimationMovie::mousePress() {
    if (!m_player)
        return;
    withInput([&] { m_player->mousePress(); });
    emit pictureChanged();
}

void SwfAnimationMovie::mouseRelease() {
    if (!m_player)
        return;
    withInput([&] { m_player->mouseRelease(); });
    emit pictureChanged();
}

void SwfAnimationMovie::keyPress(int key, const QString& text) {
    if (!m_player)
        return;
    withInput([&] { m_player->keyPress(key, text); });
    emit pictureChanged();
}

void SwfAnimationMovie::keyRelease(int key) {
    if (m_player)
        m_player->keyRelease(key);
}

bool SwfAnimationMovie::takesTab() {
    return m_player && m_player->takesTab();
}

void SwfAnimationMovie::focusLost() {
    if (!m_player)
        return;
    m_player->focusLost();
    emit pictureChanged();
}

bool SwfAnimationMovie::cursorIsHand() const {
    return m_player && m_player->cursorIsHand();
}

void SwfAnimationMovie::render(QImage& image, int scaleMode) {
    if (!m_player || image.isNull())
        return;
    const std::int64_t started = now();
    m_player->render(image, m_quality, scaleMode);
    const std::int64_t drawing = now() - started;
    const std::int64_t spent = m_frameWork + drawing;
    m_frameWork = 0;
    const std::int64_t interval = std::int64_t(1e9 / m_timeline.frameRate());
    // Four samples a pixel cost about four pictures; when that takes more
    // than half a frame interval (a large window, a heavy movie), the one
    // pass anti-aliasing keeps the movie at its rate.
    if (m_quality == swf::RenderQuality::High && drawing > interval / 2)
        m_quality = swf::RenderQuality::Medium;
    // Drawing stays on this thread; a movie too heavy for it is worth
    // knowing about, once.
    if (spent > interval && !m_slowWarned) {
        m_slowWarned = true;
        qWarning("kavimo: a frame of the animation took %lld ms to draw, longer than its %lld ms",
                 static_cast<long long>(spent / kMillisecond),
                 static_cast<long long>(interval / kMillisecond));
    }
}

void SwfAnimationMovie::setStageColor(int color) {
    color = color < 0 ? -1 : color & 0xffffff;
    if (color == m_stageColor)
        return;
    m_stageColor = color;
    makePlayer();
}

int SwfAnimationMovie::readyState() const {
    if (!m_stream.hasHeader())
        return 0;
    return m_stream.isComplete() ? 4 : 3;
}

int SwfAnimationMovie::totalFrames() const {
    return m_stream.hasHeader() ? m_stream.header().frameCount : 0;
}

// Reading the clock also brings the picture to it, so that the frame a
// caller is told about is the one on the stage.
int SwfAnimationMovie::currentFrame() {
    showClockFrame();
    return m_timeline.currentFrame();
}

bool SwfAnimationMovie::isPlaying() {
    showClockFrame();
    return m_timeline.isPlaying();
}

void SwfAnimationMovie::gotoFrame(int frame) {
    m_timeline.gotoFrame(frame, now());
    if (m_player) {
        // Straight to the frame, as playing up to it would have left it.
        swf::MovieClip& root = m_player->root();
        const int target = std::clamp(m_timeline.currentFrame() + 1, 1, root.totalFrames());
        if (target != root.currentFrame()) {
            root.gotoFrame(target);
            // The sound of the frames left is not heard after the jump.
            if (m_audio) {
                m_audio->dropUnheard();
                m_audioPieces.clear();
            }
            emit pictureChanged();
        }
    }
    feedAudio();
    scheduleFrame();
}

void SwfAnimationMovie::play() {
    // Play also takes up a movie its own script stopped.
    if (m_player)
        m_player->root().play();
    m_timeline.play(now());
    feedAudio();
    scheduleFrame();
}

void SwfAnimationMovie::stop() {
    m_timeline.stop(now());
    // The picture holds the frame the clock stopped on, and the sound stops.
    showClockFrame();
    feedAudio();
    scheduleFrame();
}

void SwfAnimationMovie::setLoop(bool loop) {
    m_loop = loop;
    m_timeline.setLoop(loop, now());
    scheduleFrame();
}

} // namespace kavimo
