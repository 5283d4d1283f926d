#include "platform/gui/SwfAnimationMovie.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace kavimo {

namespace {

constexpr qint64 kFileChunk = 256 * 1024;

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
    if (movie.isEmpty() || !m_file->open(QIODevice::ReadOnly)) {
        m_loadFailed = true;
        m_file.reset();
        return;
    }
    // Read between events, so a large file never holds up the window.
    QTimer::singleShot(0, this, &SwfAnimationMovie::readFileChunk);
}

SwfAnimationMovie::~SwfAnimationMovie() = default;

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
    emit loadProgress();
}

int SwfAnimationMovie::readyState() const {
    if (!m_stream.hasHeader())
        return 0;
    return m_stream.isComplete() ? 4 : 3;
}

int SwfAnimationMovie::totalFrames() const {
    return m_stream.hasHeader() ? m_stream.header().frameCount : 0;
}

int SwfAnimationMovie::currentFrame() {
    m_timeline.advance(now());
    return m_timeline.currentFrame();
}

bool SwfAnimationMovie::isPlaying() {
    m_timeline.advance(now());
    return m_timeline.isPlaying();
}

void SwfAnimationMovie::gotoFrame(int frame) {
    m_timeline.gotoFrame(frame, now());
}

void SwfAnimationMovie::play() {
    m_timeline.play(now());
}

void SwfAnimationMovie::stop() {
    m_timeline.stop(now());
}

void SwfAnimationMovie::setLoop(bool loop) {
    m_loop = loop;
    m_timeline.setLoop(loop, now());
}

} // namespace kavimo
