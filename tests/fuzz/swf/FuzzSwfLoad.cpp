// Reads arbitrary bytes as a file a movie loads next to itself (a picture
// or a movie), then plays and draws what it became inside a clip.
#include "swfrender/FileLoading.h"
#include "swfrender/Renderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdint>

using namespace kavimo::swf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loaded"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    LoadLimits limits;
    limits.picture.maxPixels = 1 << 20; // small enough for the fuzzer's memory
    QString error;
    std::uint64_t bytes = 0;
    std::unique_ptr<LoadedContent> content = readLoadedFile(path, 1, error, bytes, limits);
    if (!content)
        return 0;
    // A host movie of one empty frame whose clip holds what was loaded.
    auto host = std::make_shared<SwfMovie>();
    host->header.version = 8;
    host->header.xMax = 64 * 20;
    host->header.yMax = 48 * 20;
    ClipContext context{host};
    MovieClip root(context, MovieClip::emptyTimeline());
    DisplayObject* object = root.placeEmptyClip(1, DisplayObject{});
    if (!object || !object->clip)
        return 0;
    object->clip->setLoaded(std::move(content));
    SwfRenderer renderer(host);
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    const QTransform stage =
        SwfRenderer::stageTransform(Rect{0, 64 * 20, 0, 48 * 20}, QSizeF(64, 48));
    for (int i = 0; i < 4; ++i) {
        root.tick();
        renderer.render(image, root, stage, i % 2 ? RenderQuality::High : RenderQuality::Low);
    }
    return 0;
}
