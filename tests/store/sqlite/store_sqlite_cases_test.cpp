// The shared store cases on the SQLite back end (store kind 1, file "Zarvex.db").
#include "tests/store/sqlite/sqlite_probe.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    storetest::SqliteProbe probe;
    storetest::StoreCases cases(1, "Zarvex.db", " (SQLite DB)", probe);
    return QTest::qExec(&cases, argc, argv);
}
