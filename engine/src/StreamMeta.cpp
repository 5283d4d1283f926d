/*
 * Turns a StreamMeta into a text record and back. serialize writes a header line and then one
 * key=value line per field. parse accepts the keys in any order and then rejects records whose
 * fields contradict each other.
 */
#include "StreamMeta.h"

#include "HttpParse.h"

namespace kavimo::engine {

namespace {

constexpr std::string_view kMagic = "kavimoreta-stream 1";

bool hasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::optional<bool> parseFlag(std::string_view text)
{
    // Only these exact texts count; "true", " 1" or an empty value make parse reject the whole
    // record.
    if (text == "0")
        return false;
    if (text == "1")
        return true;
    return std::nullopt;
}

} // namespace

std::string StreamMeta::serialize() const
{
    std::string text(kMagic);
    text += "\naddress=" + address;
    // An unknown length is written as an empty value, which parse reads back as no length while
    // still counting the key as present.
    text += "\nlength=" + (length ? std::to_string(*length) : std::string());
    text += "\nverified=" + std::string(lengthVerified ? "1" : "0");
    text += "\nvalidator=" + validator;
    text += "\ncomplete=" + std::string(complete ? "1" : "0");
    text += "\nused=" + std::to_string(usedMs);
    text += "\nranges=" + ranges.toString();
    text += '\n';
    return text;
}

std::optional<StreamMeta> StreamMeta::parse(std::string_view text)
{
    if (text.substr(0, kMagic.size()) != kMagic)
        return std::nullopt;
    text.remove_prefix(kMagic.size());
    StreamMeta meta;
    unsigned seen = 0;
    while (!text.empty()) {
        // Every line, including the first after the header, must begin with the break that ends
        // the previous one, so any text glued to the header line is rejected.
        if (text.front() != '\n')
            return std::nullopt;
        text.remove_prefix(1);
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        // The final '\n' that serialize writes leaves an empty line here, as do blank lines; both
        // are skipped.
        if (line.empty())
            continue;
        // Only the first '=' splits, so a value may itself contain '='.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "address") {
            meta.address = value;
            // Bits 1, 2 and 4 mark the required keys address, length and ranges, so a complete
            // record has seen == 7; other keys keep their defaults when absent, and a repeated key
            // overrides the earlier one.
            seen |= 1;
        } else if (key == "length") {
            if (!value.empty()) {
                meta.length = http::parseDecimal(value);
                if (!meta.length)
                    return std::nullopt;
            }
            seen |= 2;
        } else if (key == "verified") {
            const auto flag = parseFlag(value);
            if (!flag)
                return std::nullopt;
            meta.lengthVerified = *flag;
        } else if (key == "validator") {
            meta.validator = value;
        } else if (key == "complete") {
            const auto flag = parseFlag(value);
            if (!flag)
                return std::nullopt;
            meta.complete = *flag;
        } else if (key == "used") {
            const auto used = http::parseDecimal(value);
            // Values above INT64_MAX would turn negative once cast into usedMs.
            if (!used || *used > static_cast<std::uint64_t>(INT64_MAX))
                return std::nullopt;
            meta.usedMs = static_cast<std::int64_t>(*used);
        } else if (key == "ranges") {
            auto ranges = RangeSet::parse(value);
            if (!ranges)
                return std::nullopt;
            meta.ranges = std::move(*ranges);
            seen |= 4;
        }
        // Unknown keys come from newer versions and are skipped.
    }
    if (seen != 7 || meta.address.empty() || hasLineBreak(meta.address))
        return std::nullopt;
    if (meta.lengthVerified && !meta.length)
        return std::nullopt;
    if (meta.length && meta.ranges.nextPresent(*meta.length) != RangeSet::npos)
        return std::nullopt;
    if (meta.complete && (!meta.length || !meta.lengthVerified || !meta.ranges.covers(0, *meta.length)))
        return std::nullopt;
    return meta;
}

} // namespace kavimo::engine
