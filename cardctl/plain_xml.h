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
// The document is read as the card sends it, Latin-1 bytes: each byte is one character, so names,
// values and texts are Latin-1 views into the document's own bytes and nothing is decoded. White
// space between elements is not reported (the walk ignores it); a non-blank text comes as one token.

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QVarLengthArray>

namespace cardctl {

struct Latin1AttributeView {
    QLatin1StringView name;
    QLatin1StringView value;
};
using Latin1AttributeViews = QVarLengthArray<Latin1AttributeView, 8>;

class PlainXmlReader {
public:
    enum class Token { StartElement, EndElement, Characters, EndDocument, Unsupported };

    // The document must outlive the reader; names, values and texts are views into it.
    explicit PlainXmlReader(QByteArrayView document) : m_document(document) {}

    Token next();

    // The element's name and attributes of the last StartElement.
    [[nodiscard]] QLatin1StringView name() const { return m_name; }
    [[nodiscard]] const Latin1AttributeViews& attributes() const { return m_attributes; }
    // The text of the last Characters token.
    [[nodiscard]] QLatin1StringView text() const { return m_text; }

private:
    Token unsupported();
    bool readDeclaration();
    Token readStartTag();
    Token readEndTag();
    Token closeElement(); // the innermost open element ends
    Token readText();
    bool readName(QLatin1StringView& name);
    void skipSpace();
    [[nodiscard]] unsigned char at(qsizetype i) const { return static_cast<unsigned char>(m_document[i]); }
    [[nodiscard]] QLatin1StringView slice(qsizetype start, qsizetype end) const {
        return QLatin1StringView(m_document.data() + start, end - start);
    }

    QByteArrayView m_document;
    qsizetype m_at = 0;
    bool m_started = false;
    bool m_unsupported = false;
    bool m_rootClosed = false;
    bool m_emptyElementOpen = false; // an element written as <a/>: its end comes next
    QVarLengthArray<QLatin1StringView, 32> m_open;
    QLatin1StringView m_name;
    QLatin1StringView m_text;
    Latin1AttributeViews m_attributes;
};

} // namespace cardctl
