#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavimo {

// The paths the dynamic loader's cache (ld.so.cache, as ldconfig writes it)
// gives for the library name (a soname such as "libmpv.so.2"), in the
// cache's order. Empty for a name it lacks or a file it cannot read.
std::vector<std::string> loaderCachePaths(std::string_view cache, std::string_view name);

} // namespace kavimo
