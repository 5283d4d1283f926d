#pragma once

#include <QString>
#include <functional>

namespace kavimo {

class PlayModeView;
class PlayerSurface;

namespace catalog {
class CatalogHost;
class CatalogModel;
class CatalogNavigator;
} // namespace catalog

// The play list: the programmes that share the current programme's folder,
// walked in the catalog tree itself (no list is built), and the four play
// modes, remembered in local.ini section "Info" key "11":
// "0" loop the folder, "1" play the folder once, "2" repeat the programme,
// "3" random. Any other mode repeats the programme.
//
// The run of a programme holds its sibling programmes only: folder nodes
// among them are skipped, so next, previous and random never land on a
// folder (whose click would only open or close it, and the timer would
// click it again every second). Programmes at the top level of the tree form
// a run of their own, the top level standing in for the folder.
class PlayList {
public:
    // Returns a whole number in [lowest, highest], uniformly.
    using RandomDraw = std::function<int(int lowest, int highest)>;

    PlayList(catalog::CatalogModel& model, catalog::CatalogNavigator& navigator,
             catalog::CatalogHost& host, PlayerSurface& surface, PlayModeView& view,
             QString localIniPath, QString playMode);

    const QString& playMode() const { return m_playMode; }
    // Writes the mode to local.ini, keeps it and shows it.
    void setPlayMode(const QString& mode);
    // The mode's glyph on the button and its check mark in the menu.
    void showPlayMode();

    // The next and previous buttons: the timer stops first; the programme
    // they start turns it on again. Errors of starting pass to the caller.
    void btnNextClick();
    void btnPreClick();
    // automatic: the programme ended (the timer saw it); otherwise the next
    // button, which wraps round to the first programme in every mode.
    void playNext(bool automatic);
    // The previous programme; from the first one, the last one of the run.
    void playPrevious();
    // Selects node and runs the tree's click action on it.
    void startNode(int node);

    void setRandomDraw(RandomDraw draw) { m_draw = std::move(draw); }

private:
    bool isProgramme(int node) const;
    int firstSibling(int node) const;
    int previousSibling(int node) const;
    int lastSibling(int node) const;
    int nextProgramme(int node) const;
    int previousProgramme(int node) const;
    int firstProgramme(int node) const;
    int lastProgramme(int node) const;
    int randomProgramme(int current) const;

    catalog::CatalogModel& m_model;
    catalog::CatalogNavigator& m_navigator;
    catalog::CatalogHost& m_host;
    PlayerSurface& m_surface;
    PlayModeView& m_view;
    QString m_localIniPath;
    QString m_playMode;
    RandomDraw m_draw;
};

} // namespace kavimo
