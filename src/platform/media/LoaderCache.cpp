#include "platform/media/LoaderCache.h"

#include <cstdint>
#include <cstring>

namespace kavimo {

namespace {

// The old format ("ld.so-1.7.0", 12-byte entries) may precede the new one;
// only the new one is read. Its string offsets count from its own header.
constexpr std::string_view kOldMagic = "ld.so-1.7.0";
constexpr std::size_t kOldHeader = 16;
constexpr std::size_t kOldEntry = 12;
constexpr std::string_view kNewMagic = "glibc-ld.so.cache1.1";
constexpr std::size_t kNewHeader = 48;
constexpr std::size_t kNewEntry = 24;

std::uint32_t word(std::string_view data, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, data.data() + at, sizeof value);
    return value;
}

// The NUL-terminated text at offset, or nothing when it runs off the end.
std::string_view text(std::string_view data, std::uint32_t offset) {
    if (offset >= data.size())
        return {};
    const std::size_t end = data.find('\0', offset);
    return end == std::string_view::npos ? std::string_view() : data.substr(offset, end - offset);
}

} // namespace

std::vector<std::string> loaderCachePaths(std::string_view cache, std::string_view name) {
    std::size_t start = 0;
    if (cache.starts_with(kOldMagic) && cache.size() >= kOldHeader) {
        const std::uint64_t oldCount = word(cache, kOldMagic.size() + 1);
        const std::uint64_t end = kOldHeader + oldCount * kOldEntry;
        start = std::size_t((end + 7) & ~std::uint64_t(7)); // the new header is aligned to 8
        if (end > cache.size())
            return {};
    }
    if (start > cache.size())
        return {};
    const std::string_view table = cache.substr(start);
    if (!table.starts_with(kNewMagic) || table.size() < kNewHeader)
        return {};
    const std::uint64_t count = word(table, kNewMagic.size());
    if (count > (table.size() - kNewHeader) / kNewEntry)
        return {};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kNewHeader + i * kNewEntry;
        const std::string_view path = text(table, word(table, entry + 8));
        if (!path.empty() && text(table, word(table, entry + 4)) == name)
            paths.emplace_back(path);
    }
    return paths;
}

} // namespace kavimo
