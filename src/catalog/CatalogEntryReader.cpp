#include "catalog/CatalogEntryReader.h"

#include "catalog/CatalogBuilder.h"
#include "catalog/CatalogLoader.h"

#include <cstring>

namespace kavimo::catalog {
namespace {

const char* text(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Fields are found by their name as written: a prefixed "x:type" is
// another element.
int fieldOf(xmlNodePtr element) {
    if (element->ns && element->ns->prefix)
        return -1;
    const char* n = text(element->name);
    if (std::strcmp(n, "type") == 0)
        return 0;
    if (std::strcmp(n, "id") == 0)
        return 1;
    if (std::strcmp(n, "pid") == 0)
        return 2;
    if (std::strcmp(n, "name") == 0)
        return 3;
    return -1;
}

bool isTextNode(xmlNodePtr node) {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

bool isBlank(const xmlChar* s) {
    for (; s && *s; ++s) {
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
            return false;
    }
    return true;
}

} // namespace

bool CatalogEntryReader::run(LoadResult& result) {
    int ret = xmlTextReaderRead(m_reader);
    while (ret == 1) {
        // Entries are the children of the document element (depth 1).
        if (xmlTextReaderDepth(m_reader) == 1) {
            const xmlNodePtr node = xmlTextReaderCurrentNode(m_reader);
            if (node && node->type == XML_ELEMENT_NODE) {
                const xmlNodePtr entry = xmlTextReaderExpand(m_reader);
                if (!entry)
                    return false;
                readEntry(entry, result);
                ret = xmlTextReaderNext(m_reader);
                continue;
            }
            // A comment, text or processing instruction between entries is
            // an entry that fails; blanks between entries are layout.
            if (node && !(node->type == XML_TEXT_NODE && isBlank(node->content)))
                ++result.entries;
        }
        ret = xmlTextReaderRead(m_reader);
    }
    placePending(result);
    return ret == 0;
}

void CatalogEntryReader::placePending(LoadResult& result) {
    if (!m_hasPending)
        return;
    m_hasPending = false;
    if (m_builder.addEntry(m_pending[Type], m_pending[Id], m_pending[Pid], m_pending[Name]) ==
        CatalogBuilder::Outcome::Placed)
        ++result.placed;
}

void CatalogEntryReader::readEntry(xmlNodePtr entry, LoadResult& result) {
    ++result.entries;
    std::array<std::string_view, FieldCount> values;
    std::array<bool, FieldCount> have{};
    for (xmlNodePtr child = entry->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const int field = fieldOf(child);
        // The first element of each name counts.
        if (field < 0 || have[std::size_t(field)])
            continue;
        have[std::size_t(field)] = true;
        values[std::size_t(field)] = textOf(child, Field(field));
        if (field == Id || (field == Pid && !values[Pid].empty()))
            m_builder.expectId(values[std::size_t(field)]);
    }
    placePending(result);
    if (!(have[Type] && have[Id] && have[Pid] && have[Name]))
        return; // an entry that lacks a field is left out
    for (std::size_t f = 0; f < FieldCount; ++f)
        m_pending[f].assign(values[f]);
    m_hasPending = true;
}

// All text and CDATA below the element, in document order.
std::string_view CatalogEntryReader::textOf(xmlNodePtr element, Field field) {
    // Empty texts are "" rather than a null view.
    const xmlNodePtr first = element->children;
    if (!first)
        return "";
    if (!first->next && isTextNode(first))
        return first->content ? std::string_view(text(first->content)) : "";
    std::string& out = m_buffers[field];
    out.clear();
    xmlNodePtr node = first;
    while (node && node != element) {
        if (isTextNode(node) && node->content)
            out += text(node->content);
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node != element && !node->next)
            node = node->parent;
        if (node != element)
            node = node->next;
    }
    return out;
}

} // namespace kavimo::catalog
