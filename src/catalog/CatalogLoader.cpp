#include "catalog/CatalogLoader.h"

#include "catalog/CatalogBuilder.h"
#include "catalog/CatalogModel.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace kavimo::catalog {
namespace {

// No network, no external entities, and no messages on stderr: errors are
// collected through the reader's handler instead.
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

using ReaderPtr = std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)>;

enum Field { Type, Id, Pid, Name, FieldCount };

int fieldOf(const xmlChar* name) {
    const char* n = reinterpret_cast<const char*>(name);
    if (std::strcmp(n, "type") == 0)
        return Type;
    if (std::strcmp(n, "id") == 0)
        return Id;
    if (std::strcmp(n, "pid") == 0)
        return Pid;
    if (std::strcmp(n, "name") == 0)
        return Name;
    return -1;
}

void initParser() {
    static const bool done = [] {
        xmlInitParser();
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
    sink->message = QString::fromUtf8(error->message ? error->message : "").trimmed();
    sink->line = error->line;
}

// Walks the reader's nodes: depth 1 holds the entries, depth 2 their child
// elements, deeper nodes the texts of those.
class EntryReader {
public:
    EntryReader(xmlTextReaderPtr reader, CatalogBuilder& builder)
        : m_reader(reader), m_builder(builder) {}

    // 1 at the end of the document, -1 on a parse error.
    int run(LoadResult& result) {
        int ret;
        while ((ret = xmlTextReaderRead(m_reader)) == 1) {
            const int type = xmlTextReaderNodeType(m_reader);
            const int depth = xmlTextReaderDepth(m_reader);
            if (depth == 1)
                entryLevel(type, result);
            else if (depth == 2 && m_inEntry)
                fieldLevel(type);
            else if (depth > 2 && m_field >= 0)
                textLevel(type);
        }
        return ret == 0 ? 1 : -1;
    }

private:
    void entryLevel(int type, LoadResult& result) {
        if (type == XML_READER_TYPE_ELEMENT) {
            ++result.entries;
            m_have.fill(false);
            m_field = -1;
            m_inEntry = !xmlTextReaderIsEmptyElement(m_reader);
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            m_inEntry = false;
            if (m_have[Type] && m_have[Id] && m_have[Pid] && m_have[Name] &&
                m_builder.addEntry(m_text[Type], m_text[Id], m_text[Pid], m_text[Name]) ==
                    CatalogBuilder::Outcome::Placed)
                ++result.placed;
        } else if (type != XML_READER_TYPE_WHITESPACE &&
                   type != XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            ++result.entries; // a comment or text between entries: an entry that fails
        }
    }

    void fieldLevel(int type) {
        if (type == XML_READER_TYPE_ELEMENT) {
            const int field = fieldOf(xmlTextReaderConstName(m_reader));
            // The first element of each name counts.
            if (field < 0 || m_have[field])
                return;
            m_have[field] = true;
            m_text[field].clear();
            if (!xmlTextReaderIsEmptyElement(m_reader))
                m_field = field;
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            m_field = -1;
        }
    }

    void textLevel(int type) {
        if (type != XML_READER_TYPE_TEXT && type != XML_READER_TYPE_CDATA &&
            type != XML_READER_TYPE_WHITESPACE && type != XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
            return;
        if (const xmlChar* value = xmlTextReaderConstValue(m_reader))
            m_text[m_field].append(reinterpret_cast<const char*>(value));
    }

    xmlTextReaderPtr m_reader;
    CatalogBuilder& m_builder;
    bool m_inEntry = false;
    int m_field = -1;
    std::array<bool, FieldCount> m_have{};
    std::array<std::string, FieldCount> m_text;
};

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
        EntryReader entries(reader.get(), builder);
        ok = entries.run(result) == 1;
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
