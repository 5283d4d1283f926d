#include "catalog/TreeScrollBar.h"

#include "catalog/CatalogModel.h"
#include "platform/RoundHalfEven.h"

#include <algorithm>
#include <cmath>

namespace kavimo::catalog {

TreeScrollBar::TreeScrollBar(CatalogModel& model) : m_model(model) {}

PanelPlacement TreeScrollBar::place(int funcTreeWidth, int funcTreeHeight) {
    m_panelHeight = funcTreeHeight - 3;
    return {funcTreeWidth - Width, 1, Width, m_panelHeight};
}

void TreeScrollBar::stackFromTop(int topCapTop, int bodyHeight) {
    m_thumb.topCapTop = topCapTop;
    m_thumb.bodyTop = topCapTop + ThumbCapHeight;
    m_thumb.bodyHeight = bodyHeight;
    m_thumb.bottomCapTop = m_thumb.bodyTop + bodyHeight;
}

void TreeScrollBar::stackFromBottom(int bottomCapTop, int bodyHeight) {
    m_thumb.bottomCapTop = bottomCapTop;
    m_thumb.bodyHeight = bodyHeight;
    m_thumb.bodyTop = bottomCapTop - bodyHeight;
    m_thumb.topCapTop = m_thumb.bodyTop - ThumbCapHeight;
}

bool TreeScrollBar::syncTreeScrollBar(int treeHeight) {
    // Only displayed rows are visited: a closed folder's subtree is skipped
    // whole, so a large catalog with one branch open costs little.
    const int top = m_model.topRow();
    int rows = 0;
    int above = 0;
    for (int n = m_model.firstTopLevel(); n != NoNode; n = m_model.nextDisplayed(n)) {
        ++rows;
        if (top != NoNode && n < top)
            ++above;
    }
    m_treeRowCount = rows == 99 ? 100 : rows;

    const double rowsHeight = double(rows) * RowPitch;
    if (rowsHeight < treeHeight) {
        m_visible = false;
        return false;
    }
    const int usable = trackBodyHeight() - 4;
    const int body = std::max(
        MinBodyHeight, roundHalfEven(usable * double(treeHeight) / rowsHeight).value_or(0) - 40);
    m_visible = true;
    // above x step, with step = (usable - body) / rows, multiplied out first
    // so that a position that is exactly half a pixel rounds as it should.
    const double aboveOffset = double(above) * (usable - body) / rows;

    if (above == 0)
        stackFromTop(Margin, body);
    else if (rows - above < double(treeHeight) / RowPitch)
        stackFromBottom(m_panelHeight - Margin - ThumbCapHeight, body);
    else
        stackFromTop(roundHalfEven(aboveOffset).value_or(0) + Margin, body);
    return true;
}

void TreeScrollBar::thumbMouseDown(int y) {
    m_thumbDragging = true;
    m_thumbGrabY = y;
}

// The n-th displayed row counted from 1, or the last one when there are
// fewer: a thumb pinned at the bottom maps just past the last row, and the
// tree should then show its end rather than stay where it was.
int TreeScrollBar::nthDisplayedRow(int n) const {
    int count = 0;
    int last = NoNode;
    for (int node = m_model.firstTopLevel(); node != NoNode; node = m_model.nextDisplayed(node)) {
        last = node;
        if (++count == n)
            return node;
    }
    return last;
}

int TreeScrollBar::thumbMouseMove(int y) {
    if (!m_thumbDragging)
        return NoNode;
    const int body = m_thumb.bodyHeight;
    const int newTop = m_thumb.bodyTop + (y - m_thumbGrabY);
    const int lowest = m_panelHeight - Margin - ThumbCapHeight - body;
    if (newTop < ThumbCapHeight + Margin)
        stackFromTop(Margin, body);
    else if (newTop > lowest)
        stackFromBottom(m_panelHeight - Margin - ThumbCapHeight, body);
    else
        stackFromTop(newTop - ThumbCapHeight, body);

    if (m_treeRowCount == 0)
        return NoNode;
    // target = offset / step, step = (usable - body) / treeRowCount.
    const int travel = trackBodyHeight() - 4 - body;
    // A thumb as long as the track (a stale row count) maps to no row.
    if (travel <= 0)
        return NoNode;
    const auto target = roundHalfEven(double(m_thumb.topCapTop - Margin) * m_treeRowCount / travel);
    if (!target || *target < 0)
        return NoNode;
    const int node = nthDisplayedRow(*target + 1);
    if (node != NoNode)
        m_model.setTopRow(node);
    return node;
}

} // namespace kavimo::catalog
