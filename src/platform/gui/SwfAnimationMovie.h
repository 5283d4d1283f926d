#pragma once

#include "swf/SwfStream.h"
#include "swf/SwfTimeline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavimo {

// A Flash animation in the player control: the movie's bytes arrive (from
// a local file, in pieces between events, or over http), its header and
// frames are read as they come, and its frame clock runs from the first
// frame on. Ready state: 0 while nothing usable has arrived, 3 once the
// header has, 4 once the whole movie is here.
class SwfAnimationMovie : public QObject {
    Q_OBJECT
public:
    // network is used for http addresses; it must outlive the movie.
    SwfAnimationMovie(const QString& movie, const QString& folder, QNetworkAccessManager& network,
                      bool loop, QObject* parent = nullptr);
    ~SwfAnimationMovie() override;

    int readyState() const;
    int totalFrames() const;
    // Counted from 0.
    int currentFrame();
    bool isPlaying();
    void gotoFrame(int frame);
    void play();
    void stop();
    void setLoop(bool loop);
    // The movie's own stage colour (0xRRGGBB), once known.
    std::optional<std::uint32_t> backgroundColor() const { return m_stream.backgroundColor(); }
    bool hasFailed() const { return m_stream.failed() || m_loadFailed; }
    const swf::SwfStream& stream() const { return m_stream; }

signals:
    // The ready state or the stage colour changed.
    void loadProgress();

private:
    void readFileChunk();
    void feed(QByteArrayView bytes);
    void finishLoading(bool failed);
    std::int64_t now() const { return m_clock.nsecsElapsed(); }

    swf::SwfStream m_stream;
    swf::SwfTimeline m_timeline;
    bool m_timelineStarted = false;
    bool m_loop;
    bool m_loadFailed = false;
    QElapsedTimer m_clock;
    std::unique_ptr<QFile> m_file;
    // Ends a transfer: drops the movie's connections to the reply, aborts it
    // and deletes it later.
    struct ReplyAborter {
        QObject* movie;
        void operator()(QNetworkReply* reply) const;
    };
    std::unique_ptr<QNetworkReply, ReplyAborter> m_reply;
};

} // namespace kavimo
