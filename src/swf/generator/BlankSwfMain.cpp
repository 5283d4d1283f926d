// Writes the player movie's file: a blank black stage of one frame.
#include "swf/BlankMovie.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavimo-blank-swf OUTPUT\n");
        return 2;
    }
    const QByteArray movie = kavimo::swf::makeBlankMovie(400, 300, 12 * 256, 0x000000);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(movie.constData(), 1, size_t(movie.size()), out) ==
                         size_t(movie.size());
    return std::fclose(out) == 0 && written ? 0 : 1;
}
