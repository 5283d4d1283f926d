// Stream records are read back from the user's cache folder, where anything
// may have changed them. A record that parses must describe a consistent
// stream and survive a round trip.
#include "RangeSet.h"
#include "StreamMeta.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using kavimo::engine::RangeSet;
using kavimo::engine::StreamMeta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto meta = StreamMeta::parse(text)) {
        if (meta->complete && !(meta->length && meta->lengthVerified && meta->ranges.covers(0, *meta->length)))
            std::abort();
        if (meta->length && meta->ranges.nextPresent(*meta->length) != RangeSet::npos)
            std::abort();
        if (StreamMeta::parse(meta->serialize()) != meta)
            std::abort();
    }
    if (const auto ranges = RangeSet::parse(text)) {
        if (RangeSet::parse(ranges->toString()) != ranges)
            std::abort();
    }
    return 0;
}
