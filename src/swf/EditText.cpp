/*
 * Reads a stored text field definition into an EditText, turns its stored bytes into text
 * according to the movie's version, and builds the state a placed field starts with. parseEditText
 * reads a fixed run of flags, and those flags decide which optional parts follow and in what
 * order. The reader's state is checked only once, after every read. textFieldFromDefinition relies
 * on decodeMovieText for the initial text.
 */
#include "swf/EditText.h"

#include "swf/SwfRecordReader.h"

#include <QStringDecoder>

namespace kavimo::swf {

// Returns nullopt with a reason in error when the definition is not code 37 or its data runs
// short. Every read is made without a check, and the reader is tested only after the last one.
std::optional<EditText> parseEditText(const RawDefinition& definition, QString& error) {
    if (definition.code != 37) {
        error = QStringLiteral("character %1 is not a text field").arg(definition.id);
        return std::nullopt;
    }
    SwfRecordReader in(definition.content);
    EditText field;
    field.id = in.u16();
    field.bounds = in.rect();
    // The sixteen flags come in this fixed order. Those kept only in locals decide which optional
    // parts follow.
    const bool hasText = in.flag();
    field.wordWrap = in.flag();
    field.multiline = in.flag();
    field.password = in.flag();
    field.readOnly = in.flag();
    const bool hasColor = in.flag();
    const bool hasMaxLength = in.flag();
    const bool hasFont = in.flag();
    const bool hasFontClass = in.flag();
    field.autoSize = in.flag();
    const bool hasLayout = in.flag();
    field.noSelect = in.flag();
    field.border = in.flag();
    field.wasStatic = in.flag();
    field.html = in.flag();
    field.useOutlines = in.flag();
    if (hasFont)
        field.fontId = in.u16();
    if (hasFontClass)
        field.fontClass = in.string().toByteArray();
    // A height is stored when either a font id or a font class is given; otherwise the default of
    // 240 twips stays.
    if (hasFont || hasFontClass)
        field.height = in.u16();
    if (hasColor)
        field.color = in.rgba();
    if (hasMaxLength)
        field.maxLength = in.u16();
    if (hasLayout) {
        const std::uint8_t align = in.u8();
        // An alignment byte above 3 falls back to Left instead of failing the field.
        field.align = align <= 3 ? EditText::Align(align) : EditText::Left;
        field.leftMargin = in.u16();
        field.rightMargin = in.u16();
        field.indent = in.u16();
        field.leading = in.s16();
    }
    field.variableName = in.string().toByteArray();
    if (hasText)
        field.initialText = in.string().toByteArray();
    // Background follows border, so a stored field with a border starts with the white background
    // the struct sets by default.
    field.background = field.border;
    // Justify names no side, so a justified field that sizes itself holds its left side.
    field.autoSizeAnchor = field.align == EditText::Justify ? EditText::Left : field.align;
    if (!in.ok()) {
        error = QStringLiteral("text field %1 is damaged").arg(field.id);
        return std::nullopt;
    }
    return field;
}

// From version 6 on, the UTF-8 result is returned even when it has errors. In an older movie,
// bytes that are not valid UTF-8 are tried as GB18030 and then as Latin-1.
QString decodeMovieText(QByteArrayView text, int swfVersion) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(text);
    if (swfVersion >= 6 || !utf8.hasError())
        return decoded;
    // Older movies carry the author's code page; the children's programmes
    // this player shows were made on Chinese systems.
    QStringDecoder gbk("GB18030");
    // The GB18030 codec may not be available in this build of Qt; in that case the bytes go
    // straight to Latin-1.
    if (gbk.isValid()) {
        decoded = gbk.decode(text);
        if (!gbk.hasError())
            return decoded;
    }
    // Latin-1 maps every byte to a character, so this last step always yields text.
    return QString::fromLatin1(text);
}

TextFieldState textFieldFromDefinition(const EditText& field, int swfVersion) {
    TextFieldState state;
    state.field = field;
    // A field with no stored text starts with an empty string.
    if (field.initialText)
        state.text = decodeMovieText(*field.initialText, swfVersion);
    state.textIsHtml = field.html;
    return state;
}

} // namespace kavimo::swf
