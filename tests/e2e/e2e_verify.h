#pragma once
// Checks shared by the end-to-end tests.

#include "tests/e2e/station.h"

#include <QtTest>

// A harness call that returns false with its reason in why_.
#define VERIFY_OK(call)                                                                                      \
    do {                                                                                                     \
        QString why_;                                                                                        \
        QVERIFY2((call), qPrintable(why_));                                                                  \
    } while (false)

// The run's book holds no problem: every output showed what it had to.
#define VERIFY_CLEAN(station)                                                                                \
    QVERIFY2((station).check().problemCount() == 0, qPrintable((station).check().summary()))
