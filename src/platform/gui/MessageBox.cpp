/*
 * Shows modal information and OK/Cancel boxes, unless a hook kept in a function-local static takes
 * the call instead. While a hook is set, no box is created; an empty hook brings the real box
 * back. Each box is parented to the active window.
 */
#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kavimo {
namespace {
InformationBoxHook& hook() {
    static InformationBoxHook h;
    return h;
}
QuestionBoxHook& questionHook() {
    static QuestionBoxHook h;
    return h;
}
} // namespace

void setInformationBoxHook(InformationBoxHook h) { hook() = std::move(h); }

void showInformationBox(const QString& caption, const QString& text) {
    if (hook()) {
        hook()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void setQuestionBoxHook(QuestionBoxHook h) { questionHook() = std::move(h); }

bool askOkCancel(const QString& caption, const QString& text) {
    if (questionHook())
        return questionHook()(caption, text);
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    // The buttons get their own labels. OK is the default for Enter, and Escape or closing the box
    // gives Cancel, so the result is false.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace kavimo
