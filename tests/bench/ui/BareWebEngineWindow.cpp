// The reference of the start-up benchmark: the least a client with a web
// pane does before its window shows, a QApplication and a QWebEngineView
// with a local page in a window of the client's size.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(823, 592);
    view.setWindowTitle(QStringLiteral("bare"));
    if (argc > 1)
        view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
