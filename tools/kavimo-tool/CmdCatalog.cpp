// Catalog files: the tree the loader makes of a file, and a search in it.
#include "ToolCommand.h"
#include "catalog/CatalogHost.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "catalog/CatalogSearch.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace kavimo::catalog;

// Writes raw bytes to standard output with no translation and no line break added; both commands
// build every output line from it, so text and numbers land in one stream in the order written.
void writeBytes(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void printLine(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    writeBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// Texts are printed as they stand except that a tab, a line break or a
// backslash inside one would break the line format: they become \t \n \r \\.
void writeField(std::string_view text) {
    // The reserve covers only the unescaped length; each escaped character adds one byte, so the
    // three bytes a, tab, b are written as the four bytes a, backslash, t, b.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    writeBytes(out);
}

// The loader treats a missing or malformed file like an empty catalog; an
// operator wants to know.
bool loadOrReport(CatalogModel& model, const QString& command, const QString& file) {
    // Each status gives its own reason, and only Loaded lets the command go on.
    const LoadResult result = CatalogLoader::loadFile(model, file);
    QString problem;
    switch (result.status) {
    case LoadStatus::Loaded:
        return true;
    case LoadStatus::Missing:
        problem = QStringLiteral("no such file");
        break;
    case LoadStatus::Unreadable:
        problem = QStringLiteral("cannot read the file");
        break;
    case LoadStatus::Malformed:
        problem = QStringLiteral("not well-formed XML (line %1: %2)")
                      .arg(result.errorLine)
                      .arg(result.error);
        break;
    }
    // The line names the command and the file, e.g. "kavimo-tool catalog: x.xml: no such file";
    // the caller then exits with 1.
    std::fprintf(stderr, "kavimo-tool %s: %s: %s\n", qUtf8Printable(command),
                 qUtf8Printable(file), qUtf8Printable(problem));
    return false;
}

int catalogCommand(const QStringList& args) {
    // Exit status 2 means wrong usage, 1 a catalog that did not load, and 0 a tree that was
    // printed.
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kavimo-tool catalog FILE\n");
        return 2;
    }
    CatalogModel model;
    if (!loadOrReport(model, QStringLiteral("catalog"), args.front()))
        return 1;
    std::string head;
    // One line per node in model order. The first three columns are numbers and need no escaping,
    // so node 0 at level 0 with image 3 starts with 0, tab, 0, tab, 3, tab.
    for (int i = 0; i < model.count(); ++i) {
        head = std::to_string(i) + '\t' + std::to_string(model.level(i)) + '\t' +
               std::to_string(model.imageIndex(i)) + '\t';
        writeBytes(head);
        writeField(model.idUtf8(i));
        writeBytes("\t");
        writeField(model.typeUtf8(i));
        writeBytes("\t");
        writeField(model.captionUtf8(i));
        writeBytes("\n");
    }
    return 0;
}

// Messages go to standard output; nothing is played.
class PrintingHost : public CatalogHost {
public:
    void playItem(const kavimo::ContentItemPtr&) override {}
    void ShowInfoMessage(const QString& text) override {
        printLine(text);
        // In searchCommand, any message at all marks the search as failed.
        m_shown = true;
    }
    bool shown() const { return m_shown; }

private:
    bool m_shown = false;
};

int searchCommand(const QStringList& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kavimo-tool search FILE KEY\n");
        return 2;
    }
    CatalogModel model;
    if (!loadOrReport(model, QStringLiteral("search"), args[0]))
        return 1;
    PrintingHost host;
    // The search is given the same model and host as the navigator, so its messages also go
    // through PrintingHost.
    CatalogNavigator navigator(model, host, QString());
    CatalogSearch search(model, navigator, host);
    const std::vector<int> found = search.imgSearchClick(args[1]);
    // A message means exit 1 with nothing listed, even when some nodes were found.
    if (host.shown())
        return 1;
    // Found nodes are model indexes, printed in the order the search returned them, each with its
    // escaped caption.
    for (int node : found) {
        writeBytes(std::to_string(node) + '\t');
        writeField(model.captionUtf8(node));
        writeBytes("\n");
    }
    return 0;
}

} // namespace

KAVIMO_TOOL_COMMAND("catalog", catalogCommand,
                    "catalog FILE        the tree made of a catalog file: "
                    "INDEX LEVEL IMAGE ID TYPE CAPTION per node");
KAVIMO_TOOL_COMMAND("search", searchCommand,
                    "search FILE KEY     catalog nodes whose caption holds KEY: INDEX CAPTION");
