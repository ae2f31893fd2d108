// The waits between attempts to reach the card: doubling from the minimum, held at the maximum,
// back to the minimum after a good session, and no overflow near the top of int.
#include "service/reconnect_backoff.h"

#include <QTest>
#include <climits>

using service::ReconnectBackoff;

class TstReconnectBackoff : public QObject {
    Q_OBJECT

private slots:
    void waitsDoubleUpToTheMaximum_data() {
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::addColumn<QList<int>>("waits");

        QTest::newRow("1 s doubling to 60 s")
            << 1000 << 60000 << QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
        QTest::newRow("maximum reached exactly") << 100 << 400 << QList<int>{100, 200, 400, 400};
        QTest::newRow("maximum equal to the minimum") << 500 << 500 << QList<int>{500, 500, 500};
        QTest::newRow("maximum below the minimum counts as the minimum") << 500 << 20 << QList<int>{500, 500};
        QTest::newRow("minimum below 1 ms counts as 1 ms") << 0 << 4 << QList<int>{1, 2, 4, 4};
        QTest::newRow("maximum near INT_MAX does not overflow")
            << (INT_MAX / 2 + 1) << INT_MAX << QList<int>{INT_MAX / 2 + 1, INT_MAX, INT_MAX};
    }

    void waitsDoubleUpToTheMaximum() {
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        QFETCH(QList<int>, waits);
        ReconnectBackoff backoff(minMs, maxMs);
        QList<int> got;
        for (qsizetype i = 0; i < waits.size(); ++i) {
            got << backoff.nextDelayMs();
        }
        QCOMPARE(got, waits);
    }

    void aGoodSessionStartsTheWaitsAgain() {
        ReconnectBackoff backoff(1000, 60000);
        for (int i = 0; i < 10; ++i) {
            backoff.nextDelayMs();
        }
        backoff.reset();
        QCOMPARE(backoff.nextDelayMs(), 1000);
        QCOMPARE(backoff.nextDelayMs(), 2000);
    }
};

QTEST_GUILESS_MAIN(TstReconnectBackoff)
#include "tst_reconnect_backoff.moc"
