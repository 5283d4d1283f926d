// Reads arbitrary bytes as a whole movie and walks everything it kept.
#include "swf/SwfMovie.h"

#include <cstdint>
#include <cstdlib>

namespace {

std::size_t walk(const kavimo::swf::Timeline& timeline) {
    std::size_t n = 0;
    for (const kavimo::swf::Frame& frame : timeline.frames)
        n += frame.tags.size();
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kavimo::swf::MovieLimits limits;
    // Small enough that a hostile input cannot run the fuzzer out of memory.
    limits.maxMemory = 64u * 1024 * 1024;
    QString error;
    const auto movie = kavimo::swf::readSwfMovie(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), &error, limits);
    if (!movie)
        return error.isEmpty() ? (std::abort(), 0) : 0;
    if (movie->partial && movie->error.isEmpty())
        std::abort(); // a partial movie always says why
    if (movie->timeline.frames.size() > limits.maxFrames)
        std::abort();
    std::size_t n = walk(movie->timeline);
    for (const auto& [id, character] : movie->characters) {
        if (const auto* sprite = std::get_if<kavimo::swf::Sprite>(character.get())) {
            if (sprite->id != id)
                std::abort();
            n += walk(sprite->timeline);
        } else if (const auto* shape = std::get_if<kavimo::swf::Shape>(character.get())) {
            if (shape->styleTables.empty())
                std::abort();
            n += shape->records.size();
        }
    }
    return n == std::size_t(-1);
}
