#pragma once

#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace kavimo::tool {

// A subcommand receives its arguments (without its own name) and returns the
// process exit code.
using CommandFunction = std::function<int(const QStringList& args)>;

struct CommandEntry {
    CommandFunction run;
    const char* usage;
};

std::map<std::string, CommandEntry>& commandRegistry();

struct CommandRegistration {
    CommandRegistration(const char* name, CommandFunction run, const char* usage) {
        commandRegistry()[name] = CommandEntry{std::move(run), usage};
    }
};

// True when path names a regular file (links followed); otherwise reports it
// on one line of stderr. A missing file is an error, and reading a FIFO or a
// device could block forever or never end.
inline bool regularFileOrReport(const char* command, const QString& path) {
    const QFileInfo info(path);
    if (info.isFile())
        return true;
    std::fprintf(stderr, "kavimo-tool %s: %s: %s\n", command, qUtf8Printable(path),
                 info.exists() ? "not a regular file" : "no such file");
    return false;
}

} // namespace kavimo::tool

#define KAVIMO_TOOL_CONCAT2(a, b) a##b
#define KAVIMO_TOOL_CONCAT(a, b) KAVIMO_TOOL_CONCAT2(a, b)
// KAVIMO_TOOL_COMMAND("name", function, "usage line")
#define KAVIMO_TOOL_COMMAND(name, function, usage)                                                \
    static const ::kavimo::tool::CommandRegistration KAVIMO_TOOL_CONCAT(kavimoToolCommand_,      \
                                                                        __LINE__)(name, function, \
                                                                                  usage)
