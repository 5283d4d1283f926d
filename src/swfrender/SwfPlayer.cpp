#include "swfrender/SwfPlayer.h"

#include <QFile>
#include <cmath>

namespace kavimo::swf {

SwfPlayer::SwfPlayer(std::shared_ptr<const SwfMovie> movie, bool withSound)
    : m_context{movie}, m_sound(std::make_unique<SoundMixer>(movie)), m_renderer(movie) {
    if (withSound)
        m_context.frameShown = [this](MovieClip& clip, int frame, bool jumped) {
            // Only the main timeline is made with no nesting.
            m_sound->frameShown(clip, frame, jumped, clip.nesting() == 0);
        };
    m_root = std::make_unique<MovieClip>(m_context, movie->timeline);
}

int SwfPlayer::mixAudio(std::int16_t* out, int frames) {
    if (frames <= 0)
        return 0;
    m_sound->mix(out, frames, m_root->isPlaying());
    return frames;
}

int SwfPlayer::mixTickAudio(std::vector<std::int16_t>& out) {
    // A tick's sound never runs past a minute, whatever the movie claims.
    constexpr std::uint64_t kLongest = 60 * MixRate;
    std::uint64_t span = 0;
    const SoundMixer& s = *m_sound;
    if (s.streamRunning() && m_root->isPlaying() && m_root->totalFrames() > 1) {
        // Up to where the next frame starts; nothing when the stream is
        // already past it (that frame is due at once).
        const std::uint64_t next = s.clock().frameStart(m_root->currentFrame() + 1);
        span = next > s.streamTime() ? next - s.streamTime() : 0;
    } else {
        m_tickAudio += s.clock().frameRateSpan();
        span = std::uint64_t(m_tickAudio);
        m_tickAudio -= double(span);
    }
    span = std::min(span, kLongest);
    const std::size_t at = out.size();
    out.resize(at + span * 2);
    return mixAudio(out.data() + at, int(span));
}

QSize SwfPlayer::stageSize() const {
    const SwfHeader& h = m_context.movie->header;
    return QSize(std::max(1, int(std::lround(h.widthPixels()))),
                 std::max(1, int(std::lround(h.heightPixels()))));
}

void SwfPlayer::render(QImage& image, RenderQuality quality, int scaleMode) {
    const SwfHeader& h = m_context.movie->header;
    const QTransform t = SwfRenderer::stageTransform(Rect{h.xMin, h.xMax, h.yMin, h.yMax},
                                               QSizeF(image.size()), scaleMode);
    m_renderer.render(image, *m_root, t, quality);
}

QImage SwfPlayer::render(QSize size, RenderQuality quality) {
    // A stage declared larger than any screen is drawn as large as a
    // picture memory is sure to hold.
    constexpr int kLargest = 8192;
    if (size.isEmpty())
        size = stageSize().boundedTo(stageSize().scaled(kLargest, kLargest, Qt::KeepAspectRatio));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    render(image, quality, 2);
    return image;
}

std::shared_ptr<const SwfMovie> loadSwfFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return nullptr;
    }
    // Movies are small; a file far past what a movie can be is not one.
    if (file.size() > (qint64(1) << 30)) {
        error = QStringLiteral("file too large for a movie");
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    return readSwfMovie(bytes, &error);
}

} // namespace kavimo::swf
