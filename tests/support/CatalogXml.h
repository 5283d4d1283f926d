#pragma once

#include <QByteArray>

namespace kavimo::test {

// One <item> of a catalog document.
inline QByteArray catalogEntry(const char* type, const QByteArray& id, const QByteArray& pid,
                               const QByteArray& name) {
    return "<item><type>" + QByteArray(type) + "</type><id>" + id + "</id><pid>" + pid +
           "</pid><name>" + name + "</name></item>\n";
}

// A UTF-8 catalog document around items.
inline QByteArray catalogDocument(const QByteArray& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n" + items + "</root>\n";
}

} // namespace kavimo::test
