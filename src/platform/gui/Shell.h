#pragma once

#include <QString>

class QWidget;

namespace kavimo {

// Opens an address or a file with the desktop's default handler (the shell's
// "open" verb). False when nothing could handle it.
bool shellOpen(const QString& target);

// Lets the user pick a folder; empty when cancelled.
QString chooseFolder(QWidget* parent, const QString& caption, const QString& start);

} // namespace kavimo
