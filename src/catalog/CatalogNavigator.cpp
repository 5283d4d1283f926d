/*
 * Switches the catalog tree between channels and acts on clicks. changeChannel reloads the model
 * from the channel's XML file, restores the programme remembered in local.ini and passes it to
 * tv1Click. tv1Click opens a branch, or plays the item through the host and records its index. The
 * current index is an absolute model position, so it means something only until the next reload.
 */
#include "catalog/CatalogNavigator.h"

#include "base/Decimal.h"
#include "catalog/CatalogHost.h"
#include "catalog/CatalogModel.h"
#include "catalog/ItemType.h"
#include "platform/IniProfile.h"

#include <optional>

namespace kavimo::catalog {

CatalogNavigator::CatalogNavigator(CatalogModel& model, CatalogHost& host, QString programFolder,
                                   QString localIniPath)
    : m_model(model), m_host(host), m_programFolder(std::move(programFolder)),
      m_localIniPath(localIniPath.isEmpty() ? m_programFolder + QStringLiteral("Config/local.ini")
                                            : std::move(localIniPath)) {}

// Channel 3 with programFolder "/app/" gives "/app/Resource/xml/3.xml".
QString CatalogNavigator::catalogPath(int channel) const {
    return m_programFolder + QStringLiteral("Resource/xml/") + QString::number(channel) +
           QStringLiteral(".xml");
}

QString CatalogNavigator::localIniPath() const {
    return m_localIniPath;
}

LoadResult CatalogNavigator::loadCatalog() {
    LoadResult result = CatalogLoader::loadFile(m_model, catalogPath(m_currentChannel));
    // Only a successful load into a non-empty model resets the current programme to the first
    // node.
    if (result.status == LoadStatus::Loaded && !m_model.isEmpty())
        m_currentNodeIndex = 0;
    return result;
}

LoadResult CatalogNavigator::reloadCatalog() {
    m_model.clear();
    return loadCatalog();
}

void CatalogNavigator::rememberIndex(int channel, int index) {
    // A failed write (local.ini missing) changes nothing else.
    WriteIniValue(localIniPath(), QStringLiteral("Info"), QString::number(channel),
                  QString::number(index));
}

bool CatalogNavigator::changeChannel(int channel) {
    if (channel == m_currentChannel)
        return false;
    m_currentChannel = channel;
    reloadCatalog();

    const QString key = QString::number(channel);
    const std::optional<int> remembered = parseDecimal<int>(
        ReadIniValue(localIniPath(), QStringLiteral("info"), key), DecimalSign::Allowed);
    // A missing, unparsable or negative entry means node 0; an index past the end, such as 12 in a
    // 10-node tree, also falls back to 0.
    m_currentNodeIndex = remembered && *remembered >= 0 ? *remembered : 0;
    if (m_currentNodeIndex > m_model.count() - 1)
        m_currentNodeIndex = 0;
    if (m_model.isEmpty()) {
        // Nothing to select or play: the player page stays empty.
        m_model.select(NoNode);
        return true;
    }
    // A remembered folder is replaced by the first programme at or after it in depth-first order,
    // and that index is written back; if none follows, the folder itself stays selected.
    if (m_model.isFolder(m_currentNodeIndex)) {
        for (int i = m_currentNodeIndex; i < m_model.count(); ++i) {
            if (!m_model.isFolder(i)) {
                m_currentNodeIndex = i;
                rememberIndex(channel, i);
                break;
            }
        }
    }
    m_model.select(m_currentNodeIndex);
    tv1Click();
    return true;
}

void CatalogNavigator::tv1Click() {
    const int node = m_model.selected();
    if (node == NoNode)
        return;
    // The toggle comes first because collapseAllExcept leaves node and its ancestors alone, so the
    // new state survives while every other branch closes.
    if (m_model.hasChildren(node)) {
        m_model.setExpanded(node, !m_model.isExpanded(node));
        m_model.collapseAllExcept(node);
        return;
    }
    // A folder with no children has nothing to open or play.
    if (m_model.isFolder(node))
        return;
    m_currentNodeIndex = node;
    rememberIndex(m_currentChannel, node);
    m_host.playItem(m_model.item(node));
}

void CatalogNavigator::tv1Expanded(int node) {
    if (m_model.contains(node))
        m_model.setExpanded(node, true);
}

void CatalogNavigator::tv1Collapsed(int node) {
    if (m_model.contains(node))
        m_model.setExpanded(node, false);
}

int CatalogNavigator::countChildItems(int node) const {
    if (node == NoNode || !m_model.contains(node) || !m_model.hasChildren(node))
        return 0;
    const int childLevel = m_model.level(node) + 1;
    int count = 0;
    // Walks depth-first from the first child and stops at the first node off the child level, so
    // children 5, 6 (holding 7) and 8 give a count of 2.
    for (int n = m_model.firstChild(node); n != NoNode && m_model.level(n) == childLevel;
         n = m_model.next(n))
        ++count;
    return count;
}

} // namespace kavimo::catalog
