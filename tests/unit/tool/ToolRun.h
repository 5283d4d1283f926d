#pragma once
// kavimo-tool run as a separate process, as the operator runs it.
#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace kavimo::test {

struct ToolRun {
    bool finished = false;
    int exitCode = -1; // -1 when it did not end by itself
    QByteArray out, err;
};

inline ToolRun runTool(const QStringList& args, int timeoutMs = 30000) {
    QProcess tool;
    tool.start(QStringLiteral(KAVIMO_TOOL), args);
    ToolRun run;
    run.finished = tool.waitForFinished(timeoutMs);
    if (!run.finished) {
        tool.kill();
        tool.waitForFinished();
        return run;
    }
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = tool.readAllStandardOutput();
    run.err = tool.readAllStandardError();
    return run;
}

} // namespace kavimo::test
