#pragma once

#include "delivery/Des.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kavimo {

// The text cipher shared with the content server: the key text is folded into
// the 8 DES key bytes, the plain text is padded with zero bytes to whole
// blocks (an empty text is one block), each block is enciphered on its own
// (ECB) and the result is written as upper-case hexadecimal. Every call folds
// its key afresh; calls share no state.
//
// Texts are taken as their UTF-8 bytes, which for decimal ids and ASCII keys
// are the same bytes as in any 8-bit code page.

// Character i (1-based) of the key adds its byte to key byte i mod 8.
Des::Key foldKey(QByteArrayView key);

// Upper-case hexadecimal, 16 digits per started block of 8 bytes.
QByteArray encipherBytes(QByteArrayView plain, QByteArrayView key);
// The plain bytes up to the first zero byte, or empty bytes when cipherText
// is empty or holds a character that is not a hexadecimal digit. Digits are
// read in pairs; a lone last digit is a byte by itself.
QByteArray decipherBytes(QByteArrayView cipherText, QByteArrayView key);

QString EncipherText(const QString& text, const QString& key);
// Never fails: any fault in the cipher text gives empty text. Deciphered
// bytes that are not UTF-8 come back as replacement characters.
QString DecipherText(const QString& cipherText, const QString& key);

} // namespace kavimo
