#pragma once

#include <optional>
#include <string_view>

namespace kavimo::catalog {

// Type codes of catalog entries and the tree images that follow from them.
namespace ItemType {

inline constexpr std::string_view Folder = "0";

// Only the exact text "0" is a folder; every other type is a programme.
inline bool isFolder(std::string_view type) { return type == Folder; }

// Image of a node made by the loader: 0 for a folder, the type's value + 2
// for a numeric programme type, and the default 0 when the type is no number.
int loadedImage(std::string_view type);

// Image of a search hit: the type's value + 2 (a folder hit shows 2), or the
// default 0 when the type is no number.
int hitImage(std::string_view type);

inline constexpr int ClosedFolderImage = 0;
inline constexpr int OpenFolderImage = 1;

} // namespace ItemType
} // namespace kavimo::catalog
