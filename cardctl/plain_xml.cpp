#include "cardctl/plain_xml.h"

namespace cardctl {

namespace {

// XML's white space. Other blanks (no-break space, next line) are characters of a text.
bool isXmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Names are kept to ASCII: a prefix (colon) or a letter beyond ASCII goes to the full reader.
bool isNameStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}
bool isNameChar(QChar c) {
    const char16_t u = c.unicode();
    return isNameStart(c) || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.';
}

// The full reader refuses a name of more than 4,096 characters (its own limit, whatever the
// document's size), so a longer name is not a plain document's: both readers then agree on it.
constexpr qsizetype MaxNameLength = 4096;

// Names beginning with "xml" are reserved: namespace declarations and the like.
bool isReserved(QStringView name) {
    return name.startsWith(u"xml", Qt::CaseInsensitive);
}

// The two declarations the card server writes; any other goes to the full reader.
constexpr QStringView Declarations[] = {
    u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
    u"<?xml version=\"1.0\"?>",
};

} // namespace

PlainXmlReader::Token PlainXmlReader::unsupported() {
    m_unsupported = true; // for good: next() answers nothing else
    return Token::Unsupported;
}

void PlainXmlReader::skipSpace() {
    while (m_at < m_document.size() && isXmlSpace(m_document[m_at])) {
        ++m_at;
    }
}

bool PlainXmlReader::readName(QStringView& name) {
    const qsizetype start = m_at;
    if (m_at >= m_document.size() || !isNameStart(m_document[m_at])) {
        return false;
    }
    ++m_at;
    while (m_at < m_document.size() && isNameChar(m_document[m_at])) {
        ++m_at;
    }
    if (m_at - start > MaxNameLength) {
        return false;
    }
    name = m_document.sliced(start, m_at - start);
    return true;
}

bool PlainXmlReader::readDeclaration() {
    if (!m_document.startsWith(u"<?xml")) {
        return true; // none
    }
    for (QStringView declaration : Declarations) {
        if (m_document.startsWith(declaration)) {
            m_at = declaration.size();
            return true;
        }
    }
    return false;
}

PlainXmlReader::Token PlainXmlReader::next() {
    if (m_unsupported) {
        return Token::Unsupported;
    }
    if (m_emptyElementOpen) {
        m_emptyElementOpen = false;
        return closeElement();
    }
    if (!m_started) {
        m_started = true;
        if (!readDeclaration()) {
            return unsupported();
        }
    }
    const qsizetype size = m_document.size();
    for (;;) {
        if (m_open.isEmpty()) {
            // Before the root only white space; after it, white space and the end.
            skipSpace();
            if (m_at == size && m_rootClosed) {
                return Token::EndDocument;
            }
            if (m_at == size || m_rootClosed || m_document[m_at] != u'<' || m_at + 1 == size ||
                m_document[m_at + 1] == u'/') {
                return unsupported();
            }
            return readStartTag();
        }
        if (m_at == size) {
            return unsupported(); // cut short
        }
        if (m_document[m_at] == u'<') {
            if (m_at + 1 < size && m_document[m_at + 1] == u'/') {
                return readEndTag();
            }
            return readStartTag();
        }
        const Token token = readText();
        if (token != Token::Characters || !m_text.isEmpty()) {
            return token;
        }
        // white space alone: nothing to report
    }
}

PlainXmlReader::Token PlainXmlReader::readStartTag() {
    ++m_at; // '<'
    QStringView name;
    if (!readName(name) || isReserved(name)) {
        return unsupported(); // a comment, processing instruction, document type or odd name
    }
    m_attributes.clear();
    const qsizetype size = m_document.size();
    for (;;) {
        const qsizetype before = m_at;
        skipSpace();
        if (m_at == size) {
            return unsupported();
        }
        const QChar c = m_document[m_at];
        if (c == u'>' || c == u'/') {
            if (c == u'/') {
                if (m_at + 1 == size || m_document[m_at + 1] != u'>') {
                    return unsupported();
                }
                ++m_at;
                m_emptyElementOpen = true;
            }
            ++m_at;
            m_open.append(name);
            m_name = name;
            return Token::StartElement;
        }
        AttributeView attribute;
        if (m_at == before || !readName(attribute.name) || isReserved(attribute.name)) {
            return unsupported();
        }
        for (const AttributeView& earlier : m_attributes) {
            if (earlier.name == attribute.name) {
                return unsupported(); // the full reader names the error
            }
        }
        skipSpace();
        if (m_at == size || m_document[m_at] != u'=') {
            return unsupported();
        }
        ++m_at;
        skipSpace();
        if (m_at == size || m_document[m_at] != u'"') {
            return unsupported();
        }
        const qsizetype start = ++m_at;
        // Tabs and line ends in a value are normalised by XML, references replaced: not plain.
        while (m_at < size && m_document[m_at] != u'"') {
            const QChar v = m_document[m_at];
            if (v.unicode() < 0x20 || v == u'<' || v == u'&') {
                return unsupported();
            }
            ++m_at;
        }
        if (m_at == size) {
            return unsupported();
        }
        attribute.value = m_document.sliced(start, m_at - start);
        ++m_at; // '"'
        m_attributes.append(attribute);
    }
}

PlainXmlReader::Token PlainXmlReader::readEndTag() {
    m_at += 2; // "</"
    QStringView name;
    if (!readName(name) || name != m_open.last()) {
        return unsupported();
    }
    skipSpace();
    if (m_at == m_document.size() || m_document[m_at] != u'>') {
        return unsupported();
    }
    ++m_at;
    return closeElement();
}

PlainXmlReader::Token PlainXmlReader::closeElement() {
    m_open.removeLast();
    m_rootClosed = m_open.isEmpty();
    return Token::EndElement;
}

PlainXmlReader::Token PlainXmlReader::readText() {
    const qsizetype start = m_at;
    const qsizetype size = m_document.size();
    bool blank = true;
    bool plain = true;
    while (m_at < size && m_document[m_at] != u'<') {
        const QChar c = m_document[m_at];
        if (!isXmlSpace(c)) {
            blank = false;
        }
        // A reference, a carriage return (XML turns line ends into line feeds), a character XML
        // forbids, or the end of a section that was never opened.
        if (c == u'&' || c == u'\r' || (c.unicode() < 0x20 && c != u'\t' && c != u'\n') ||
            (c == u'>' && m_at - start >= 2 && m_document[m_at - 1] == u']' && m_document[m_at - 2] == u']')) {
            plain = false;
        }
        ++m_at;
    }
    if (m_at == size) {
        return unsupported(); // cut short inside the root
    }
    if (blank) {
        m_text = {};
        return Token::Characters;
    }
    if (!plain) {
        return unsupported();
    }
    m_text = m_document.sliced(start, m_at - start);
    return Token::Characters;
}

} // namespace cardctl
