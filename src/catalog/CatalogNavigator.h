#pragma once

#include "catalog/CatalogLoader.h"

#include <QString>

namespace kavimo::catalog {

class CatalogHost;
class CatalogModel;

// Channel switching and the tree's click action. Holds the channel shown and
// the absolute index of the current programme; remembers the last programme
// of each channel in local.ini, section "Info", under the channel's number.
class CatalogNavigator {
public:
    // programFolder ends with "/"; catalogs are read from
    // programFolder + "Resource/xml/". local.ini is localIniPath, or
    // programFolder + "Config/local.ini" when that is empty.
    CatalogNavigator(CatalogModel& model, CatalogHost& host, QString programFolder,
                     QString localIniPath = QString());

    int currentChannel() const { return m_currentChannel; }
    void setCurrentChannel(int channel) { m_currentChannel = channel; }
    int currentNodeIndex() const { return m_currentNodeIndex; }
    void setCurrentNodeIndex(int index) { m_currentNodeIndex = index; }

    QString catalogPath(int channel) const;
    QString localIniPath() const;

    // Appends the catalog of the current channel; reloadCatalog clears first.
    // A missing or malformed file leaves the tree as it was (empty after a
    // reload).
    LoadResult loadCatalog();
    LoadResult reloadCatalog();

    // From the channel check on: nothing happens when channel is already
    // shown (returns false); otherwise the channel's catalog is loaded, its
    // remembered programme (or the first programme at or after a remembered
    // folder) selected and clicked. Showing the player page and the hint is
    // the window's part.
    bool changeChannel(int channel);

    // Acts on the selected node: a node with children opens or closes, and
    // only its branch stays open; a programme is remembered and played; an
    // empty folder does nothing.
    void tv1Click();

    // The tree opened or closed node (a click on its button, a key): the
    // model's state follows, with the open or closed folder image.
    void tv1Expanded(int node);
    void tv1Collapsed(int node);

    // Children of node counted in depth-first order up to the first node of
    // another level (a child with children of its own ends the count after
    // itself). 0 for NoNode or a node without children.
    int countChildItems(int node) const;

private:
    void rememberIndex(int channel, int index);

    CatalogModel& m_model;
    CatalogHost& m_host;
    QString m_programFolder;
    QString m_localIniPath;
    int m_currentChannel = -1;
    int m_currentNodeIndex = 0;
};

} // namespace kavimo::catalog
