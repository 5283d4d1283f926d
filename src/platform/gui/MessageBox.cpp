#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace kavimo {
namespace {
InformationBoxHook& hook() {
    static InformationBoxHook h;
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

} // namespace kavimo
