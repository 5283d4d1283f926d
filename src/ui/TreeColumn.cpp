/*
 * Builds the player page's left column: a fixed-height search frame holding the key box and the
 * magnifier picture, above a tree frame holding the catalog tree and its own scroll panel. Search
 * input goes to CatalogSearch: Enter, every text change and magnifier clicks. Expand and collapse
 * go to the navigator, and tree clicks go out again as tv1Clicked. TreeScrollBar works out the
 * thumb from the tree's height and row count, and TreeScrollPanel draws what it worked out. Both
 * are synced again after a mouse-up over the tree, a resize of the tree frame, or a change of the
 * top row.
 */
#include "ui/TreeColumn.h"

#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "catalog/CatalogSearch.h"
#include "catalog/TreeScrollBar.h"
#include "ui/CatalogTreeView.h"
#include "platform/gui/DesignedName.h"
#include "ui/TreeScrollPanel.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kavimo {
namespace {

using catalog::CatalogSearch;

} // namespace

TreeColumn::TreeColumn(catalog::CatalogModel& model, catalog::CatalogNavigator& navigator,
                       catalog::CatalogHost& host, QWidget* parent)
    : QFrame(parent), m_model(model),
      m_search(std::make_unique<CatalogSearch>(model, navigator, host)),
      m_bar(std::make_unique<catalog::TreeScrollBar>(model)) {
    named(this, "pnlTreeColumn", QStringLiteral("节目目录"));
    setFixedWidth(Width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnlSearch = named(new QFrame(this), "pnlSearch", QStringLiteral("搜索"));
    pnlSearch->setFixedHeight(SearchPanelHeight);
    edtkey = named(new QLineEdit(pnlSearch), "edtkey", CatalogSearch::searchPlaceholder());
    edtkey->setGeometry(8, 4, 175, 18);
    edtkey->setFrame(false);
    QPalette grey = edtkey->palette();
    grey.setColor(QPalette::Text, QColor(128, 128, 128));
    edtkey->setPalette(grey);
    // The box starts out showing the placeholder in grey, so focus-in must find that exact text to
    // clear it.
    edtkey->setText(CatalogSearch::searchPlaceholder());
    imgSearch = named(new QLabel(pnlSearch), "imgSearch", QStringLiteral("搜索"));
    imgSearch->setGeometry(185, 2, 21, 20);
    imgSearch->setScaledContents(true);
    imgSearch->setPixmap(QPixmap(QStringLiteral(":/art/imgSearch.png")));
    imgSearch->setCursor(Qt::PointingHandCursor);
    column->addWidget(pnlSearch);

    pnlFuncTree = named(new QFrame(this), "pnlFuncTree", QStringLiteral("节目目录"));
    auto* tree = new QVBoxLayout(pnlFuncTree);
    tree->setContentsMargins(0, 0, 0, 0);
    tv1 = new CatalogTreeView(model, pnlFuncTree);
    // The tag is set before any sync, so the row count is on the tree from the moment it exists.
    tv1->setProperty("tag", m_bar->treeRowCount());
    tree->addWidget(tv1);
    // The panel is a child of pnlFuncTree but not in its layout, so it floats over the tree;
    // placeScrollBar positions it on each resize.
    pnlScroll = new TreeScrollPanel(*m_bar, pnlFuncTree);
    column->addWidget(pnlFuncTree, 1);

    edtkey->installEventFilter(this);
    imgSearch->installEventFilter(this);
    pnlFuncTree->installEventFilter(this);

    // Enter is passed on as key code 13 along with the box's current text.
    connect(edtkey, &QLineEdit::returnPressed, this,
            [this] { m_search->edtkeyKeyDown(13, edtkey->text()); });
    connect(edtkey, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_search->edtkeyChange(text); });
    connect(tv1, &CatalogTreeView::nodeClicked, this, &TreeColumn::tv1Clicked);
    // The lambdas hold the navigator by reference, so it must outlive this column.
    connect(tv1, &CatalogTreeView::nodeExpanded, this,
            [&navigator](int node) { navigator.tv1Expanded(node); });
    connect(tv1, &CatalogTreeView::nodeCollapsed, this,
            [&navigator](int node) { navigator.tv1Collapsed(node); });
    connect(tv1, &CatalogTreeView::mouseUp, this, &TreeColumn::syncTreeScrollBar);
    // The thumb follows wheel and key scrolling too, except while it is the
    // thumb that scrolls the tree.
    connect(tv1, &CatalogTreeView::topRowChanged, this, [this] {
        if (!m_bar->thumbDragging())
            syncTreeScrollBar();
    });
}

TreeColumn::~TreeColumn() = default;

// With an empty model the bar is hidden instead of computed, and showBar below then hides the
// panel too.
void TreeColumn::syncTreeScrollBar() {
    if (m_model.isEmpty())
        m_bar->hide();
    else
        m_bar->syncTreeScrollBar(tv1->height());
    // The row count is the tree's tag, never 99: the skin leaves a control
    // tagged 99 alone.
    tv1->setProperty("tag", m_bar->treeRowCount());
    pnlScroll->showBar();
}

void TreeColumn::placeScrollBar() {
    // The panel's place depends on the tree frame's size, and the thumb depends on the height, so
    // both are redone on each resize.
    const catalog::PanelPlacement p = m_bar->place(pnlFuncTree->width(), pnlFuncTree->height());
    pnlScroll->setGeometry(p.left, p.top, p.width, p.height);
    syncTreeScrollBar();
}

void TreeColumn::imgSearchClick() {
    m_search->imgSearchClick(edtkey->text());
}

bool TreeColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlFuncTree && event->type() == QEvent::Resize) {
        placeScrollBar();
    } else if (watched == edtkey && event->type() == QEvent::FocusIn) {
        // CatalogSearch decides what the box shows on focus; only a different text is written, so
        // edtkeyChange runs only for a real change.
        const QString shown = CatalogSearch::edtkeyEnter(edtkey->text());
        if (shown != edtkey->text())
            edtkey->setText(shown);
    } else if (watched == edtkey && event->type() == QEvent::FocusOut) {
        const QString shown = CatalogSearch::edtkeyExit(edtkey->text());
        if (shown != edtkey->text())
            edtkey->setText(shown);
    } else if (watched == imgSearch && event->type() == QEvent::MouseButtonPress) {
        // A click counts only when the left button is released inside the picture; pressing and
        // then dragging off cancels it.
        return true; // the release that follows comes here too
    } else if (watched == imgSearch && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            imgSearch->rect().contains(mouse->position().toPoint()))
            imgSearchClick();
    }
    // Handled events still fall through to the base class, so the tree frame and the key box also
    // get their resize and focus events.
    return QFrame::eventFilter(watched, event);
}

} // namespace kavimo
