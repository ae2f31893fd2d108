#pragma once
// mdbtools, run as another program would run them, as independent readers of the files our Jet
// engine writes: mdb-ver, mdb-tables, mdb-schema, mdb-export, mdb-count. Every run records what
// the tool printed on stderr, which for a sound file is nothing.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>

namespace jettest {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Whether the tools are installed (scripts/install-deps.sh installs them).
bool mdbToolsPresent();
ToolRun runTool(const QString& program, const QStringList& arguments);

// The rows of a table as mdb-export prints them: one line per row, columns separated by a tab,
// no quotes, CR, LF, tab and backslash written as \r, \n, \t and \\, text as UTF-8.
struct ExportedTable {
    QStringList rows;
    QByteArray err;
    bool ok = false;
};
ExportedTable exportTable(const std::string& fileName, const std::string& table);
// The row count mdb-count prints (the one stored in the table definition), or -1.
int countRows(const std::string& fileName, const std::string& table);

// Latin-1 text as mdb-export prints it (UTF-8, with its escapes).
QString exportedText(const std::string& latin1);

} // namespace jettest
