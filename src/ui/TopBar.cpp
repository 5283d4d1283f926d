#include "ui/TopBar.h"

#include "app/Edition.h"

#include <QLabel>
#include <QToolButton>
#include <cmath>

namespace kavimo {
namespace {

constexpr int kButtonWidth = 60, kButtonHeight = 58, kButtonTop = 20;
constexpr int kMarkerWidth = 9, kMarkerHeight = 8, kMarkerTop = 75;

QToolButton* button(QWidget* parent, const char* name, const QString& caption, int left) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
    b->setAutoRaise(true);
    b->setProperty("tag", 99);
    b->setStyleSheet(QStringLiteral(
        "QToolButton{color:white;font-size:13px;border:none;background:transparent;}"
        "QToolButton:hover{background:rgba(255,255,255,60);border-radius:6px;}"
        "QToolButton:pressed{background:rgba(0,0,0,40);border-radius:6px;}"));
    return b;
}

} // namespace

TopBar::TopBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlTop"));
    setFixedHeight(84);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#pnlTop{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
                                 "stop:0 #ff9a3c,stop:1 #f0641e);}"));
    lblEditionTitle = new QLabel(this);
    lblEditionTitle->setObjectName(QStringLiteral("lblEditionTitle"));
    lblEditionTitle->setGeometry(16, 24, 180, 40);
    lblEditionTitle->setStyleSheet(
        QStringLiteral("color:white;font-size:22px;font-weight:bold;"));

    sbtnMain = button(this, "sbtnMain", QStringLiteral("首页"), 210);
    sbtnMusic = button(this, "sbtnMusic", QStringLiteral("听儿歌"), 274);
    sbtnSpell = button(this, "sbtnSpell", QStringLiteral("学拼音"), 338);
    sbtnWord = button(this, "sbtnWord", QStringLiteral("识汉字"), 402);
    stbnNumber = button(this, "stbnNumber", QStringLiteral("学数学"), 466);
    sbtnEnglish = button(this, "sbtnEnglish", QStringLiteral("幼儿英语"), 530);

    imgCurPos = new QLabel(QStringLiteral("▲"), this);
    imgCurPos->setObjectName(QStringLiteral("imgCurPos"));
    imgCurPos->setStyleSheet(QStringLiteral("color:white;font-size:8px;"));
    imgCurPos->setGeometry(236, kMarkerTop, kMarkerWidth, kMarkerHeight);

    connect(sbtnMain, &QToolButton::clicked, this, [this] {
        moveChannelMarker(sbtnMain);
        emit homeClicked();
    });
    for (int channel = 21; channel <= 25; ++channel) {
        QToolButton* b = channelButton(channel);
        connect(b, &QToolButton::clicked, this, [this, b, channel] {
            moveChannelMarker(b);
            emit channelClicked(channel);
        });
    }
}

QToolButton* TopBar::channelButton(int channel) const {
    switch (channel) {
    case 21: return sbtnSpell;
    case 22: return sbtnMusic;
    case 23: return sbtnWord;
    case 24: return stbnNumber;
    case 25: return sbtnEnglish;
    default: return nullptr;
    }
}

int TopBar::applyEditionLayout(int edition) {
    lblEditionTitle->setText(editionInfo(edition).barTitle);
    QToolButton* own = channelButton(edition);
    if (!own)
        return 0; // the full edition keeps every button where it was designed
    for (int channel = 21; channel <= 25; ++channel)
        channelButton(channel)->setVisible(channel == edition);
    own->move(274, kButtonTop);
    return edition;
}

void TopBar::moveChannelMarker(QToolButton* b) {
    const int left = b->x() + int(std::nearbyint((b->width() - kMarkerWidth) / 2.0));
    imgCurPos->move(left, kMarkerTop);
}

} // namespace kavimo
