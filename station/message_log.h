#pragma once
// The message log: a text file in the program's current directory ("Zarvex.txt") to which the
// log block of each accepted message is appended as one record followed by CR LF. The card's
// text is 8-bit (one byte, one Latin-1 character); the file is UTF-8, each byte above 127 written
// as the UTF-8 form of its Latin-1 character, so no byte is lost and any editor reads the file.
//
// A record is written whole or not at all: it leaves in one write (repeated only for what the
// system took in part), and when the disk fills up or the file may grow no further in the middle
// of a record, the file is cut back to where the record began, so a reader never meets half a
// record. The caller hears of every record that did not reach the file, with the reason.
//
// The log has three modes that a click on the window's check box steps through in a cycle:
// no log -> log all data -> log some data -> no log. The file is open from the step into "log all
// data" until the step back to "no log"; it is opened for appending and never truncated. A host
// without the check box sets the mode it wants directly.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace station {

enum class LogMode { NoLog, LogAll, LogSome };

class MessageLog {
public:
    explicit MessageLog(QString fileName);
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // Steps to the next mode. Stepping into "log all data" opens the file; when it cannot be
    // opened the mode stays "no log", false is returned and `error` says why.
    bool advanceMode(QString* error);
    // Goes straight to `mode`: either logging mode opens the file when it is not open yet (when it
    // cannot be opened the mode stays "no log", false is returned and `error` says why); "no log"
    // closes it.
    bool setMode(LogMode mode, QString* error);

    LogMode mode() const { return m_mode; }
    // Logging is on (`LogOn`) and whether all data is logged (`LogAll`).
    bool logOn() const { return m_mode != LogMode::NoLog; }
    bool logAll() const { return m_mode == LogMode::LogAll; }
    // True once logging has been switched off again (the caption then reads "No data &log").
    bool wasSwitchedOff() const { return m_switchedOff; }

    // Appends one record: `block` (8-bit card text) followed by CR LF. Nothing when the record
    // reached the file (or no file is open: the record is then dropped as the design has it);
    // otherwise why it did not, and the file holds no part of it.
    std::optional<QString> writeRecord(std::string_view block);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    QString fileName() const { return m_fileName; }

private:
    QString m_fileName;
    int m_fd = -1;
    LogMode m_mode = LogMode::NoLog;
    bool m_switchedOff = false;
    std::string m_record; // reused from record to record
};

} // namespace station
