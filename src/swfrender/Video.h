#pragma once

#include "swf/SwfMovie.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavimo::swf {

enum VideoCodec : int {
    VideoSorensonH263 = 2,
    VideoScreen = 3,
    VideoVp6 = 4,
    VideoVp6Alpha = 5,
};

// A DefineVideoStream as read.
struct VideoStreamInfo {
    std::uint16_t id = 0;
    std::uint16_t frameCount = 0;
    int width = 0;
    int height = 0;
    // 0 = as each frame asks, 1 = off, 2 and up = on.
    int deblocking = 0;
    bool smoothing = false;
    int codec = 0;
};

struct VideoLimits {
    int maxSide = 4096; // declared and decoded width and height
};

// Reads a DefineVideoStream definition; nullopt with a reason in error for a
// damaged one, an unknown codec or a size past the limits.
std::optional<VideoStreamInfo> readVideoStream(const RawDefinition& def, QString& error,
                                               const VideoLimits& limits = {});

// Whether a frame's data starts a picture of its own (needs no earlier frame).
// Screen video does not say so in its data: only its first frame counts.
bool isVideoKeyFrame(int codec, QByteArrayView data);

// One plane of a decoded picture, changed in place: 8-bit samples, stride
// bytes from the start of one row to the next.
struct VideoPlane {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

// Smooths the edges between the 8 x 8 blocks of one plane of a Sorenson
// H.263 picture, as the picture shows with deblocking on: first across the
// horizontal edges, then across the vertical ones, two samples each side.
// How much follows the quantiser of the macroblock below or right of the
// edge: quantisers holds one per macroblock (macroblockSide samples square
// in this plane: 16 for luma, 8 for chroma), row by row, columns a row.
// Edges without two samples on each side inside the plane stay as they are.
void deblockH263Plane(const VideoPlane& plane, const std::vector<std::uint8_t>& quantisers,
                      int columns, int macroblockSide);

// Decodes one stream's frames in their order. Damaged data yields a null
// image; the decoder goes on with the next frame.
class VideoDecoder {
  public:
    explicit VideoDecoder(const VideoStreamInfo& info, const VideoLimits& limits = {});
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // False when the codec is unknown or could not be opened.
    bool isOpen() const;
    // Forgets earlier frames, before decoding from a key frame again.
    void reset();
    // The picture after this frame, premultiplied ARGB32 at the stream's
    // declared size, or a null image.
    QImage decode(QByteArrayView data);

  private:
    struct Codec;
    VideoStreamInfo m_info;
    VideoLimits m_limits;
    std::unique_ptr<Codec> m_codec;
};

// The pictures of a movie's video streams, one decoder per stream. Playing
// forward costs one decode a frame; a jump decodes from the key frame before
// the target. Not thread-safe: one per renderer.
class VideoStreams {
  public:
    explicit VideoStreams(const VideoLimits& limits = {});
    ~VideoStreams();

    // The picture a placement with ratio frame shows: the last stream frame
    // numbered frame or lower, decoded. A null image when there is none or
    // the stream cannot be decoded.
    QImage frame(const SwfMovie& movie, std::uint16_t streamId, int frame);

    // Drops every decoder and picture (another movie is about to play).
    void clear();

  private:
    struct Stream;
    Stream* stream(const SwfMovie& movie, std::uint16_t streamId);

    VideoLimits m_limits;
    const SwfMovie* m_movie = nullptr;
    std::map<std::uint16_t, std::unique_ptr<Stream>> m_streams;
};

} // namespace kavimo::swf
