#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace kavimo {

class FrameButton;

// The top bar pnlTop: the frame pictures with the stretched caption picture,
// the logo and edition label, the page and channel buttons with the marker
// under the current one, and the window buttons at the top right corner with
// the main menu. It reports clicks; the window acts on them.
class TopBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Height = 84;

    explicit TopBar(QWidget* parent = nullptr);

    // Shows the edition's title and its channel buttons; returns the edition
    // the window runs as (0 for the full edition).
    int applyEditionLayout(int edition);
    // Puts the marker under the button, centred.
    void moveChannelMarker(QWidget* button);
    // Exactly one of limgMax and limgNor shows: limgNor while maximised.
    void showMaximised(bool maximised);
    // Pops the main menu up under the menu button's left edge.
    void limgMenuClick();

    QToolButton* channelButton(int channel) const;

    QLabel* imgTl;
    QLabel* imgTc;
    QLabel* imgTr;
    QLabel* logo;
    QLabel* lblEditionTitle;
    QToolButton* sbtnMain;
    QToolButton* sbtnMusic;
    QToolButton* sbtnSpell;
    QToolButton* sbtnWord;
    QToolButton* stbnNumber;
    QToolButton* sbtnEnglish;
    QToolButton* sbtnknowledge;
    QToolButton* sbtnTools;
    QToolButton* sbtnMore;
    QLabel* imgCurPos;
    FrameButton* limgMenu;
    FrameButton* limgMin;
    FrameButton* limgMax;
    FrameButton* limgNor;
    FrameButton* limgClose;
    QMenu* pMenu_MainMenu;
    QAction* N8;
    QAction* N5;
    QAction* N22;
    QAction* N6;
    QAction* N7;

  signals:
    void homeClicked();
    void knowledgeClicked();
    void toolsClicked();
    void moreClicked();
    void channelClicked(int channel);
    void minimiseClicked();
    void maximiseClicked();
    void restoreClicked();
    void closeClicked();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QToolButton* pageButton(const char* designed, const QString& caption, int left);
};

} // namespace kavimo
