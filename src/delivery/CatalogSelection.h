#pragma once

#include <QString>

namespace kavimo {

namespace catalog {
class CatalogModel;
}

// Selects the catalog node whose item has exactly this id, the one with the
// highest absolute index when several have it: the whole tree is collapsed,
// then that node is selected, opened and scrolled into view. Without a match
// the tree ends collapsed with no node selected. Returns the node's absolute
// index, or -1.
int SelectNodeById(catalog::CatalogModel& model, const QString& id);

} // namespace kavimo
