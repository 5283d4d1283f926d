/*
 * Parses HTTP texts with string_views: a Range header resolved against a body length,
 * Content-Range values, status lines, header lines, play paths and Host headers. Views in the
 * results point into the input, so the input must outlive them. Malformed input gives nothing,
 * except a Range header, which then asks for the whole body. Case-insensitive comparison covers
 * ASCII letters only.
 */
#include "HttpParse.h"

#include "base/Decimal.h"

#include <string>

namespace kavimo::engine::http {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text)
{
    // Also strips CR and LF at both ends, so header values may be passed with their line ending.
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::optional<std::uint64_t> parseDecimal(std::string_view text)
{
    return kavimo::parseDecimal<std::uint64_t>(text);
}

ByteRangeRequest resolveRange(std::string_view header, std::uint64_t length)
{
    // A default request is Whole, the answer for every malformed header.
    const ByteRangeRequest whole;
    header = trim(header);
    const std::size_t equals = header.find('=');
    if (equals == std::string_view::npos || !equalsIgnoreCase(trim(header.substr(0, equals)), "bytes"))
        return whole;
    const std::string_view rangeText = trim(header.substr(equals + 1));
    // Several ranges are answered with the whole body rather than a multipart one.
    if (rangeText.find(',') != std::string_view::npos)
        return whole;
    const std::size_t dash = rangeText.find('-');
    if (dash == std::string_view::npos)
        return whole;
    const std::string_view firstText = trim(rangeText.substr(0, dash));
    const std::string_view lastText = trim(rangeText.substr(dash + 1));

    ByteRangeRequest request;
    request.kind = ByteRangeRequest::Kind::Partial;
    if (firstText.empty()) {
        // Suffix form: the last N bytes.
        const auto suffix = parseDecimal(lastText);
        if (!suffix)
            return whole;
        if (*suffix == 0 || length == 0)
            return {ByteRangeRequest::Kind::Unsatisfiable, 0, 0};
        // With length 1000, "bytes=-300" gives 700 to 999 and "bytes=-5000" gives 0 to 999.
        request.first = *suffix >= length ? 0 : length - *suffix;
        request.last = length - 1;
        return request;
    }
    const auto first = parseDecimal(firstText);
    if (!first)
        return whole;
    std::optional<std::uint64_t> last;
    if (!lastText.empty()) {
        last = parseDecimal(lastText);
        // An unparsable or reversed end ("bytes=500-100") means the whole body, not an
        // unsatisfiable range.
        if (!last || *last < *first)
            return whole;
    }
    // A start at or past the end is unsatisfiable: "bytes=1000-" with length 1000, or any start on
    // an empty body.
    if (*first >= length)
        return {ByteRangeRequest::Kind::Unsatisfiable, 0, 0};
    request.first = *first;
    // The end is clipped to the body: length 1000 with "bytes=500-2000" or "bytes=500-" gives 500
    // to 999.
    request.last = (!last || *last >= length) ? length - 1 : *last;
    return request;
}

std::optional<ContentRange> parseContentRange(std::string_view value)
{
    value = trim(value);
    const std::size_t space = value.find(' ');
    // The unit ends at the first space, as in "bytes 0-99/1000".
    if (space == std::string_view::npos || !equalsIgnoreCase(value.substr(0, space), "bytes"))
        return std::nullopt;
    const std::string_view rest = trim(value.substr(space + 1));
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view rangeText = trim(rest.substr(0, slash));
    const std::string_view completeText = trim(rest.substr(slash + 1));

    ContentRange range;
    if (completeText != "*") {
        range.complete = parseDecimal(completeText);
        if (!range.complete)
            return std::nullopt;
    }
    if (rangeText == "*") {
        if (!range.complete)
            return std::nullopt;
        return range;
    }
    const std::size_t dash = rangeText.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    range.first = parseDecimal(rangeText.substr(0, dash));
    range.last = parseDecimal(rangeText.substr(dash + 1));
    if (!range.first || !range.last || *range.last < *range.first)
        return std::nullopt;
    // The last byte must lie inside the complete length: "bytes 0-1000/1000" is rejected.
    if (range.complete && *range.last >= *range.complete)
        return std::nullopt;
    return range;
}

std::optional<int> parseStatusLine(std::string_view line)
{
    line = trim(line);
    if (line.size() < 5 || line.substr(0, 5) != "HTTP/")
        return std::nullopt;
    const std::size_t space = line.find(' ');
    // At least three characters must follow the first space.
    if (space == std::string_view::npos || line.size() < space + 4)
        return std::nullopt;
    const std::string_view code = line.substr(space + 1, 3);
    // The code must be exactly three characters followed by a space or the end, so "HTTP/1.1 2000"
    // is rejected.
    if (line.size() > space + 4 && line[space + 4] != ' ')
        return std::nullopt;
    const auto value = parseDecimal(code);
    // Values below 100 are not status codes.
    if (!value || *value < 100)
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<HeaderField> parseHeaderLine(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    // A blank at either end of the name, as in "Name : value" or a folded continuation line, is
    // rejected.
    if (name.empty() || isBlank(name.front()) || isBlank(name.back()))
        return std::nullopt;
    return HeaderField{name, trim(line.substr(colon + 1))};
}

std::optional<PlayPath> parsePlayPath(std::string_view path, std::string_view token)
{
    // The path needs at least a slash plus the token; an empty token never matches.
    if (token.empty() || path.size() < 1 + token.size() || path.front() != '/')
        return std::nullopt;
    path.remove_prefix(1);
    if (path.substr(0, token.size()) != token)
        return std::nullopt;
    path.remove_prefix(token.size());
    constexpr std::string_view marker = "/P2P/";
    if (path.substr(0, marker.size()) != marker)
        return std::nullopt;
    path.remove_prefix(marker.size());

    std::size_t digits = 0;
    while (digits < path.size() && isDigit(path[digits]))
        ++digits;
    // One to ten digits without a leading zero, so "07.mp4" is rejected; the bound check then
    // rejects ten-digit numbers above INT32_MAX, such as 4294967295.
    if (digits == 0 || digits > 10 || (digits > 1 && path.front() == '0'))
        return std::nullopt;
    const auto number = parseDecimal(path.substr(0, digits));
    if (!number || *number == 0 || *number > INT32_MAX)
        return std::nullopt;
    const std::string_view extension = path.substr(digits);
    // Exactly a dot and three characters: ".mp4" passes, ".webm" and anything after the extension
    // fail.
    if (extension.size() != 4 || extension.front() != '.')
        return std::nullopt;
    for (char c : extension.substr(1)) {
        const bool alnum = isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'z');
        if (!alnum)
            return std::nullopt;
    }
    return PlayPath{static_cast<std::int32_t>(*number), extension};
}

bool isLoopbackHost(std::string_view host, std::uint16_t port)
{
    std::string_view name = host;
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
        // The port text must equal the server's exactly: with port 8080, "localhost:8080" passes
        // but "localhost:08080" and "localhost:" fail.
        if (host.substr(colon + 1) != std::to_string(port))
            return false;
        name = host.substr(0, colon);
    }
    return name == "127.0.0.1" || equalsIgnoreCase(name, "localhost");
}

} // namespace kavimo::engine::http
