/*
 * Builds the window's top bar from fixed design coordinates and turns its clicks into signals. The
 * constructor places the pictures, the nine page buttons, the marker and the five window buttons.
 * It wires each page or channel click so the marker moves first and the signal is emitted after.
 * channelButton maps the channel numbers 21 to 25 onto their buttons, and both the constructor and
 * applyEditionLayout go through it. applyEditionLayout may later hide channel buttons and shift
 * the last three page buttons left, while resizeEvent keeps the frame pictures and window buttons
 * tied to the bar's current width.
 */
#include "ui/TopBar.h"

#include "app/Edition.h"
#include "platform/RoundHalfEven.h"
#include "platform/gui/DesignedName.h"
#include "ui/FrameButton.h"
#include "ui/art/Art.h"

#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace kavimo {
namespace {

// The width the bar was designed at; resizeEvent keeps each window button as far from the right
// edge as it was from this width.
constexpr int kDesignWidth = 823;
constexpr int kEdge = 5;
constexpr int kButtonWidth = 60, kButtonHeight = 58, kButtonTop = 20;
constexpr int kMarkerWidth = 9, kMarkerHeight = 8, kMarkerTop = 75;
// Where the one channel button of a one-channel edition goes, and the three
// page buttons after it.
constexpr int kEditionChannelLeft = 274;
// Each 64 apart, the same spacing as the designed row, so the edition's shorter row closes up
// without a gap.
constexpr int kEditionPageLefts[] = {338, 402, 466};

// The picture is looked up by the label's object name and stretched to whatever geometry the label
// gets later, so the frame pictures can span any bar width.
QLabel* picture(QWidget* parent, const char* designed, const QString& readable) {
    auto* label = named(new QLabel(parent), designed, readable);
    label->setPixmap(artPixmap(label->objectName()));
    label->setScaledContents(true);
    return label;
}

} // namespace

// Makes one 60 by 58 button at the given left edge on the common row, icon above caption, and
// without focus so a click does not pull the keyboard focus onto it.
QToolButton* TopBar::pageButton(const char* designed, const QString& caption, int left) {
    auto* b = named(new QToolButton(this), designed, caption);
    b->setText(caption);
    b->setToolTip(caption);
    // The hover glyph is the icon's Active look, which a raised-on-hover
    // button shows under the mouse.
    b->setIcon(artIcon(b->objectName()));
    b->setIconSize(QSize(36, 36));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
    // The skin leaves page and channel buttons alone.
    b->setProperty("tag", 99);
    // A pressed button moves its content down one pixel; the caption colour comes from the art's
    // top-bar colour.
    b->setStyleSheet(QStringLiteral("QToolButton{color:%1;font-size:12px;border:none;"
                                    "background:transparent;padding:0;}"
                                    "QToolButton:pressed{padding-top:1px;}")
                         .arg(QColor(artcolor::topBarCaption).name()));
    return b;
}

TopBar::TopBar(QWidget* parent) : QWidget(parent) {
    named(this, "pnlTop", QStringLiteral("标题栏"));
    setFixedHeight(Height);

    imgTl = picture(this, "imgTl", QStringLiteral("imgTl"));
    imgTc = picture(this, "imgTc", QStringLiteral("标题栏"));
    imgTr = picture(this, "imgTr", QStringLiteral("imgTr"));
    logo = picture(this, "logo", QStringLiteral("卡维莫"));
    logo->setGeometry(14, 10, 180, 60);
    lblEditionTitle = named(new QLabel(QStringLiteral("完整版"), this), "lblEditionTitle",
                            QStringLiteral("完整版"));
    lblEditionTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblEditionTitle->setGeometry(94, 64, 96, 16);
    lblEditionTitle->setStyleSheet(QStringLiteral("color:%1;font-size:12px;font-weight:bold;")
                                       .arg(QColor(artcolor::topBarCaption).name()));

    sbtnMain = pageButton("sbtnMain", QStringLiteral("首页"), 210);
    sbtnMusic = pageButton("sbtnMusic", QStringLiteral("听儿歌"), 274);
    sbtnSpell = pageButton("sbtnSpell", QStringLiteral("学拼音"), 338);
    sbtnWord = pageButton("sbtnWord", QStringLiteral("识汉字"), 402);
    stbnNumber = pageButton("stbnNumber", QStringLiteral("学数学"), 466);
    sbtnEnglish = pageButton("sbtnEnglish", QStringLiteral("幼儿英语"), 530);
    sbtnknowledge = pageButton("sbtnknowledge", QStringLiteral("育儿知识"), 594);
    sbtnTools = pageButton("sbtnTools", QStringLiteral("工具箱"), 658);
    sbtnMore = pageButton("sbtnMore", QStringLiteral("更多资源"), 722);

    imgCurPos = picture(this, "imgCurPos", QStringLiteral("当前栏目"));
    // 236 is sbtnMain's left 210 plus the centring offset 26 that moveChannelMarker computes, so
    // the marker starts under the home button.
    imgCurPos->setGeometry(236, kMarkerTop, kMarkerWidth, kMarkerHeight);

    limgMenu = new FrameButton("limgMenu", QStringLiteral("主菜单"), this);
    limgMin = new FrameButton("limgMin", QStringLiteral("最小化"), this);
    limgMax = new FrameButton("limgMax", QStringLiteral("最大化"), this);
    limgNor = new FrameButton("limgNor", QStringLiteral("还原"), this);
    limgClose = new FrameButton("limgClose", QStringLiteral("关闭"), this);
    // The bar starts out not maximised; showMaximised swaps limgNor and limgMax later.
    limgNor->hide();

    // The items' actions come with the site's commands; here they exist.
    pMenu_MainMenu = named(new QMenu(this), "pMenu_MainMenu", QStringLiteral("主菜单"));
    auto item = [this](const char* designed, const QString& caption, const QString& image) {
        QAction* a = pMenu_MainMenu->addAction(caption);
        a->setObjectName(QString::fromLatin1(designed));
        if (!image.isEmpty())
            a->setIcon(artIcon(image));
        return a;
    };
    N8 = item("N8", QStringLiteral("官方网站"), QStringLiteral("il2_0"));
    N5 = item("N5", QStringLiteral("系统设置"), QStringLiteral("il2_1"));
    N22 = item("N22", QStringLiteral("资源共享"), QString());
    N6 = pMenu_MainMenu->addSeparator();
    N6->setObjectName(QStringLiteral("N6"));
    N7 = item("N7", QStringLiteral("关于..."), QString());
    // Both a left click and a right click on the menu button open the same menu.
    limgMenu->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(limgMenu, &QWidget::customContextMenuRequested, this, &TopBar::limgMenuClick);
    connect(limgMenu, &FrameButton::clicked, this, &TopBar::limgMenuClick);
    connect(limgMin, &FrameButton::clicked, this, &TopBar::minimiseClicked);
    connect(limgMax, &FrameButton::clicked, this, &TopBar::maximiseClicked);
    connect(limgNor, &FrameButton::clicked, this, &TopBar::restoreClicked);
    connect(limgClose, &FrameButton::clicked, this, &TopBar::closeClicked);

    // A marking button moves the marker before emitting, so a handler of the signal already sees
    // the marker in place; sbtnMore emits without moving it.
    auto page = [this](QToolButton* b, void (TopBar::*signal)(), bool marks) {
        connect(b, &QToolButton::clicked, this, [this, b, signal, marks] {
            if (marks)
                moveChannelMarker(b);
            emit(this->*signal)();
        });
    };
    page(sbtnMain, &TopBar::homeClicked, true);
    page(sbtnknowledge, &TopBar::knowledgeClicked, true);
    page(sbtnTools, &TopBar::toolsClicked, true);
    page(sbtnMore, &TopBar::moreClicked, false);
    // Channels are numbered 21 to 25, the same numbers channelButton and applyEditionLayout use;
    // each click marks its button and sends its number.
    for (int channel = 21; channel <= 25; ++channel) {
        QToolButton* b = channelButton(channel);
        connect(b, &QToolButton::clicked, this, [this, b, channel] {
            moveChannelMarker(b);
            emit channelClicked(channel);
        });
    }
}

// The mapping does not follow the buttons' left-to-right order: 21 is sbtnSpell at 338 and 22 is
// sbtnMusic at 274. Any other number gives null.
QToolButton* TopBar::channelButton(int channel) const {
    switch (channel) {
    case 21:
        return sbtnSpell;
    case 22:
        return sbtnMusic;
    case 23:
        return sbtnWord;
    case 24:
        return stbnNumber;
    case 25:
        return sbtnEnglish;
    default:
        return nullptr;
    }
}

// The title is set for every edition, including one that returns 0. For a channel edition such as
// 22, only sbtnMusic stays visible and moves to 274, and knowledge, tools and more move to 338,
// 402 and 466; sbtnMain keeps 210.
int TopBar::applyEditionLayout(int edition) {
    const QString title = editionInfo(edition).barTitle;
    lblEditionTitle->setText(title);
    lblEditionTitle->setAccessibleName(title);
    QToolButton* own = channelButton(edition);
    if (!own)
        return 0; // the full edition keeps every button where it was designed
    for (int channel = 21; channel <= 25; ++channel)
        channelButton(channel)->setVisible(channel == edition);
    own->move(kEditionChannelLeft, kButtonTop);
    QToolButton* pages[] = {sbtnknowledge, sbtnTools, sbtnMore};
    for (int i = 0; i < 3; ++i)
        pages[i]->move(kEditionPageLefts[i], kButtonTop);
    return edition;
}

void TopBar::moveChannelMarker(QWidget* b) {
    // For a 60-wide button and the 9-wide marker, (60 - 9) / 2 = 25.5 rounds half to even to 26;
    // an empty result from the rounding gives an offset of 0.
    const int offset = roundHalfEven((b->width() - kMarkerWidth) / 2.0).value_or(0);
    imgCurPos->move(b->x() + offset, kMarkerTop);
}

void TopBar::showMaximised(bool maximised) {
    limgNor->setVisible(maximised);
    limgMax->setVisible(!maximised);
}

void TopBar::limgMenuClick() {
    pMenu_MainMenu->popup(limgMenu->mapToGlobal(QPoint(0, limgMenu->height())));
}

// The frame pictures span the bar; the window buttons keep their distance
// from the right edge as designed.
void TopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    imgTl->setGeometry(0, 0, kEdge, Height);
    // The middle picture never gets a negative width on a bar narrower than both edges; lowering
    // it keeps the stretched picture under every other child of the bar.
    imgTc->setGeometry(kEdge, 0, std::max(0, w - 2 * kEdge), Height);
    imgTr->setGeometry(w - kEdge, 0, kEdge, Height);
    imgTc->lower();
    // At the design width 823 each button lands on its design left. On a 1023-wide bar limgClose
    // goes to 1023 - (823 - 775) = 975 and ends at 1018, five pixels from the edge. limgMax and
    // limgNor share one place because only one of them shows.
    const struct {
        FrameButton* button;
        int designLeft;
        int width;
    } frame[] = {{limgMenu, 676, 33},
                 {limgMin, 709, 33},
                 {limgMax, 742, 33},
                 {limgNor, 742, 33},
                 {limgClose, 775, 43}};
    for (const auto& f : frame)
        f.button->setGeometry(w - (kDesignWidth - f.designLeft), 0, f.width, 19);
}

} // namespace kavimo
