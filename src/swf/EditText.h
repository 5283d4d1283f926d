#pragma once

#include "swf/SwfMovie.h"
#include "swf/SwfRecords.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace kavimo::swf {

// A text field: as stored, and as a script may change it later.
struct EditText {
    enum Align : std::uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };
    std::uint16_t id = 0;
    Rect bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false;
    bool html = false, useOutlines = false;
    std::optional<std::uint16_t> fontId;
    QByteArray fontClass;
    std::uint16_t height = 240; // twips
    std::optional<Rgba> color;
    std::optional<std::uint16_t> maxLength;
    Align align = Left;
    std::uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    std::int16_t leading = 0;
    QByteArray variableName;
    std::optional<QByteArray> initialText; // as stored (UTF-8 from version 6 on)

    // What the stored tag fixes but a script can change: a stored field with
    // a border has a white background and a black edge.
    bool background = false;
    Rgba backgroundColor{255, 255, 255, 255};
    Rgba borderColor{0, 0, 0, 255};
    // The side a field that sizes itself holds still (its alignment when stored).
    Align autoSizeAnchor = Left;
    // A system font named by a script, used when the field has no font of the movie.
    QString fontName;
    bool bold = false, italic = false, underline = false;
};

std::optional<EditText> parseEditText(const RawDefinition& definition, QString& error);

// The text of a field as the movie stores it: UTF-8 from version 6 on,
// before that the author's single- or double-byte code page.
QString decodeMovieText(QByteArrayView text, int swfVersion);

// A text field on a display list: its properties and the text it shows
// now, which scripts and bound variables change.
struct TextFieldState {
    EditText field;
    QString text;
    bool textIsHtml = false; // text holds HTML (only drawn as such when field.html)
    bool bound = false;      // a bound variable has been read or given the text once
    // Moves on with every change, so whoever caches the drawing can tell.
    std::uint64_t revision = 0;

    void changed() { ++revision; }
};

// A field's state as the movie places it: its initial text, its stored look.
TextFieldState textFieldFromDefinition(const EditText& field, int swfVersion);

} // namespace kavimo::swf
