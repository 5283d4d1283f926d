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

// Modal question with the information icon and the buttons OK and Cancel;
// true when the answer is OK.
bool askOkCancel(const QString& caption, const QString& text);

// Tests answer the question instead of a user (the hook's result is the
// answer). Pass an empty function to restore the real box.
using QuestionBoxHook = std::function<bool(const QString& caption, const QString& text)>;
void setQuestionBoxHook(QuestionBoxHook hook);

} // namespace kavimo
