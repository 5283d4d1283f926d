#pragma once

#include "CatalogXml.h"
#include "catalog/CatalogHost.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string>
#include <vector>

namespace kavimo::catalog::test {

struct Entry {
    const char* type;
    const char* id;
    const char* pid;
    const char* name;
};

// A catalog document with one <item> per entry, children in the usual order.
inline QByteArray catalogXml(std::initializer_list<Entry> entries) {
    QByteArray items;
    for (const Entry& e : entries)
        items += "  " + kavimo::test::catalogEntry(e.type, e.id, e.pid, e.name);
    return kavimo::test::catalogDocument(items);
}

inline QByteArray wrap(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n" + body + "\n</root>\n";
}

// One line per node: "index level image id type caption", the way the
// operator tool prints it, plus "+" for an open node.
inline QString dump(const CatalogModel& m) {
    QStringList lines;
    for (int i = 0; i < m.count(); ++i) {
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6%7")
                     .arg(i)
                     .arg(m.level(i))
                     .arg(m.imageIndex(i))
                     .arg(QString::fromUtf8(m.idUtf8(i).data(), qsizetype(m.idUtf8(i).size())))
                     .arg(m.type(i), m.caption(i))
                     .arg(m.isExpanded(i) ? QStringLiteral(" +") : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString lines(std::initializer_list<const char*> rows) {
    QStringList out;
    for (const char* r : rows)
        out << QString::fromUtf8(r);
    return out.join(QLatin1Char('\n'));
}

class FakeHost : public CatalogHost {
public:
    void playItem(const ContentItemPtr& item) override { played.push_back(item); }
    void ShowInfoMessage(const QString& text) override { messages << text; }

    std::vector<ContentItemPtr> played;
    QStringList messages;
};

} // namespace kavimo::catalog::test
