// The cardsim program: refused command lines, and a run that serves a client, tells of it with
// --verbose and stops in order on SIGTERM (a quit frame to the client first).

#include "cardctl/wire_codec.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

class TestCardsimCli : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a refused command line with a piece of text that must appear in the program's
    // standard error.
    void refusesABadCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        QTest::newRow("rate of zero") << QStringList{"--rate", "0"} << "--rate";
        QTest::newRow("card number 9") << QStringList{"--card", "9"} << "card number must be 1 to 8";
        QTest::newRow("port beyond 65535") << QStringList{"--port", "70000"} << "--port";
        QTest::newRow("address that is no address")
            << QStringList{"-a", "localhost.invalid"} << "not an IP address";
        QTest::newRow("loop and once") << QStringList{"--loop", "--once"} << "exclude each other";
        QTest::newRow("missing recording") << QStringList{"-r", "/nonexistent/none.acars"} << "none.acars";
        QTest::newRow("negative stall") << QStringList{"--stall-seconds", "-1"} << "--stall-seconds";
        QTest::newRow("stray positional argument") << QStringList{"extra"} << "unexpected argument: extra";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
        QTest::newRow("option without its value") << QStringList{"--port", "0", "--rate"} << "rate";
        QTest::newRow("file that is no recording")
            << QStringList{"--recording", QStringLiteral(ZARVEX_TEST_DATA_DIR "/../../README.md")}
            << "is not an ACARS recording";
    }

    void refusesABadCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Rows that already carry --port keep their own value, so the 70000 row and the row with a
        // valueless --rate reach the parser unchanged.
        if (!arguments.contains(QLatin1String("--port")))
            arguments << QStringLiteral("--port") << QStringLiteral("0"); // never the real port
        QProcess process;
        process.start(QStringLiteral(CARDSIM_PROGRAM), arguments);
        // Exit code 2 with a normal exit means the command line was refused, not that the program
        // crashed.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void servesAndStopsWithAQuitFrame() {
        QProcess process;
        process.start(QStringLiteral(CARDSIM_PROGRAM),
                      {"--port", "0", "--recording", QStringLiteral(ZARVEX_TEST_DATA_DIR "/sample.acars"),
                       "--loop", "--verbose"});
        QVERIFY(process.waitForStarted(10000));
        // The banner is the first standard output the program writes, so one ready-read is awaited
        // before matching it.
        QVERIFY(process.waitForReadyRead(10000));
        const QString banner = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(banner);
        QVERIFY2(match.hasMatch(), qPrintable(banner));

        QTcpSocket socket;
        // The spy is set up before connecting so that a disconnect during any later blocking wait
        // is still counted.
        QSignalSpy disconnected(&socket, &QTcpSocket::disconnected);
        socket.connectToHost(QHostAddress::LocalHost, quint16(match.captured(1).toUInt()));
        QVERIFY(socket.waitForConnected(10000));
        cardctl::ReceiveBuffer receive;
        QList<cardctl::Frame> frames;
        // Bytes go into the buffer and every complete frame is taken out; a partial frame stays
        // buffered for the next call.
        const auto readFrames = [&] {
            receive.append(socket.readAll());
            while (auto frame = receive.ExtractFrame())
                frames.append(*frame);
        };
        QVERIFY(socket.waitForReadyRead(10000));
        readFrames();
        // Before the client sends anything the server has sent exactly one frame, its hello.
        QCOMPARE(frames.size(), 1);
        // A payload too short to decode yields 0 here, which fails the comparison.
        QCOMPARE(cardctl::DecodeInt32(frames[0].payload, 0).value_or(0), cardctl::MSG_HELLO);

        process.terminate(); // SIGTERM
        // wait() answers false if the disconnect was already emitted before it began, so a count
        // of one is accepted as well.
        QVERIFY(disconnected.wait(10000) || disconnected.size() == 1);
        readFrames();
        // The last frame read before the disconnect must carry the quit sequence, so the quit
        // frame came first.
        QCOMPARE(frames.last().header.sequence, cardctl::SeqQuit);
        // The program may already have ended while the test waited above; waitForFinished answers
        // false for a process that is no longer running.
        QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // A normal exit with code 0 shows SIGTERM was handled as an orderly stop and did not kill
        // the process.
        QCOMPARE(process.exitCode(), 0);
        // --verbose tells of every connection and request.
        const QString log = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(log.contains(QStringLiteral("] connected")), qPrintable(log));
    }
};

// The test runs without a GUI application but still has an event loop for the blocking waits and
// the signal spy.
QTEST_GUILESS_MAIN(TestCardsimCli)
#include "test_cardsim_cli.moc"
