#include "ui/CatalogTreeView.h"

#include "catalog/CatalogItemModel.h"
#include "catalog/CatalogModel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <array>

namespace kavimo {
namespace {

using catalog::CatalogItemModel;

const QColor kBackground(237, 238, 238);
const QColor kText(68, 68, 68);
const QColor kSelection(136, 179, 221);
constexpr int kImageSize = 16;
constexpr int kImageCount = 8;

// Draws a row as the tree control does: the node's image from the 8-image
// list (none for an index beyond it, such as the archives' 12 and 13), then
// the caption; the selection colour is laid under the whole row by the view.
class TreeRowDelegate : public QStyledItemDelegate {
public:
    explicit TreeRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {
        for (int i = 0; i < kImageCount; ++i)
            m_images[std::size_t(i)] = QPixmap(QStringLiteral(":/art/tree%1.png").arg(i));
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString caption = index.data(Qt::DisplayRole).toString();
        return {4 + kImageSize + 4 + option.fontMetrics.horizontalAdvance(caption) + 4,
                CatalogTreeView::RowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const int image = index
                              .data(selected ? CatalogItemModel::SelectedImageIndexRole
                                             : CatalogItemModel::ImageIndexRole)
                              .toInt();
        const QRect r = option.rect;
        const QRect imageRect(r.left() + 2, r.top() + (r.height() - kImageSize) / 2, kImageSize,
                              kImageSize);
        if (image >= 0 && image < kImageCount && !m_images[std::size_t(image)].isNull())
            painter->drawPixmap(imageRect, m_images[std::size_t(image)]);
        const QRect textRect = r.adjusted(2 + kImageSize + 4, 0, -2, 0);
        const QString caption = option.fontMetrics.elidedText(
            index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
        painter->setPen(kText);
        painter->setFont(option.font);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
    }

private:
    std::array<QPixmap, kImageCount> m_images;
};

} // namespace

CatalogTreeView::CatalogTreeView(catalog::CatalogModel& catalog, QWidget* parent)
    : QTreeView(parent), m_catalog(catalog), m_model(std::make_unique<CatalogItemModel>(catalog)) {
    setObjectName(QStringLiteral("tv1"));
    setAccessibleDescription(QStringLiteral("tv1"));
    setAccessibleName(QStringLiteral("节目目录"));
    setModel(m_model.get());
    setItemDelegate(new TreeRowDelegate(this));

    // Flat and borderless; the column's own scroll bar replaces the system's,
    // the wheel and the keys still scroll.
    header()->hide();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(false);
    setIndentation(Indent);
    // Every row is 24 pixels: the view lays out a million rows without
    // asking each one for its size.
    setUniformRowHeights(true);
    // Folders open only through tv1Click, never by a key or a double click.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setAllColumnsShowFocus(false);

    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    QPalette p = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, kBackground);
        p.setColor(g, QPalette::Window, kBackground);
        p.setColor(g, QPalette::Text, kText);
        // The selection stays light blue while the tree has no focus.
        p.setColor(g, QPalette::Highlight, kSelection);
        p.setColor(g, QPalette::HighlightedText, kText);
    }
    setPalette(p);
    setAutoFillBackground(true);

    // The catalog keeps the open/closed state, the selection and the top
    // row; the view follows it.
    connect(m_model.get(), &CatalogItemModel::nodeExpandedChanged, this,
            [this](const QModelIndex& index, bool expanded) {
                m_syncing = true;
                setExpanded(index, expanded);
                m_syncing = false;
            });
    connect(m_model.get(), &CatalogItemModel::nodeSelected, this, [this](const QModelIndex& index) {
        m_syncing = true;
        if (index.isValid())
            setCurrentIndex(index);
        else
            selectionModel()->clear();
        m_syncing = false;
    });
    connect(m_model.get(), &CatalogItemModel::scrollToRequested, this,
            [this](const QModelIndex& index) { scrollTo(index); });
    connect(m_model.get(), &CatalogItemModel::topRowRequested, this,
            &CatalogTreeView::followTopRow);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!m_syncing)
            emit nodeExpanded(nodeAt(index));
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!m_syncing)
            emit nodeCollapsed(nodeAt(index));
    });
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        // The second click of a double click does nothing: a double click
        // acts once, like a single click.
        const int node = nodeAt(index);
        if (m_afterDoubleClick || node == catalog::NoNode)
            return;
        m_catalog.select(node);
        emit nodeClicked(node);
    });
}

CatalogTreeView::~CatalogTreeView() {
    setModel(nullptr);
}

int CatalogTreeView::nodeAt(const QModelIndex& index) const {
    return m_model->nodeOf(index);
}

QModelIndex CatalogTreeView::indexOfNode(int node) const {
    return m_model->indexOfNode(node);
}

int CatalogTreeView::topNode() const {
    return nodeAt(indexAt(QPoint(0, 0)));
}

void CatalogTreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    m_afterDoubleClick = false;
    emit mouseUp();
}

void CatalogTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press before it already selected the row; the release after it is
    // no click of its own.
    m_afterDoubleClick = true;
    event->accept();
}

void CatalogTreeView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {
    // No expand buttons and no lines.
}

void CatalogTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // Whole-row selection, indentation included.
    if (selectionModel()->isSelected(index))
        painter->fillRect(QRect(0, option.rect.top(), viewport()->width(), option.rect.height()),
                          kSelection);
    QTreeView::drawRow(painter, option, index);
}

void CatalogTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // A key or a press moved the selection: the catalog's selection follows,
    // nothing opens or plays.
    if (m_syncing || !current.isValid())
        return;
    m_syncing = true;
    m_catalog.select(nodeAt(current));
    m_syncing = false;
}

void CatalogTreeView::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    if (dy == 0)
        return;
    const int top = topNode();
    if (top != m_catalog.topRow()) {
        m_syncing = true;
        m_catalog.setTopRow(top);
        m_syncing = false;
    }
    emit topRowChanged();
}

void CatalogTreeView::followTopRow(const QModelIndex& index) {
    if (m_syncing || !index.isValid())
        return;
    scrollTo(index, QAbstractItemView::PositionAtTop);
}

} // namespace kavimo
