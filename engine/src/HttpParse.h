#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small parsers for the HTTP texts the engine reads from outside: the Range
// header of a player's request, the status line and headers of the content
// server's answers, and the path of a play address.
namespace kavimo::engine::http {

struct ByteRangeRequest {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0; // inclusive
    std::uint64_t last = 0;  // inclusive
};

// Resolves a Range header against a body of length bytes. A missing,
// malformed, non-byte or multi-range header asks for the whole body (a
// server may ignore such headers).
ByteRangeRequest resolveRange(std::string_view header, std::uint64_t length);

// "bytes FIRST-LAST/COMPLETE", "bytes FIRST-LAST/*" or "bytes */COMPLETE".
struct ContentRange {
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;
    std::optional<std::uint64_t> complete;
};
std::optional<ContentRange> parseContentRange(std::string_view value);

// "HTTP/1.1 206 Partial Content" -> 206.
std::optional<int> parseStatusLine(std::string_view line);

struct HeaderField {
    std::string_view name;
    std::string_view value; // without surrounding blanks
};
// "Name: value\r\n"; nothing for a line without a colon or an empty name.
std::optional<HeaderField> parseHeaderLine(std::string_view line);

bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::optional<std::uint64_t> parseDecimal(std::string_view text);

// "/TOKEN/P2P/STREAM.EXT" with the given token, a canonical positive 32-bit
// stream number and a four-character extension that starts with a dot.
struct PlayPath {
    std::int32_t stream = 0;
    std::string_view extension;
};
std::optional<PlayPath> parsePlayPath(std::string_view path, std::string_view token);

// Host header of a request to the stream server: 127.0.0.1 or localhost,
// without a port or with exactly the server's port.
bool isLoopbackHost(std::string_view host, std::uint16_t port);

} // namespace kavimo::engine::http
