// kavimo-tool: operator commands for catalogs, content, editions and media.
#include "ToolCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>
#include <cstdio>
#include <string_view>

namespace kavimo::tool {

std::map<std::string, CommandEntry>& commandRegistry() {
    static std::map<std::string, CommandEntry> registry;
    return registry;
}

} // namespace kavimo::tool

namespace {

int usage() {
    std::fprintf(stderr, "usage: kavimo-tool COMMAND [ARGS]\n");
    for (const auto& [name, entry] : kavimo::tool::commandRegistry())
        std::fprintf(stderr, "  %s\n", entry.usage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing movies needs the font database, so render runs with a GUI
    // application on the offscreen platform: no display needed.
    const bool drawing = argc > 1 && std::string_view(argv[1]) == "render";
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Its own failures are the command's one line; the platform's chatter
    // (an unset runtime folder, font notes) is not for the operator.
    if (drawing)
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        });
    std::unique_ptr<QCoreApplication> app;
    if (drawing)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments();
    args.removeFirst();
    if (args.isEmpty())
        return usage();
    const std::string name = args.takeFirst().toStdString();
    auto& registry = kavimo::tool::commandRegistry();
    const auto it = registry.find(name);
    if (it == registry.end()) {
        std::fprintf(stderr, "kavimo-tool: unknown command '%s'\n", name.c_str());
        return usage();
    }
    try {
        return it->second.run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kavimo-tool %s: %s\n", name.c_str(), e.what());
        return 1;
    }
}
