/*
 * Keeps one zeroed, 64-byte-aligned pixel block per size and a QImage that views it without
 * copying; clear drops the view before the memory.
 */
#include "platform/gui/VideoFrameBuffer.h"

#include <cstring>

namespace kavimo {

void VideoFrameBuffer::resize(QSize size) {
    if (size == m_size)
        return;
    clear();
    if (size.isEmpty())
        return;
    constexpr qsizetype kAlign = 64;
    // Each row is rounded up to a multiple of 64 bytes: width 100 needs 400 bytes and gets a
    // stride of 448. The total is then a multiple of 64, as aligned_alloc requires.
    m_stride = (qsizetype(size.width()) * 4 + kAlign - 1) / kAlign * kAlign;
    const size_t bytes = size_t(m_stride) * size_t(size.height());
    m_pixels.reset(std::aligned_alloc(kAlign, bytes));
    // When allocation fails, the buffer stays empty, because clear has already reset the size.
    if (!m_pixels) {
        m_stride = 0;
        return;
    }
    std::memset(m_pixels.get(), 0, bytes);
    m_size = size;
    // "bgr0" in memory is 0xffRRGGBB read as a 32-bit word on little-endian machines.
    m_image = QImage(static_cast<uchar*>(m_pixels.get()), size.width(), size.height(), m_stride,
                     QImage::Format_RGB32);
}

void VideoFrameBuffer::clear() {
    m_image = QImage();
    m_pixels.reset();
    m_size = QSize();
    m_stride = 0;
}

} // namespace kavimo
