#include "ui/CatalogTreeView.h"

#include "catalog/CatalogItemModel.h"
#include "catalog/CatalogModel.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QStyle>

namespace kavimo {
namespace {

using catalog::CatalogItemModel;

// Icons for the tree's image indexes: 0 closed folder, 1 open folder,
// 3 and 6 video, 4 audio, 5 text.
class TreeLook : public QIdentityProxyModel {
public:
    explicit TreeLook(QStyle* style) : m_style(style) {}
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DecorationRole)
            return QIdentityProxyModel::data(index, role);
        switch (QIdentityProxyModel::data(index, CatalogItemModel::ImageIndexRole).toInt()) {
        case 0: return m_style->standardIcon(QStyle::SP_DirClosedIcon);
        case 1: return m_style->standardIcon(QStyle::SP_DirOpenIcon);
        case 3:
        case 6: return m_style->standardIcon(QStyle::SP_MediaPlay);
        case 4: return m_style->standardIcon(QStyle::SP_MediaVolume);
        case 5: return m_style->standardIcon(QStyle::SP_FileIcon);
        default: return QVariant();
        }
    }

private:
    QStyle* m_style;
};

} // namespace

CatalogTreeView::CatalogTreeView(catalog::CatalogModel& catalog, QWidget* parent)
    : QTreeView(parent), m_catalog(catalog),
      m_model(std::make_unique<CatalogItemModel>(catalog)) {
    setObjectName(QStringLiteral("tv1"));
    auto look = std::make_unique<TreeLook>(style());
    look->setSourceModel(m_model.get());
    m_look = std::move(look);
    setModel(m_look.get());
    header()->hide();
    setIndentation(15);
    setUniformRowHeights(true);
    setStyleSheet(QStringLiteral("QTreeView::item{height:24px;}"));
    setExpandsOnDoubleClick(false);

    auto toView = [this](const QModelIndex& source) {
        return static_cast<QIdentityProxyModel*>(m_look.get())->mapFromSource(source);
    };
    auto nodeOf = [this](const QModelIndex& index) {
        return m_model->nodeOf(static_cast<QIdentityProxyModel*>(m_look.get())->mapToSource(index));
    };
    // The catalog keeps the open/closed state and the selection; the view follows it.
    connect(m_model.get(), &CatalogItemModel::nodeExpandedChanged, this,
            [this, toView](const QModelIndex& index, bool expanded) {
                m_syncing = true;
                setExpanded(toView(index), expanded);
                m_syncing = false;
            });
    connect(m_model.get(), &CatalogItemModel::nodeSelected, this,
            [this, toView](const QModelIndex& index) {
                m_syncing = true;
                setCurrentIndex(toView(index));
                m_syncing = false;
            });
    connect(m_model.get(), &CatalogItemModel::scrollToRequested, this,
            [this, toView](const QModelIndex& index) { scrollTo(toView(index)); });
    // The branch arrows open and close folders too.
    connect(this, &QTreeView::expanded, this, [this, nodeOf](const QModelIndex& index) {
        if (!m_syncing)
            m_catalog.setExpanded(nodeOf(index), true);
    });
    connect(this, &QTreeView::collapsed, this, [this, nodeOf](const QModelIndex& index) {
        if (!m_syncing)
            m_catalog.setExpanded(nodeOf(index), false);
    });
    connect(this, &QTreeView::clicked, this, [this, nodeOf](const QModelIndex& index) {
        const int node = nodeOf(index);
        if (node == catalog::NoNode)
            return;
        m_catalog.select(node);
        emit nodeClicked(node);
    });
}

CatalogTreeView::~CatalogTreeView() {
    setModel(nullptr);
}

} // namespace kavimo
