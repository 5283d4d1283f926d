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
// either the old or the new file. Returns false on any error.
bool writeIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value);

// The client's shared routines: a missing file or key reads as "0".
QString ReadIniValue(const QString& path, const QString& section, const QString& key);
bool WriteIniValue(const QString& path, const QString& section, const QString& key,
                   const QString& value);

} // namespace kavimo
