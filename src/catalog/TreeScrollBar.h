#pragma once

namespace kavimo::catalog {

class CatalogModel;

// Where the thumb's three images stand inside the scroll panel (y positions
// in panel pixels); they are always stacked without a gap.
struct ThumbPlacement {
    int topCapTop = 0;
    int bodyTop = 0;
    int bodyHeight = 0;
    int bottomCapTop = 0;

    friend bool operator==(const ThumbPlacement&, const ThumbPlacement&) = default;
};

// Where the scroll panel stands over the tree's right edge.
struct PanelPlacement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The arithmetic of the tree's own scroll bar: a track of three images and a
// thumb of three (top cap, stretched body, bottom cap). Rows are counted at
// 28 pixels each, more than the tree's 24-pixel rows, so the thumb is a
// little shorter than a true proportion. Dragging the thumb body makes a
// catalog row the tree's top row.
class TreeScrollBar {
public:
    static constexpr int Width = 13;
    static constexpr int TrackCapHeight = 9;
    static constexpr int ThumbCapHeight = 3;
    static constexpr int Margin = 8;
    static constexpr int RowPitch = 28;
    // Shortest thumb body: a long catalog would otherwise give the body a
    // height of zero or less, and nothing to grab.
    static constexpr int MinBodyHeight = 10;

    explicit TreeScrollBar(CatalogModel& model);

    // Places the panel over the right edge of the tree's panel.
    PanelPlacement place(int funcTreeWidth, int funcTreeHeight);
    int panelHeight() const { return m_panelHeight; }
    void setPanelHeight(int height) { m_panelHeight = height; }
    int trackBodyHeight() const { return m_panelHeight - 2 * TrackCapHeight; }

    // Counts the displayed rows and those above the top row, stores the row
    // count and hides the bar when all rows fit in treeHeight; otherwise sizes
    // and places the thumb. Returns whether the bar is shown.
    bool syncTreeScrollBar(int treeHeight);
    // An empty tree has no bar.
    void hide() { m_visible = false; }

    bool isVisible() const { return m_visible; }
    // Displayed rows at the last recomputation; 99 is kept as 100 (the tag
    // value 99 marks a control the skin leaves alone).
    int treeRowCount() const { return m_treeRowCount; }
    const ThumbPlacement& thumb() const { return m_thumb; }

    // The thumb drag; y is the pointer's position inside the thumb body.
    void thumbMouseDown(int y);
    // Moves the thumb and returns the node made the top row, or NoNode when
    // the tree does not scroll.
    int thumbMouseMove(int y);
    void thumbMouseUp() { m_thumbDragging = false; }
    bool thumbDragging() const { return m_thumbDragging; }

private:
    void stackFromTop(int topCapTop, int bodyHeight);
    void stackFromBottom(int bottomCapTop, int bodyHeight);
    int nthDisplayedRow(int n) const;

    CatalogModel& m_model;
    // The designed placement, until the first recomputation.
    int m_panelHeight = 137;
    ThumbPlacement m_thumb{9, 12, 105, 117};
    int m_treeRowCount = 1;
    bool m_visible = true;
    bool m_thumbDragging = false;
    int m_thumbGrabY = 0;
};

} // namespace kavimo::catalog
