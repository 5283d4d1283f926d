// CPU time to draw the filters cartoons use most on a 550 x 400 layer: blurs at
// low and high quality, a drop shadow and a glow at high quality, a colour
// matrix. Each figure is the median of several runs, printed with its ratio
// to a copy of the same layer (measured in the same run, so the machine's
// load tilts both) and to the 15 ms a high-quality frame may take in all.
// Run: bench_swf_filters [runs]
#include "swfrender/Filters.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

using kavimo::swf::Filter;

namespace {

QImage stageLayer() {
    QImage image(550, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 120, 0));
    p.setPen(QPen(QColor(0, 90, 200), 6));
    p.drawEllipse(QRectF(60, 50, 300, 220));
    p.setBrush(QColor(40, 200, 90, 180));
    p.drawRoundedRect(QRectF(250, 150, 240, 200), 30, 30);
    return image;
}

// The process's CPU time, so that other work on the machine tilts it less.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuMs();
        work();
        times.push_back(cpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

Filter blur(double size, int passes) {
    Filter f;
    f.type = Filter::Type::Blur;
    f.blurX = f.blurY = size;
    f.passes = passes;
    return f;
}

Filter shadow(Filter::Type type, double size, double distance) {
    Filter f;
    f.type = type;
    f.blurX = f.blurY = size;
    f.passes = 3;
    f.distance = distance;
    f.angle = 0.785;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const QImage source = stageLayer();
    const double copyMs = medianMs(runs, [&] {
        QImage copy = source.copy();
        copy.detach();
    });
    Filter matrix;
    matrix.type = Filter::Type::ColorMatrix;
    matrix.matrix = {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0,
                     0.3f, 0.59f, 0.11f, 0, 0, 0,    0,     0,     1, 0};
    struct Case {
        const char* name;
        Filter filter;
    } cases[] = {
        {"blur 4 px, quality 1", blur(4, 1)},
        {"blur 4 px, quality 3", blur(4, 3)},
        {"blur 20 px, quality 3", blur(20, 3)},
        {"blur 255 px, quality 3", blur(255, 3)},
        {"drop shadow 5 px, quality 3", shadow(Filter::Type::DropShadow, 5, 5)},
        {"glow 10 px, quality 3", shadow(Filter::Type::Glow, 10, 0)},
        {"bevel 5 px, quality 3", shadow(Filter::Type::Bevel, 5, 4)},
        {"colour matrix", matrix},
    };
    std::printf("550 x 400 layer, median of %d runs\n", runs);
    std::printf("%-30s %9.3f ms\n", "copy of the layer (reference)", copyMs);
    for (const Case& c : cases) {
        const double ms = medianMs(runs, [&] {
            QImage layer = source.copy();
            kavimo::swf::applyFilters(layer, {c.filter}, 1, 1);
        });
        std::printf("%-30s %9.3f ms  %6.1f copies  %5.1f %% of a 15 ms frame\n", c.name, ms,
                    ms / copyMs, ms / 15 * 100);
    }
    return 0;
}
