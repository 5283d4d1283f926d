#pragma once

#include <QByteArrayView>
#include <QString>

namespace kavimo::catalog {

class CatalogModel;

enum class LoadStatus {
    Loaded,     // the file was read; the tree holds what it could place
    Missing,    // no such file: nothing changed
    Unreadable, // the file exists but cannot be opened: nothing changed
    Malformed,  // not well-formed XML: nothing changed
};

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    QString error; // the parser's message when Malformed
    int errorLine = 0;
    int entries = 0; // children of the document element
    int placed = 0;  // nodes made from them
};

// Reads a catalog file and appends its entries to the model (which it does
// not clear). Any encoding that the XML declaration names is read. Each child
// of the document element is one entry with the child elements type, id, pid
// and name, found by name in any order; their texts are used as they stand.
// An entry that lacks one of them, or whose parent is not yet in the tree, is
// left out; the rest of the file still loads. A file that is not well-formed
// loads nothing at all. After a load that leaves any node in the tree, every
// node is closed, node 0 is selected and opened.
class CatalogLoader {
public:
    static LoadResult loadFile(CatalogModel& model, const QString& path);
    static LoadResult loadBytes(CatalogModel& model, QByteArrayView xml);
};

} // namespace kavimo::catalog
