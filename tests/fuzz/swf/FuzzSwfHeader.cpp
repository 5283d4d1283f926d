// Reads arbitrary bytes as a movie, whole and in pieces of a size taken
// from the input: both ways must agree.
#include "swf/SwfStream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArrayView movie(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    kavimo::swf::SwfStream whole;
    whole.append(movie);
    whole.finish();
    kavimo::swf::SwfStream pieces;
    for (qsizetype at = 0; at < movie.size(); at += piece) {
        pieces.append(movie.sliced(at, std::min(piece, movie.size() - at)));
        if (pieces.framesLoaded() < 0)
            std::abort();
    }
    pieces.finish();
    if (whole.hasHeader() != pieces.hasHeader() || whole.body() != pieces.body() ||
        whole.framesLoaded() != pieces.framesLoaded())
        std::abort();
    if (whole.hasHeader() && whole.framesLoaded() > whole.header().frameCount)
        std::abort();
    (void)kavimo::swf::readSwfHeader(movie);
    return 0;
}
