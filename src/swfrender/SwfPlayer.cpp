#include "swfrender/SwfPlayer.h"

#include <QFile>
#include <cmath>

namespace kavimo::swf {

SwfPlayer::SwfPlayer(std::shared_ptr<const SwfMovie> movie)
    : m_context{movie}, m_root(std::make_unique<MovieClip>(m_context, movie->timeline)),
      m_renderer(movie), m_input(movie) {}

void SwfPlayer::mouseMove(QPointF stagePixels) {
    const SwfHeader& h = m_context.movie->header;
    m_input.mouseMove(*m_root, QPointF(stagePixels.x() * 20 + h.xMin, stagePixels.y() * 20 + h.yMin));
}

void SwfPlayer::mousePress() { m_input.mousePress(*m_root); }

void SwfPlayer::mouseRelease() { m_input.mouseRelease(*m_root); }

void SwfPlayer::keyPress(int code, const QString& text) {
    m_input.keyPress(*m_root, buttonKeyCode(code, text));
}

void SwfPlayer::keyRelease(int) {}

std::uint8_t buttonKeyCode(int qtKey, const QString& text) {
    switch (qtKey) {
    case Qt::Key_Left:
        return ButtonKeyLeft;
    case Qt::Key_Right:
        return ButtonKeyRight;
    case Qt::Key_Home:
        return ButtonKeyHome;
    case Qt::Key_End:
        return ButtonKeyEnd;
    case Qt::Key_Insert:
        return ButtonKeyInsert;
    case Qt::Key_Delete:
        return ButtonKeyDelete;
    case Qt::Key_Backspace:
        return ButtonKeyBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ButtonKeyEnter;
    case Qt::Key_Up:
        return ButtonKeyUp;
    case Qt::Key_Down:
        return ButtonKeyDown;
    case Qt::Key_PageUp:
        return ButtonKeyPageUp;
    case Qt::Key_PageDown:
        return ButtonKeyPageDown;
    case Qt::Key_Tab:
        return ButtonKeyTab;
    case Qt::Key_Escape:
        return ButtonKeyEscape;
    default:
        break;
    }
    if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() <= 126)
        return std::uint8_t(text[0].unicode());
    return 0;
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
