#include "catalog/CatalogLoader.h"

#include "catalog/CatalogBuilder.h"
#include "catalog/CatalogEntryReader.h"
#include "catalog/CatalogModel.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace kavimo::catalog {
namespace {

// Entities of the document's own DTD become their text, within libxml2's
// limits on expansion (no XML_PARSE_HUGE); no network, and no messages on
// stderr: errors are collected through the reader's handler instead.
constexpr int kReaderOptions =
    XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

using ReaderPtr = std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)>;

// A catalog is one file: an external entity or DTD (a local file or an
// address) is never read, and a reference to one stands for nothing.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void initParser() {
    static const bool done = [] {
        xmlInitParser();
        // Process-wide and set once: this loader is the program's only user
        // of libxml2, and a swap around each load would race between threads.
        xmlSetExternalEntityLoader(refuseExternal);
        return true;
    }();
    (void)done;
}

// Some messages (failed encoding conversions) bypass the reader's handler
// and go to libxml2's generic channel, which prints to stderr; it is quiet
// while a catalog loads, and restored afterwards.
class QuietGenericErrors {
public:
    QuietGenericErrors() : m_func(xmlGenericError), m_context(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &QuietGenericErrors::ignore);
    }
    ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_func); }
    QuietGenericErrors(const QuietGenericErrors&) = delete;
    QuietGenericErrors& operator=(const QuietGenericErrors&) = delete;

private:
    static void ignore(void*, const char*, ...) {}
    xmlGenericErrorFunc m_func;
    void* m_context;
};

struct ErrorSink {
    QString message;
    int line = 0;
};

void collectError(void* arg, xmlErrorPtr error) {
    auto* sink = static_cast<ErrorSink*>(arg);
    if (!error || error->level < XML_ERR_ERROR || !sink->message.isEmpty())
        return;
    // Some messages run over two lines (the bytes of a bad encoding below
    // the reason); a report is one line.
    sink->message = QString::fromUtf8(error->message ? error->message : "").simplified();
    sink->line = error->line;
}

LoadResult load(CatalogModel& model, xmlTextReaderPtr raw, std::size_t sizeHint) {
    const QuietGenericErrors quiet;
    LoadResult result;
    ReaderPtr reader(raw, &xmlFreeTextReader);
    ErrorSink errors;
    if (!reader) {
        result.status = LoadStatus::Malformed;
        result.error = QStringLiteral("cannot create an XML reader");
        return result;
    }
    xmlTextReaderSetStructuredErrorHandler(reader.get(), collectError, &errors);
    bool ok;
    {
        CatalogBuilder builder(model, sizeHint);
        CatalogEntryReader entries(reader.get(), builder);
        ok = entries.run(result);
        if (ok)
            builder.commit();
    }
    if (!ok) {
        result.status = LoadStatus::Malformed;
        result.error = errors.message.isEmpty() ? QStringLiteral("not well-formed XML")
                                                : errors.message;
        result.errorLine = errors.line;
        result.placed = 0;
        return result;
    }
    result.status = LoadStatus::Loaded;
    if (!model.isEmpty()) {
        model.collapseAll();
        model.select(0);
        model.setExpanded(0, true);
    }
    return result;
}

} // namespace

LoadResult CatalogLoader::loadFile(CatalogModel& model, const QString& path) {
    LoadResult result;
    if (!QFileInfo(path).isFile()) {
        result.status = QFileInfo::exists(path) ? LoadStatus::Unreadable : LoadStatus::Missing;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = LoadStatus::Unreadable;
        result.error = file.errorString();
        return result;
    }
    initParser();
    const QByteArray url = QFile::encodeName(path);
    return load(model,
                xmlReaderForFd(file.handle(), url.constData(), nullptr, kReaderOptions),
                std::size_t(file.size()));
}

LoadResult CatalogLoader::loadBytes(CatalogModel& model, QByteArrayView xml) {
    initParser();
    return load(model,
                xmlReaderForMemory(xml.data(), int(std::min<qsizetype>(xml.size(), INT_MAX)),
                                   nullptr, nullptr, kReaderOptions),
                std::size_t(xml.size()));
}

} // namespace kavimo::catalog
