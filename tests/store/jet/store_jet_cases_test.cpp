// The shared store cases on the Jet back end (store kind 2, file "Zarvex.mdb"), checked through
// mdbtools: histories and deletes behave message for message as on the SQLite back end.
#include "tests/store/jet/jet_probe.h"
#include "tests/store/jet/mdb_tools.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!jettest::mdbToolsPresent()) {
        std::fprintf(stderr, "mdbtools missing: run scripts/install-deps.sh\n");
        return 1;
    }
    jettest::JetProbe probe;
    storetest::StoreCases cases(2, "Zarvex.mdb", " (JET DB)", probe);
    return QTest::qExec(&cases, argc, argv);
}
