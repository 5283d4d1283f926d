#pragma once

#include <QString>
#include <functional>

namespace kavimo {

// Modal information box with an OK button and the given caption.
void showInformationBox(const QString& caption, const QString& text);

// Tests replace the modal box (which would wait for a click) with a recorder.
// Pass an empty function to restore the real box.
using InformationBoxHook = std::function<void(const QString& caption, const QString& text)>;
void setInformationBoxHook(InformationBoxHook hook);

} // namespace kavimo
