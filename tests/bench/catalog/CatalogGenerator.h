#pragma once

#include <QString>

namespace kavimo::catalog::bench {

enum class Shape {
    Folders,      // folders of 50 programmes, each folder followed by its programmes
    SameIdChain,  // every entry has the same id and names it as parent
    SameIdSpread, // same id, under 1000 folders in turn (placed mid-tree)
    Chain,        // each entry is the child of the one before
    LastFolder,   // half the entries are folders, the other half under the last one
    FoldersFirst, // all folders first, then their programmes in turn (placed mid-tree)
};

const char* shapeName(Shape shape);

// Writes a UTF-8 catalog of `entries` entries with Chinese captions; returns
// false when the file cannot be written.
bool writeCatalog(const QString& path, Shape shape, int entries);

} // namespace kavimo::catalog::bench
