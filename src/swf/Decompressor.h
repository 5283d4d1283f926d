#pragma once

#include "swf/SwfHeader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

namespace kavimo::swf {

// Uncompresses a movie's body piece by piece, never past a set length.
class Decompressor {
public:
    virtual ~Decompressor() = default;
    // Appends what input uncompresses to, until out holds limit bytes.
    // Returns false with a reason in error when the data is damaged.
    virtual bool feed(QByteArrayView input, QByteArray& out, qsizetype limit, QString& error) = 0;

    // nullptr for an uncompressed body.
    static std::unique_ptr<Decompressor> create(Compression compression);
};

} // namespace kavimo::swf
