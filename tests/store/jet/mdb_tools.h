#pragma once
// mdbtools, run as another program would run them, as independent readers of the files our Jet
// engine writes: mdb-ver, mdb-tables, mdb-schema, mdb-export, mdb-count. Every run records what
// the tool printed on stderr, which for a sound file is nothing.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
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

// The rows mdb-json prints for the table (one JSON object per line), or -1 when it fails.
int jsonRows(const std::string& fileName, const std::string& table);

// The npm package mdb-reader, from the folder ZARVEX_MDB_READER names (CMake sets it to
// tests/store/jet/mdb-reader, where scripts/install-deps.sh installs it), over a file: per table
// the row count it reads from the definition and the rows it reads, or why it could not run.
struct ReaderTable {
    int rowCount = -1;
    int rows = -1;
};
struct ReaderRun {
    bool ok = false;
    QString error; // the reader missing, or what it raised
    std::map<QString, ReaderTable> tables;
    QStringList planesData; // the Data column of Planes, in stored order
};
ReaderRun runMdbReader(const std::string& fileName);

// Latin-1 text as mdb-export prints it (UTF-8, with its escapes).
QString exportedText(const std::string& latin1);

} // namespace jettest
