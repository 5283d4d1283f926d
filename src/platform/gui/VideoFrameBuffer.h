#pragma once

#include <QImage>
#include <QSize>
#include <cstdlib>
#include <memory>

namespace kavimo {

// Memory for one video picture in the software renderer's "bgr0" layout,
// aligned and padded to 64 bytes as the renderer likes it, seen as a QImage.
class VideoFrameBuffer {
public:
    // Keeps the memory when the size is unchanged.
    void resize(QSize size);
    QSize size() const { return m_size; }
    bool isEmpty() const { return m_size.isEmpty(); }
    void* pixels() { return m_pixels.get(); }
    qsizetype stride() const { return m_stride; }
    // A view of the memory; valid until the next resize.
    const QImage& image() const { return m_image; }
    void clear();

private:
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    std::unique_ptr<void, Free> m_pixels;
    QSize m_size;
    qsizetype m_stride = 0;
    QImage m_image;
};

} // namespace kavimo
