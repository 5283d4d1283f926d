#include "delivery/CatalogSelection.h"

#include "catalog/CatalogModel.h"

namespace kavimo {

int SelectNodeById(catalog::CatalogModel& model, const QString& id) {
    const QByteArray wanted = id.toUtf8();
    const std::string_view key(wanted.constData(), std::size_t(wanted.size()));
    int found = catalog::NoNode;
    for (int node = 0; node < model.count(); ++node) {
        if (model.idUtf8(node) == key)
            found = node;
    }
    // Every node that does not match is unselected, so without a match no
    // selection is left; with one, selecting it replaces any other.
    model.collapseAll();
    model.select(found);
    if (found != catalog::NoNode) {
        model.setExpanded(found, true);
        model.ensureVisible(found);
    }
    return found;
}

} // namespace kavimo
