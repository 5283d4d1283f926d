// Reads arbitrary text as a numeric reply of the player movie.
#include "playback/FlashProtocol.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString reply =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = kavimo::readNumberReply(reply);
    // Whatever it gives must read back the same when written as the movie writes it.
    if (value) {
        const auto again = kavimo::readNumberReply(QStringLiteral("<number>%1</number>").arg(*value));
        if (again != value)
            std::abort();
    }
    return 0;
}
