#pragma once
// The XML documents the card server sends. Every document is
//
//   <?xml version="1.0" encoding="ISO-8859-1"?>
//   <Message version="1.0">
//   <Information>
//   (one or more elements: cards, indicators, parameterlist, metadata, data, error)
//   </Information>
//   </Message>
//
// with CR LF line ends between elements. Element texts that the client reads as a text node (the
// decoded text, its raw form, an error text) are written without surrounding line ends, since a
// client keeps every byte of a text node that is not white space only. Card text is 8-bit: the
// declaration says Latin-1, and bytes above 127 may stand as they are.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <utility>

namespace cardsim {

using ParameterValues = QList<std::pair<QByteArray, QByteArray>>;

// Attribute and text escaping of XML: "&", "<", ">" and '"' as character references.
QByteArray xmlEscaped(QByteArrayView text);
// name="value" with the value escaped.
QByteArray xmlAttribute(QByteArrayView name, QByteArrayView value);

// The document around the given elements.
QByteArray replyDocument(QByteArrayView elements);
// Grows a document to exactly size bytes (when shorter) with a comment before the root's end
// tag; the comment changes nothing a client reads.
QByteArray paddedDocument(const QByteArray& document, int size);
// The same document without its last end tag, so that it does not parse.
QByteArray malformedDocument(const QByteArray& document);

QByteArray indicatorsElement(QByteArrayView status, int level, QByteArrayView bargraph);
QByteArray parameterListElement(const ParameterValues& parameters);
QByteArray errorElement(QByteArrayView text);
// <metadata info="..."> with the given content elements.
QByteArray metadataElement(QByteArrayView info, QByteArrayView extraAttributes, QByteArrayView content);

// A decoded text: <data><text channel=".." error-indication="no"> with a <translated> child
// holding the text with the card's escapes ("~cr;", "~lf;", "~#xHH;") and a <raw> child with the
// same escapes but bytes above 127 always as they are. escapeHighBytes also writes the bytes
// above 127 of the translated text as "~#xHH;".
QByteArray dataTextElement(QByteArrayView text, QByteArrayView channel, QByteArrayView alphabet,
                           bool escapeHighBytes);

} // namespace cardsim
