// The engine's hand-written HTTP parsing: a player's Range header and
// request path and Host, the content server's status lines, header lines and
// Content-Range. Each answer must keep the invariants the engine relies on.
#include "HttpParse.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace http = kavimo::engine::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (std::uint64_t length : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}, UINT64_MAX}) {
        const auto range = http::resolveRange(text, length);
        if (range.kind == http::ByteRangeRequest::Kind::Partial && !(range.first <= range.last && range.last < length))
            std::abort();
    }
    if (const auto range = http::parseContentRange(text)) {
        if (range->first.has_value() != range->last.has_value())
            std::abort();
        if (range->first && *range->first > *range->last)
            std::abort();
        if (range->last && range->complete && *range->last >= *range->complete)
            std::abort();
        if (!range->first && !range->complete)
            std::abort();
    }
    if (const auto status = http::parseStatusLine(text); status && (*status < 100 || *status > 999))
        std::abort();
    if (const auto field = http::parseHeaderLine(text); field && field->name.empty())
        std::abort();

    if (const auto path = http::parsePlayPath(text, "0123456789abcdef0123456789abcdef")) {
        if (path->stream <= 0 || path->extension.size() != 4 || path->extension.front() != '.')
            std::abort();
    }
    http::isLoopbackHost(text, 8080);
    return 0;
}
