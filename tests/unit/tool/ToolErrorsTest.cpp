// kavimo-tool on files it cannot use: every command ends at once with a
// non-zero exit and one line on stderr naming the command and the file.
#include "TempTree.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using kavimo::test::TempTree;

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out, err;
};

ToolRun runTool(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral(KAVIMO_TOOL), args);
    ToolRun run;
    run.finished = tool.waitForFinished(10000);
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

TEST(ToolErrors, EndWithOneLineAndANonZeroExit) {
    TempTree tree;
    const QString fifo = tree.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString missing = tree.path("missing.swf");
    // Bytes that are not UTF-8 in a document that says it is.
    const QString badUtf8 = tree.write(
        "bad.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><i><type>1</type><id>1</id>"
                   "<pid></pid><name>\xff\xfe</name></i></r>\n");
    const QString notXml = tree.write("cut.xml", "<r><i>\n<type>1</type>\n");

    const QStringList cases[] = {
        {"inspect", fifo},          {"inspect", missing},
        {"inspect", tree.path()},   {"version", missing},
        {"version", fifo},          {"version", tree.path()},
        {"stamp", fifo, "1.2.3.4"}, {"stamp", missing, "1.2.3.4"},
        {"catalog", badUtf8},       {"catalog", notXml},
        {"catalog", fifo},          {"catalog", missing},
        {"search", badUtf8, "x"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun run = runTool(args);
        EXPECT_TRUE(run.finished) << "the command blocked";
        if (!run.finished)
            continue;
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.out, QByteArray());
        EXPECT_TRUE(run.err.startsWith("kavimo-tool " + args[0].toUtf8() + ": "))
            << run.err.constData();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
        EXPECT_TRUE(run.err.endsWith('\n'));
    }
}

TEST(ToolErrors, AFileWithoutAVersionBlockReadsAsZero) {
    TempTree tree;
    const ToolRun run = runTool({"version", tree.write("plain.bin", "no block here")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "0.0.0.0\n");
    EXPECT_EQ(run.err, QByteArray());
}

} // namespace
