#pragma once
// The number of messages in a SQLite store, read from outside the program that writes it, for
// tests that wait for a store or compare it with the log.

#include <QFile>
#include <QString>
#include <sqlite3.h>

namespace storetest {

// Rows in the store's Planes table; -1 while it cannot be read.
inline int storeRows(const QString& fileName) {
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Planes;", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW) {
            rows = sqlite3_column_int(count, 0);
        }
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace storetest
