#pragma once

#include <libxml/xmlreader.h>

#include <array>
#include <string>
#include <string_view>

namespace kavimo::catalog {

class CatalogBuilder;
struct LoadResult;

// Feeds the entries of a catalog document to a builder. Each child element
// of the document element is read whole (xmlTextReaderExpand) and its fields
// taken from the small tree libxml2 makes of it; the reader then skips past
// it, so it never reports the entry's inner nodes one by one.
class CatalogEntryReader {
public:
    CatalogEntryReader(xmlTextReaderPtr reader, CatalogBuilder& builder)
        : m_reader(reader), m_builder(builder) {}

    // Reads to the end of the document; false on a parse error.
    bool run(LoadResult& result);

private:
    enum Field { Type, Id, Pid, Name, FieldCount };

    void readEntry(xmlNodePtr entry, LoadResult& result);
    void placePending(LoadResult& result);
    std::string_view textOf(xmlNodePtr element, Field field);

    xmlTextReaderPtr m_reader;
    CatalogBuilder& m_builder;
    std::array<std::string, FieldCount> m_buffers;
    // Each entry is placed once the next one has been read: by then the id
    // index has fetched the memory its id needs.
    std::array<std::string, FieldCount> m_pending;
    bool m_hasPending = false;
};

} // namespace kavimo::catalog
