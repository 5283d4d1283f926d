/*
 * Picks and starts the programme to play next, previous or at random among the current node's
 * siblings, walking the catalog tree directly and skipping folders and nodes with children. The
 * sibling helpers assume pre-order numbering: a node's subtree takes the indices right after it,
 * so node - 1 is either the parent or inside the previous sibling's subtree. Starting a programme
 * selects its node and runs the navigator's click. The mode in m_playMode decides only automatic
 * ends, and random picks come from the replaceable m_draw.
 */
#include "playback/PlayList.h"

#include "catalog/CatalogHost.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "platform/IniProfile.h"
#include "playback/PlayerSurface.h"
#include "playback/TransportViews.h"

#include <random>

namespace kavimo {

using catalog::NoNode;

namespace {

// The engine sits in a shared_ptr that the returned function captures, so every copy of the
// function continues one sequence.
PlayList::RandomDraw clockSeededDraw() {
    // Seeded once: reseeding from a clock of whole seconds would repeat the
    // same draw for every end within one second.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine](int lowest, int highest) {
        return std::uniform_int_distribution<int>(lowest, highest)(*engine);
    };
}

} // namespace

PlayList::PlayList(catalog::CatalogModel& model, catalog::CatalogNavigator& navigator,
                   catalog::CatalogHost& host, PlayerSurface& surface, PlayModeView& view,
                   QString localIniPath, QString playMode)
    : m_model(model), m_navigator(navigator), m_host(host), m_surface(surface), m_view(view),
      m_localIniPath(std::move(localIniPath)), m_playMode(std::move(playMode)),
      m_draw(clockSeededDraw()) {}

void PlayList::setPlayMode(const QString& mode) {
    WriteIniValue(m_localIniPath, QStringLiteral("Info"), QStringLiteral("11"), mode);
    m_playMode = mode;
    showPlayMode();
}

void PlayList::showPlayMode() {
    // Cleared first, so a mode that is not a number leaves no glyph.
    m_view.setPlayModeGlyph(-1);
    bool ok = false;
    const int index = m_playMode.toInt(&ok);
    if (!ok)
        return; // no glyph, the menu as it was
    // Only 0..3 have a glyph; a numeric mode such as "7" shows none and is still passed on to the
    // menu.
    m_view.setPlayModeGlyph(index >= 0 && index <= 3 ? index : -1);
    m_view.checkPlayModeItem(index);
}

void PlayList::btnNextClick() {
    m_surface.setPlayTimerEnabled(false);
    playNext(false);
}

void PlayList::btnPreClick() {
    m_surface.setPlayTimerEnabled(false);
    playPrevious();
}

void PlayList::startNode(int node) {
    // Select first: the click action works on the tree's selection.
    m_model.select(node);
    m_navigator.tv1Click();
}

bool PlayList::isProgramme(int node) const {
    return !m_model.hasChildren(node) && !m_model.isFolder(node);
}

int PlayList::firstSibling(int node) const {
    const int parent = m_model.parent(node);
    return parent == NoNode ? m_model.firstTopLevel() : m_model.firstChild(parent);
}

// O(depth): the node before this one is the previous sibling or lies in its
// subtree.
int PlayList::previousSibling(int node) const {
    const int parent = m_model.parent(node);
    // Node 0 is first in the tree, and node - 1 equal to the parent means node is its first child.
    if (node == 0 || node - 1 == parent)
        return NoNode;
    int n = node - 1;
    // Climb from node - 1 to the ancestor that shares the parent: with children 4 and 7 under node
    // 3, 5 under 4 and 6 under 5, starting from 7 goes 6, 5, 4 and gives 4.
    while (m_model.parent(n) != parent)
        n = m_model.parent(n);
    return n;
}

int PlayList::lastSibling(int node) const {
    const int parent = m_model.parent(node);
    // The last index of the parent's subtree (its size counts the parent itself), or of the whole
    // tree at the top level; climbing from there reaches the last sibling.
    int n = parent == NoNode ? m_model.count() - 1 : parent + m_model.subtreeSize(parent) - 1;
    while (m_model.parent(n) != parent)
        n = m_model.parent(n);
    return n;
}

int PlayList::nextProgramme(int node) const {
    for (int n = m_model.nextSibling(node); n != NoNode; n = m_model.nextSibling(n))
        if (isProgramme(n))
            return n;
    return NoNode;
}

int PlayList::previousProgramme(int node) const {
    for (int n = previousSibling(node); n != NoNode; n = previousSibling(n))
        if (isProgramme(n))
            return n;
    return NoNode;
}

int PlayList::firstProgramme(int node) const {
    const int first = firstSibling(node);
    return isProgramme(first) ? first : nextProgramme(first);
}

int PlayList::lastProgramme(int node) const {
    const int last = lastSibling(node);
    return isProgramme(last) ? last : previousProgramme(last);
}

// Any programme of the run other than the current one, all equally likely;
// the current one again only when it is alone.
int PlayList::randomProgramme(int current) const {
    int count = 0;
    int currentPlace = -1;
    for (int n = firstProgramme(current); n != NoNode; n = nextProgramme(n)) {
        if (n == current)
            currentPlace = count;
        ++count;
    }
    if (count == 0)
        return NoNode;
    int place = 0;
    // Current is not among the programmes (a folder, say), so any place may come up.
    if (currentPlace < 0)
        place = m_draw(0, count - 1);
    else if (count > 1) {
        // Draw among the other count - 1 places and step over the current one: with count 4 and
        // current at place 1, draws 0, 1 and 2 give places 0, 2 and 3. A lone current keeps place
        // 0.
        place = m_draw(0, count - 2);
        if (place >= currentPlace)
            ++place;
    }
    int n = firstProgramme(current);
    for (; place > 0; --place)
        n = nextProgramme(n);
    return n;
}

void PlayList::playNext(bool automatic) {
    const int cur = m_navigator.currentNodeIndex();
    if (cur < 0 || cur > m_model.count() - 1)
        return;
    int target = NoNode;
    // The next button and loop mode wrap from the last programme to the first.
    if (!automatic || m_playMode == QLatin1String("0")) {
        target = nextProgramme(cur);
        if (target == NoNode)
            target = firstProgramme(cur);
    } else if (m_playMode == QLatin1String("1")) {
        target = nextProgramme(cur);
        if (target == NoNode) {
            // Off before the box opens: no tick can show the message again.
            m_surface.setPlayTimerEnabled(false);
            m_host.ShowInfoMessage(QStringLiteral("节目列表按顺序播放完成!"));
            return;
        }
    } else if (m_playMode == QLatin1String("3")) {
        target = randomProgramme(cur);
    } else {
        // The same programme from its beginning; selected again, since the
        // tree's selection may have moved to a folder meanwhile.
        target = cur;
    }
    // Repeat mode can hold a folder, and firstProgramme can find nothing; neither case starts
    // anything.
    if (target != NoNode && isProgramme(target))
        startNode(target);
}

void PlayList::playPrevious() {
    const int cur = m_navigator.currentNodeIndex();
    if (cur < 0 || cur > m_model.count() - 1)
        return;
    int target = previousProgramme(cur);
    if (target == NoNode)
        target = lastProgramme(cur);
    if (target != NoNode)
        startNode(target);
}

} // namespace kavimo
