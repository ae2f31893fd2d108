#pragma once
// A recording of decoded ACARS texts for the simulator to replay, in the layout the card's
// translated text has: a header of items ("M=", "ADDR=", "TA=", "ML=", "B=", "MSN=", "FID="), then
// CR LF and the message content, whose lines are separated by CR LF again.
//
// File format (".acars"): 8-bit text, one byte per character (Latin-1; bytes above 127 and a DEL
// in a label are written as they are). Lines end with LF or CR LF; the CR before an LF is not part
// of the line. Per line:
//
//   "%%"                 ends the current record (a message);
//   "%%" + more text     a text line whose first "%" is dropped ("%%% x" reads as "%% x"), so any
//                        line of a message can be written, one starting with "%" included;
//   "%" + anything else  a comment, skipped wherever it stands;
//   anything else        one line of the current message.
//
// The lines of one record are joined with CR LF into one message text, with no CR LF after the
// last line. Empty lines at the start and at the end of a record are dropped, so records may be
// set apart by blank lines; empty lines inside a record are kept. A record without lines is no
// message. The last record needs no "%%" after it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace cardsim {

class AcarsRecording {
public:
    // A recording file larger than this is refused before it is read.
    static constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;

    // Splits the bytes of a recording file into message texts (never fails: every line has a
    // meaning).
    static QList<QByteArray> parse(const QByteArray& fileBytes);

    // Whether a message text begins as the card's translated ACARS text does: with its header
    // items, "M=" first. A file whose records all fail this is no recording (a README, say).
    static bool hasHeader(const QByteArray& message);
    // How many of the messages do not begin with the header.
    static qsizetype countWithoutHeader(const QList<QByteArray>& messages);

    // Reads and parses a recording file; nullopt with a reason in error when the file cannot be
    // read or is too large.
    static std::optional<QList<QByteArray>> load(const QString& path, QString* error = nullptr);
};

} // namespace cardsim
