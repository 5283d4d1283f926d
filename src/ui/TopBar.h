#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace kavimo {

// The top bar: the home button, one button per channel of the edition, the
// marker under the active button.
class TopBar : public QWidget {
    Q_OBJECT
public:
    // Sets up the buttons for the edition and returns the edition the
    // window runs as (0 for the full edition).
    explicit TopBar(QWidget* parent = nullptr);
    int applyEditionLayout(int edition);
    void moveChannelMarker(QToolButton* button);

    QToolButton* sbtnMain;
    QToolButton* sbtnMusic;
    QToolButton* sbtnSpell;
    QToolButton* sbtnWord;
    QToolButton* stbnNumber;
    QToolButton* sbtnEnglish;
    QLabel* lblEditionTitle;
    QLabel* imgCurPos;

    QToolButton* channelButton(int channel) const;

signals:
    void homeClicked();
    void channelClicked(int channel);
};

} // namespace kavimo
