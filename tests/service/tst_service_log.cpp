// One line per entry on standard error: UTC time with milliseconds, level, text; a text never
// breaks the line.
#include "service/service_log.h"

#include <QTest>
#include <QTimeZone>

using service::LogLevel;

class TstServiceLog : public QObject {
    Q_OBJECT

private slots:
    void oneLinePerEntry_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("line");

        const QDateTime utc(QDate(2025, 6, 16), QTime(8, 12, 0, 417), QTimeZone::utc());
        QTest::newRow("info") << utc << int(LogLevel::Info) << QStringLiteral("connecting to 127.0.0.1:33234")
                              << QByteArray("2025-06-16T08:12:00.417Z INFO connecting to 127.0.0.1:33234\n");
        QTest::newRow("warning") << utc << int(LogLevel::Warning) << QStringLiteral("session ended")
                                 << QByteArray("2025-06-16T08:12:00.417Z WARN session ended\n");
        QTest::newRow("error") << utc << int(LogLevel::Error) << QStringLiteral("store failed")
                               << QByteArray("2025-06-16T08:12:00.417Z ERROR store failed\n");
        QTest::newRow("debug") << utc << int(LogLevel::Debug) << QStringLiteral("x")
                               << QByteArray("2025-06-16T08:12:00.417Z DEBUG x\n");
        QTest::newRow("line ends and tabs in the text become blanks")
            << utc << int(LogLevel::Warning) << QStringLiteral("card error: a\r\nb\tc\x1b")
            << QByteArray("2025-06-16T08:12:00.417Z WARN card error: a  b c \n");
        QTest::newRow("Unicode line separators become blanks")
            << utc << int(LogLevel::Info) << (QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"))
            << QByteArray("2025-06-16T08:12:00.417Z INFO a b\n");
        QTest::newRow("text beyond ASCII in UTF-8")
            << utc << int(LogLevel::Info) << QStringLiteral("Z\u00fcrich")
            << QByteArray("2025-06-16T08:12:00.417Z INFO Z\xc3\xbcrich\n");
        QTest::newRow("a local time is written in UTC")
            << QDateTime(QDate(2025, 6, 16), QTime(10, 12, 0, 417), QTimeZone(2 * 3600))
            << int(LogLevel::Info) << QStringLiteral("x") << QByteArray("2025-06-16T08:12:00.417Z INFO x\n");
    }

    // One line per kind per ten seconds; the line after a held-back run says how many it held.
    void limitedPerKind_data() {
        QTest::addColumn<QList<qint64>>("times");   // ms of each line of kind "a"
        QTest::addColumn<QList<int>>("written");     // held back (-1) or the count the line carries
        QTest::newRow("a flood gives the first line only")
            << QList<qint64>{0, 1, 2, 3, 9999} << QList<int>{0, -1, -1, -1, -1};
        QTest::newRow("the first line after the window tells the run")
            << QList<qint64>{0, 5, 6, 10000, 10001} << QList<int>{0, -1, -1, 2, -1};
        QTest::newRow("quiet kinds are written each time")
            << QList<qint64>{0, 10000, 20000} << QList<int>{0, 0, 0};
    }
    void limitedPerKind() {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<int>, written);
        service::LogLimiter limiter;
        for (qsizetype i = 0; i < times.size(); ++i) {
            quint64 held = 0;
            const bool admitted = limiter.admit(QStringLiteral("a"), times[i], &held);
            QCOMPARE(admitted ? int(held) : -1, written[i]);
            // Another kind is never held back by this one.
            QVERIFY(limiter.admit(QStringLiteral("b%1").arg(i), times[i], &held));
        }
    }

    // The journal stamps each line itself: ours carry the priority it filters on, and no time.
    void journalLinesCarryThePriority_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("error") << int(LogLevel::Error) << QStringLiteral("store failed")
                               << QByteArray("<3>store failed\n");
        QTest::newRow("warning") << int(LogLevel::Warning) << QStringLiteral("w") << QByteArray("<4>w\n");
        QTest::newRow("info") << int(LogLevel::Info) << QStringLiteral("i") << QByteArray("<6>i\n");
        QTest::newRow("debug") << int(LogLevel::Debug) << QStringLiteral("d") << QByteArray("<7>d\n");
        QTest::newRow("a line break in the text cannot forge a priority")
            << int(LogLevel::Info) << QStringLiteral("a\n<3>b") << QByteArray("<6>a <3>b\n");
    }
    void journalLinesCarryThePriority() {
        QFETCH(int, level);
        QFETCH(QString, text);
        QFETCH(QByteArray, line);
        QCOMPARE(service::formatJournalLine(static_cast<LogLevel>(level), text), line);
    }

    // Feed clients may come and go often: a few lines of a kind per window are all written.
    void aBurstPerWindow() {
        service::LogLimiter limiter;
        quint64 held = 0;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(limiter.admit(QStringLiteral("client"), i, &held, 3));
            QCOMPARE(held, quint64(0));
        }
        QVERIFY(!limiter.admit(QStringLiteral("client"), 4, &held, 3));
        QVERIFY(!limiter.admit(QStringLiteral("client"), 5, &held, 3));
        QVERIFY(limiter.admit(QStringLiteral("client"), service::LogLimiter::kWindowMs, &held, 3));
        QCOMPARE(held, quint64(2));
    }

    void textsFromOutsideAreCut() {
        QCOMPARE(service::clipped(QStringLiteral("short")), QStringLiteral("short"));
        const QString cut = service::clipped(QString(1000000, QLatin1Char('x')));
        QVERIFY(cut.size() < 260);
        QVERIFY(cut.endsWith(QStringLiteral("(999800 more characters)")));
    }

    void oneLinePerEntry() {
        QFETCH(QDateTime, time);
        QFETCH(int, level);
        QFETCH(QString, text);
        QFETCH(QByteArray, line);
        QCOMPARE(service::formatLogLine(time, static_cast<LogLevel>(level), text), line);
    }
};

QTEST_GUILESS_MAIN(TstServiceLog)
#include "tst_service_log.moc"
