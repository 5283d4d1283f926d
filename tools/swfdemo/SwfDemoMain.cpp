// kavimo-swf-demo OUT.swf: writes the demo animation.
#include "DemoAnimation.h"

#include <QFile>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavimo-swf-demo OUT.swf\n");
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray movie = kavimo::swf::demo::demoAnimation();
    if (!out.open(QIODevice::WriteOnly) || out.write(movie) != movie.size() || !out.flush()) {
        std::fprintf(stderr, "kavimo-swf-demo: cannot write %s: %s\n", argv[1],
                     qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
