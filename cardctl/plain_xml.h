#pragma once
// A tokenizer for the plain documents that make up nearly all of the card server's traffic: an
// optional declaration, elements with double-quoted attributes, and text without references,
// sections or carriage returns. It gives the same tokens QXmlStreamReader gives for such a
// document at a fraction of the cost, and gives up (Unsupported) at the first thing outside that
// subset, whether or not it is good XML: comments, processing instructions, document types,
// references, CDATA, single quotes, prefixed or reserved names, names of more than 4,096
// characters, characters XML forbids, a text after the root, a document cut short, a mismatched
// end tag. The caller then reads the whole
// document again with QXmlStreamReader, which reports every error; this tokenizer never does.
//
// Each character is one Latin-1 byte of the card's document. White space between elements is not
// reported (the walk ignores it); a non-blank text comes as one token.

#include <QStringView>
#include <QVarLengthArray>

namespace cardctl {

struct AttributeView {
    QStringView name;
    QStringView value;
};
using AttributeViews = QVarLengthArray<AttributeView, 8>;

class PlainXmlReader {
public:
    enum class Token { StartElement, EndElement, Characters, EndDocument, Unsupported };

    // The document must outlive the reader; names, values and texts are views into it.
    explicit PlainXmlReader(QStringView document) : m_document(document) {}

    Token next();

    // The element's name and attributes of the last StartElement.
    [[nodiscard]] QStringView name() const { return m_name; }
    [[nodiscard]] const AttributeViews& attributes() const { return m_attributes; }
    // The text of the last Characters token.
    [[nodiscard]] QStringView text() const { return m_text; }

private:
    Token unsupported();
    bool readDeclaration();
    Token readStartTag();
    Token readEndTag();
    Token closeElement(); // the innermost open element ends
    Token readText();
    bool readName(QStringView& name);
    void skipSpace();

    QStringView m_document;
    qsizetype m_at = 0;
    bool m_started = false;
    bool m_unsupported = false;
    bool m_rootClosed = false;
    bool m_emptyElementOpen = false; // an element written as <a/>: its end comes next
    QVarLengthArray<QStringView, 32> m_open;
    QStringView m_name;
    QStringView m_text;
    AttributeViews m_attributes;
};

} // namespace cardctl
