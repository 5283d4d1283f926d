#pragma once

#include <QString>

namespace kavimo {

// Profile-style INI files: "[section]" lines followed by "key=value" lines.
// Section and key names compare without regard to case; lines of any other
// shape are kept on write and ignored on read.

// The value of key in section, or def when the file, section or key is missing.
QString readIniString(const QString& path, const QString& section, const QString& key,
                      const QString& def);

// Sets key in section, keeping every other line. A missing file is never
// created: the call writes nothing and returns false. The file is replaced
// atomically (temporary file, then rename), so a crash mid-write leaves
// either the old or the new file. A section, key or value that would not
// stay on its own line (a line break or NUL anywhere, "]" in the section, an
// empty key, "=" in the key, a key starting with "[" or ";") is refused
// before the file is touched, so no value can add keys or sections. Returns
// false on any error, with a one-line reason in error when given.
bool writeIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value, QString* error = nullptr);

// The client's shared routines: a missing file or key reads as "0".
QString ReadIniValue(const QString& path, const QString& section, const QString& key);
bool WriteIniValue(const QString& path, const QString& section, const QString& key,
                   const QString& value, QString* error = nullptr);

} // namespace kavimo
