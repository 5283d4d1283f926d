/*
 * Builds a fixed-size About dialog whose labels sit at set pixel positions inside a sunken panel.
 * The version line is filled in from the running program once all the widgets exist. The contact
 * label is watched through the dialog's own event filter: entering or moving over it draws it
 * underlined in blue, and leaving draws it navy again. A left-button release inside the label
 * hands a mailto target to the desktop. That hand-off goes through a process-wide opener that can
 * be replaced, and the platform shell opener is used when none is set.
 */
#include "ui/TfrmAbout.h"

#include "app/SharedRoutines.h"
#include "platform/gui/Shell.h"
#include "platform/gui/DesignedName.h"
#include "ui/art/Art.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace kavimo {
namespace {

// The designed outer size is 306 x 237; the title bar and borders are the
// window system's.
constexpr int kClientWidth = 298, kClientHeight = 204;

// A function-local static, so the opener stays empty until setShellOpener is called and then holds
// for every later dialog in the process.
TfrmAbout::ShellOpener& shellOpener() {
    static TfrmAbout::ShellOpener opener;
    return opener;
}

// adjustSize sizes each label to its text, so left and top give its top-left corner and the text
// is never clipped.
QLabel* label(QWidget* parent, const char* designed, const QString& text, int left, int top) {
    auto* l = named(new QLabel(text, parent), designed, text);
    l->move(left, top);
    l->adjustSize();
    return l;
}

} // namespace

const QString TfrmAbout::ContactAddress = QStringLiteral("service@kavimo.cn");

void TfrmAbout::setShellOpener(ShellOpener opener) {
    shellOpener() = std::move(opener);
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    named(this, "frmAbout", QStringLiteral("关于"));
    setWindowTitle(QStringLiteral("关于"));
    // The system menu only: a close box, no other title-bar buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    QFont font = this->font();
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), font.family()});
    font.setPixelSize(12);
    setFont(font);

    // Lowered outside, raised inside.
    Panel1 = named(new QFrame(this), "Panel1", QStringLiteral("关于"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setGeometry(8, 8, 281, 137);

    ProgramIcon = named(new QLabel(Panel1), "ProgramIcon", QStringLiteral("卡维莫育儿网"));
    ProgramIcon->setGeometry(16, 16, 65, 57);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(artPixmap(QStringLiteral("sbtnMain")));

    ProductName = label(Panel1, "ProductName", QStringLiteral("卡维莫育儿网"), 99, 19);
    Version = label(Panel1, "Version", QStringLiteral("版  本  号：1.0.0.1"), 100, 48);
    Copyright = label(Panel1, "Copyright", QStringLiteral("卡维莫育儿网 版权所有"), 97, 76);
    Comments = label(Panel1, "Comments", QStringLiteral("联系方式："), 40, 104);
    lblContract = label(Panel1, "lblContract", ContactAddress, 104, 104);
    lblContract->setCursor(Qt::PointingHandCursor);
    lblContract->setMouseTracking(true);
    lblContract->installEventFilter(this);
    // Sets the resting style (navy, no underline) before any mouse event can arrive.
    lblContractMouseLeave();

    OKButton =
        named(new QPushButton(QStringLiteral("确定"), this), "OKButton", QStringLiteral("确定"));
    OKButton->setGeometry(111, 164, 75, 25);
    // As the default button, pressing Enter anywhere in the dialog accepts and closes it.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Runs after Version exists and replaces its placeholder text with the real version.
    FormCreate();
}

void TfrmAbout::FormCreate() {
    const QString text = QStringLiteral("版本:") + GetVersionText();
    Version->setText(text);
    // The text length changes, so the accessible name and the label's size are updated to follow
    // it.
    Version->setAccessibleName(text);
    Version->adjustSize();
}

namespace {
// With hover true the label gets an underline and pure blue (0,0,255); with hover false it gets no
// underline and navy (0,0,128).
void setContactStyle(QLabel* label, bool hover) {
    QFont font = label->font();
    font.setUnderline(hover);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, hover ? QColor(0, 0, 255) : QColor(0, 0, 128));
    label->setPalette(palette);
}
} // namespace

void TfrmAbout::lblContractMouseMove() {
    setContactStyle(lblContract, true);
}

void TfrmAbout::lblContractMouseLeave() {
    setContactStyle(lblContract, false);
}

void TfrmAbout::lblContractClick() {
    const QString target = QStringLiteral("mailto:") + ContactAddress;
    // Without a mail program nothing happens, as with any shell "open".
    if (shellOpener())
        shellOpener()(target);
    else
        shellOpen(target);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblContract) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
            lblContractMouseMove();
            break;
        case QEvent::Leave:
            lblContractMouseLeave();
            break;
        case QEvent::MouseButtonRelease:
            // The release must fall inside the label's own rectangle, so pressing on the address
            // and dragging off before letting go opens nothing.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                lblContract->rect().contains(
                    static_cast<QMouseEvent*>(event)->position().toPoint()))
                lblContractClick();
            break;
        default:
            break;
        }
    }
    // No event is consumed here, so the label still receives every event after its style has
    // changed.
    return QDialog::eventFilter(watched, event);
}

} // namespace kavimo
