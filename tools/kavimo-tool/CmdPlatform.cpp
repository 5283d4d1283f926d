// Edition stamping: one built client serves every edition.
#include "ToolCommand.h"
#include "platform/VersionBlock.h"

#include <QFile>

#include <cstdio>

namespace {

// Takes exactly FILE and a version. Exit code 2 means the arguments are wrong, 1 means the file
// failed, and 0 means success. The version is parsed before the file is checked, so a malformed
// version is reported even when the file is missing.
int stamp(const QStringList& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kavimo-tool stamp FILE a.b.c.d\n");
        return 2;
    }
    const auto version = kavimo::parseFileVersion(args[1]);
    if (!version) {
        std::fprintf(stderr, "kavimo-tool stamp: '%s' is not four numbers 0..65535 joined by '.'\n",
                     qPrintable(args[1]));
        return 2;
    }
    if (!kavimo::tool::regularFileOrReport("stamp", args[0]))
        return 1;
    if (!kavimo::stampFileVersion(args[0], *version)) {
        std::fprintf(stderr, "kavimo-tool stamp: %s has no version block or cannot be written\n",
                     qPrintable(args[0]));
        return 1;
    }
    return 0;
}

int version(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kavimo-tool version FILE\n");
        return 2;
    }
    if (!kavimo::tool::regularFileOrReport("version", args[0]))
        return 1;
    // The QFile only probes that the file can be read. It closes when the if statement ends, and
    // readFileVersion is given the path, not this handle.
    if (QFile file(args[0]); !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kavimo-tool version: %s: cannot read the file\n",
                     qUtf8Printable(args[0]));
        return 1;
    }
    // A file without a version block reads as 0.0.0.0, as the client's
    // edition does.
    const auto found = kavimo::readFileVersion(args[0]);
    std::printf("%s\n", found ? qPrintable(found->text()) : "0.0.0.0");
    return 0;
}

} // namespace

// Each macro registers the command during static initialization. A second registration with the
// same name replaces the registry entry.
KAVIMO_TOOL_COMMAND("stamp", stamp, "stamp FILE a.b.c.d");
KAVIMO_TOOL_COMMAND("version", version, "version FILE");
