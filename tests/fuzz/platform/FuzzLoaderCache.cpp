// Reads the dynamic loader's cache from arbitrary bytes; every path found
// must lie inside the input.
#include "platform/media/LoaderCache.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view cache(reinterpret_cast<const char*>(data), size);
    for (const char* name : {"libmpv.so.2", "libmpv.so", ""}) {
        for (const std::string& path : kavimo::loaderCachePaths(cache, name)) {
            if (path.empty() || cache.find(path) == std::string_view::npos)
                std::abort();
        }
    }
    return 0;
}
