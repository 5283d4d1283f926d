/*
 * Builds the status strip at a fixed height with absolute geometry: three stretched pictures as
 * background, the version label, the clickable recommend line, a hidden advertisement web pane
 * over that line's place, and two right-anchored buttons. resizeEvent lays out the pictures and
 * buttons again for each width, and the event filter on the recommend line recolours it under the
 * mouse and turns a left release into webClicked.
 */
#include "ui/StatusBar.h"

#include "platform/gui/DesignedName.h"
#include "ui/WebPane.h"
#include "ui/art/Art.h"

#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace kavimo {
namespace {

// Width of the designed bar; the right-hand buttons keep their designed distance from its right
// edge.
constexpr int kDesignWidth = 823;
constexpr int kEdge = 5;
constexpr int kWebLeft = 200, kWebWidth = 472;
// The ads frame starts where the recommend line does and is 12 pixels narrower, so when shown it
// covers all but the line's last 12 pixels.
constexpr int kAdsWidth = 460;
// Darker than designed, and orange under the mouse instead of white: the
// light cyan and the white do not read on the light status strip.
const QColor kWebColour(0x2f, 0x6f, 0xb0);
const QColor kWebHoverColour(0xe8, 0x59, 0x0c);

QLabel* picture(QWidget* parent, const char* designed) {
    auto* label = named(new QLabel(parent), designed, QString::fromLatin1(designed));
    label->setPixmap(artPixmap(label->objectName()));
    // Scaled contents let one picture stretch to whatever geometry resizeEvent gives it.
    label->setScaledContents(true);
    return label;
}

QToolButton* statusButton(QWidget* parent, const char* designed, const QString& caption,
                          const QString& hint) {
    auto* b = named(new QToolButton(parent), designed, caption);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    // The skin leaves the status-bar buttons alone.
    b->setProperty("tag", 99);
    // The button carries its own sheet, since the skin's sheet does not reach it.
    b->setStyleSheet(QStringLiteral("QToolButton{color:#1b4f7a;font-size:12px;border:none;"
                                    "background:transparent;padding:0 4px;}"
                                    "QToolButton:hover{color:#e8590c;}"));
    return b;
}

void setWebColour(QLabel* label, const QColor& colour) {
    // Replaces the label's whole sheet each time, so the font size is set again with the colour.
    label->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(colour.name()));
}

} // namespace

StatusBar::StatusBar(const QString& siteAddress, QWidget* parent) : QFrame(parent) {
    named(this, "pnlStatus", QStringLiteral("状态栏"));
    setFixedHeight(Height);
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, QColor(213, 220, 241));
    setPalette(back);

    imgBottomLeft = picture(this, "imgBottomLeft");
    imgBottom = picture(this, "imgBottom");
    imgBottomRight = picture(this, "imgBottomRight");

    lblSysVersion = named(new QLabel(QStringLiteral("主程序版本:"), this), "lblSysVersion",
                          QStringLiteral("主程序版本:"));
    lblSysVersion->setGeometry(12, 0, 185, Height);
    lblSysVersion->setStyleSheet(QStringLiteral("color:#1b4f7a;font-size:12px;"));

    const QString recommend = QStringLiteral("请将卡维莫软件(") + siteAddress +
                              QStringLiteral(")推荐给朋友/同事/同学以及幼儿园老师！");
    lblWeb = named(new QLabel(recommend, this), "lblWeb", recommend);
    lblWeb->setGeometry(kWebLeft, 0, kWebWidth, Height);
    lblWeb->setAlignment(Qt::AlignCenter);
    lblWeb->setCursor(Qt::PointingHandCursor);
    lblWeb->setMouseTracking(true);
    setWebColour(lblWeb, kWebColour);
    lblWeb->installEventFilter(this);

    pnlStatusBarAds = named(new QFrame(this), "pnlStatusBarAds", QStringLiteral("广告"));
    pnlStatusBarAds->setGeometry(kWebLeft, 0, kAdsWidth, Height);
    wbBottom = named(new WebPane(pnlStatusBarAds), "wbBottom", QStringLiteral("广告"));
    wbBottom->setGeometry(0, 0, kAdsWidth, Height);
    // Hidden at start; the strip is shown only once its own page has loaded.
    pnlStatusBarAds->hide();

    sbtnQQOnline =
        statusButton(this, "sbtnQQOnline", QStringLiteral("QQ在线"), QStringLiteral("QQ在线服务"));
    sbtnQQOnline->hide();
    sbtnSystemSetting =
        statusButton(this, "sbtnSystemSetting", QStringLiteral("设置"), QStringLiteral("系统设置"));
    connect(sbtnQQOnline, &QToolButton::clicked, this, &StatusBar::qqOnlineClicked);
    connect(sbtnSystemSetting, &QToolButton::clicked, this, &StatusBar::systemSettingClicked);
}

void StatusBar::setVersionText(const QString& text) {
    lblSysVersion->setText(text);
    lblSysVersion->setAccessibleName(text);
}

// The strip's pictures span the bar; the buttons keep their distance from
// the right edge as designed.
void StatusBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int w = width();
    imgBottomLeft->setGeometry(0, 0, kEdge, Height);
    // max keeps the middle picture at width 0 for a bar narrower than both ends.
    imgBottom->setGeometry(kEdge, 0, std::max(0, w - 2 * kEdge), Height);
    imgBottomRight->setGeometry(w - kEdge, 0, kEdge, Height);
    // Lowering puts the pictures under the labels and buttons, so they act as background.
    imgBottom->lower();
    imgBottomLeft->lower();
    imgBottomRight->lower();
    // At the designed width 823 the QQ button sits at x 696 and settings at 759; at width 1000
    // they sit at 873 and 936.
    sbtnQQOnline->setGeometry(w - (kDesignWidth - 696), 2, 60, Height - 4);
    sbtnSystemSetting->setGeometry(w - (kDesignWidth - 759), 2, 56, Height - 4);
}

// The recommend line lights up under the mouse; a click opens the site.
bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblWeb) {
        switch (event->type()) {
        // Move events arrive with no button pressed because the label tracks the mouse.
        case QEvent::MouseMove:
            setWebColour(lblWeb, kWebHoverColour);
            break;
        case QEvent::Leave:
            setWebColour(lblWeb, kWebColour);
            break;
        case QEvent::MouseButtonRelease:
            // Unlike FrameButton, there is no check that the pointer is still over the label.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                emit webClicked();
            break;
        default:
            break;
        }
    }
    // The event is not swallowed: the base filter returns false, so the label still receives every
    // event.
    return QFrame::eventFilter(watched, event);
}

} // namespace kavimo
