#include "swfrender/SwfPlayer.h"

#include <QFile>
#include <cmath>

namespace kavimo::swf {

SwfPlayer::SwfPlayer(std::shared_ptr<const SwfMovie> movie)
    : m_context{movie}, m_machine(std::make_unique<avm1::Machine>(movie, m_context)),
      m_root(std::make_unique<MovieClip>(m_context, movie->timeline)), m_renderer(movie) {
    // The first frame's scripts run as soon as it shows.
    m_machine->setRoot(m_root.get());
    m_machine->runFrame();
}

void SwfPlayer::tick() {
    const double rate = m_context.movie->header.frameRate();
    m_machine->advanceClock(1000.0 / (rate > 0 ? rate : 12.0));
    m_root->tick();
    m_machine->runFrame();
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
