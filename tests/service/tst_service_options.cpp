// zarvexd's command line: where the settings are and the service's own timing; anything out of
// range or unknown is refused with a text that names it, never taken half.
#include "service/service_options.h"

#include <QTest>

using service::CommandLine;

class TstServiceOptions : public QObject {
    Q_OBJECT

private slots:
    void defaultsWithoutOptions() {
        const CommandLine line = service::parseCommandLine({QStringLiteral("zarvexd")});
        QCOMPARE(line.action, CommandLine::Action::Run);
        QVERIFY(line.options.configDir.isEmpty());
        QCOMPARE(line.options.reconnectMinMs, 1000);
        QCOMPARE(line.options.reconnectMaxMs, 60000);
        QCOMPARE(line.options.confirmTimeoutMs, 120000);
        QCOMPARE(line.options.sequencePauseMs, 600);
        QCOMPARE(line.options.alsMs, 10100);
        QCOMPARE(line.options.statsIntervalMs, 3600000);
    }

    void takesEveryOption() {
        const CommandLine line = service::parseCommandLine(
            {"zarvexd", "--config-dir", "/etc/zarvexd", "--reconnect-min-ms", "100", "--reconnect-max-ms",
             "400", "--confirm-timeout-ms", "300", "--sequence-pause-ms", "0", "--als-ms", "50",
             "--stats-interval-ms", "1000"});
        QCOMPARE(line.action, CommandLine::Action::Run);
        QCOMPARE(line.options.configDir, QStringLiteral("/etc/zarvexd"));
        QCOMPARE(line.options.reconnectMinMs, 100);
        QCOMPARE(line.options.reconnectMaxMs, 400);
        QCOMPARE(line.options.confirmTimeoutMs, 300);
        QCOMPARE(line.options.sequencePauseMs, 0);
        QCOMPARE(line.options.alsMs, 50);
        QCOMPARE(line.options.statsIntervalMs, 1000);
    }

    void refusesABadCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        QTest::newRow("unknown option") << QStringList{"--loud"} << "loud";
        QTest::newRow("argument without option") << QStringList{"extra"} << "unexpected argument: extra";
        QTest::newRow("empty config dir") << QStringList{"--config-dir", ""} << "--config-dir";
        QTest::newRow("option without its value") << QStringList{"--als-ms"} << "als-ms";
        QTest::newRow("not a number") << QStringList{"--als-ms", "ten"} << "--als-ms";
        QTest::newRow("fraction") << QStringList{"--als-ms", "1.5"} << "--als-ms";
        QTest::newRow("negative pause") << QStringList{"--sequence-pause-ms", "-1"} << "--sequence-pause-ms";
        QTest::newRow("minimum wait below 10 ms")
            << QStringList{"--reconnect-min-ms", "5"} << "--reconnect-min-ms";
        QTest::newRow("wait beyond an hour")
            << QStringList{"--reconnect-max-ms", "3600001"} << "--reconnect-max-ms";
        QTest::newRow("number beyond 32 bits")
            << QStringList{"--confirm-timeout-ms", "99999999999"} << "--confirm-timeout-ms";
        QTest::newRow("statistics more often than ten times a second")
            << QStringList{"--stats-interval-ms", "99"} << "--stats-interval-ms";
        QTest::newRow("maximum wait below the minimum")
            << QStringList{"--reconnect-min-ms", "500", "--reconnect-max-ms", "400"} << "must not be below";
    }

    void refusesABadCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        arguments.prepend(QStringLiteral("zarvexd"));
        const CommandLine line = service::parseCommandLine(arguments);
        QCOMPARE(line.action, CommandLine::Action::Fail);
        QVERIFY2(line.text.contains(message), qPrintable(line.text));
    }

    void helpAndVersion() {
        const CommandLine help = service::parseCommandLine({"zarvexd", "--help"});
        QCOMPARE(help.action, CommandLine::Action::ShowHelp);
        QVERIFY(help.text.contains(QStringLiteral("--config-dir")));
        // The statistics interval is the tests' own: an administrator's help does not offer it.
        QVERIFY(!help.text.contains(QStringLiteral("stats-interval")));
        QCOMPARE(service::parseCommandLine({"zarvexd", "--version"}).action,
                 CommandLine::Action::ShowVersion);
    }
};

QTEST_GUILESS_MAIN(TstServiceOptions)
#include "tst_service_options.moc"
