#pragma once
// The one error type of the Jet engine. Every fault of the file (not a Jet 4 database, a page of
// the wrong kind where a map points, a row that runs off its page, a file cut short by a crash)
// and every refused value (too long for its column, a duplicate key) is raised as a JetError with
// a kind, so that the back end can tell a torn file from a refused row.

#include <stdexcept>
#include <string>

namespace store::jet {

enum class JetErrorKind {
    Io,          // the operating system refused a read, a write or a lock
    NotJet,      // page 0 is not the header of a Jet 4.0 database
    Torn,        // the file ends inside a page: a write was cut short
    Corrupt,     // a structure inside the file is inconsistent
    Refused,     // a value does not fit its column, or a key is already present
    NotFound,    // no table of that name
    Unsupported, // a structure this engine does not write or read (e.g. an encrypted file)
};

class JetError : public std::runtime_error {
public:
    JetError(JetErrorKind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    JetErrorKind kind() const { return m_kind; }

private:
    JetErrorKind m_kind;
};

} // namespace store::jet
