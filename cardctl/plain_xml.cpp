#include "cardctl/plain_xml.h"

#include <array>
#include <cstring>

namespace cardctl {

namespace {

// XML's white space. Other blanks (no-break space 0xA0, next line 0x85) are characters of a text.
bool isXmlSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Names are kept to ASCII: a prefix (colon) or a letter beyond ASCII goes to the full reader.
bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The full reader refuses a name of more than 4,096 characters (its own limit, whatever the
// document's size), so a longer name is not a plain document's: both readers then agree on it.
constexpr qsizetype MaxNameLength = 4096;

// Names beginning with "xml" are reserved: namespace declarations and the like.
bool isReserved(QLatin1StringView name) {
    return name.startsWith(QLatin1StringView("xml"), Qt::CaseInsensitive);
}

// The two declarations the card server writes; any other goes to the full reader.
constexpr QByteArrayView Declarations[] = {
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
    "<?xml version=\"1.0\"?>",
};

// What a byte of a text is to the tokenizer, as bits. A text is read byte by byte through this
// table: a decoded text of megabytes is one token.
enum TextClass : unsigned char {
    NotBlank = 1,    // not XML white space (bytes above 127 included)
    NotPlain = 2,    // a reference, a carriage return (XML turns line ends into line feeds) or a
                     // character XML forbids
    GreaterThan = 4, // the end of a section that was never opened when it follows "]]"
};

constexpr std::array<unsigned char, 256> textClasses() {
    std::array<unsigned char, 256> classes{};
    for (size_t c = 0; c < classes.size(); ++c) {
        classes[c] = c < 0x20 ? NotBlank | NotPlain : NotBlank;
    }
    classes[' '] = 0;
    classes['\t'] = 0;
    classes['\n'] = 0;
    classes['\r'] = NotPlain;
    classes['&'] = NotBlank | NotPlain;
    classes['>'] = NotBlank | GreaterThan;
    return classes;
}
constexpr std::array<unsigned char, 256> TextClasses = textClasses();

} // namespace

PlainXmlReader::Token PlainXmlReader::unsupported() {
    m_unsupported = true; // for good: next() answers nothing else
    return Token::Unsupported;
}

void PlainXmlReader::skipSpace() {
    while (m_at < m_document.size() && isXmlSpace(at(m_at))) {
        ++m_at;
    }
}

bool PlainXmlReader::readName(QLatin1StringView& name) {
    const qsizetype start = m_at;
    if (m_at >= m_document.size() || !isNameStart(at(m_at))) {
        return false;
    }
    ++m_at;
    while (m_at < m_document.size() && isNameChar(at(m_at))) {
        ++m_at;
    }
    if (m_at - start > MaxNameLength) {
        return false;
    }
    name = slice(start, m_at);
    return true;
}

bool PlainXmlReader::readDeclaration() {
    if (!m_document.startsWith("<?xml")) {
        return true; // none
    }
    for (QByteArrayView declaration : Declarations) {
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
            if (m_at == size || m_rootClosed || at(m_at) != '<' || m_at + 1 == size || at(m_at + 1) == '/') {
                return unsupported();
            }
            return readStartTag();
        }
        if (m_at == size) {
            return unsupported(); // cut short
        }
        if (at(m_at) == '<') {
            if (m_at + 1 < size && at(m_at + 1) == '/') {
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
    QLatin1StringView name;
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
        const unsigned char c = at(m_at);
        if (c == '>' || c == '/') {
            if (c == '/') {
                if (m_at + 1 == size || at(m_at + 1) != '>') {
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
        Latin1AttributeView attribute;
        if (m_at == before || !readName(attribute.name) || isReserved(attribute.name)) {
            return unsupported();
        }
        for (const Latin1AttributeView& earlier : m_attributes) {
            if (earlier.name == attribute.name) {
                return unsupported(); // the full reader names the error
            }
        }
        skipSpace();
        if (m_at == size || at(m_at) != '=') {
            return unsupported();
        }
        ++m_at;
        skipSpace();
        if (m_at == size || at(m_at) != '"') {
            return unsupported();
        }
        const qsizetype start = ++m_at;
        // Tabs and line ends in a value are normalised by XML, references replaced: not plain.
        while (m_at < size && at(m_at) != '"') {
            const unsigned char v = at(m_at);
            if (v < 0x20 || v == '<' || v == '&') {
                return unsupported();
            }
            ++m_at;
        }
        if (m_at == size) {
            return unsupported();
        }
        attribute.value = slice(start, m_at);
        ++m_at; // '"'
        m_attributes.append(attribute);
    }
}

PlainXmlReader::Token PlainXmlReader::readEndTag() {
    m_at += 2; // "</"
    QLatin1StringView name;
    if (!readName(name) || name != m_open.last()) {
        return unsupported();
    }
    skipSpace();
    if (m_at == m_document.size() || at(m_at) != '>') {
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
    const char* const begin = m_document.data() + start;
    const auto* const lt =
        static_cast<const char*>(std::memchr(begin, '<', size_t(m_document.size() - start)));
    if (lt == nullptr) {
        return unsupported(); // cut short inside the root
    }
    m_at = lt - m_document.data();
    unsigned seen = 0;
    for (const char* p = begin; p != lt; ++p) {
        const unsigned kind = TextClasses[static_cast<unsigned char>(*p)];
        if ((kind & GreaterThan) != 0 && p - begin >= 2 && p[-1] == ']' && p[-2] == ']') {
            seen |= NotPlain;
        }
        seen |= kind;
    }
    if ((seen & NotBlank) == 0) {
        m_text = {};
        return Token::Characters;
    }
    if ((seen & NotPlain) != 0) {
        return unsupported();
    }
    m_text = slice(start, m_at);
    return Token::Characters;
}

} // namespace cardctl
