// The window's start-up facts: a settings file that is not one (a FIFO, a device, a folder, a file
// beyond any settings file's size) is never opened, the window starts on the defaults and says
// why in the status bar; what the last run left in the store's spool is stored now or counted as
// missed, and the status bar says which, in zarvexd's words.
#include "app_fixture.h"
#include "station/store_spool.h"
#include "tests/store/store_rows.h"

#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using station::StoreSpool;

// How long the whole table may take in its own process: seconds a row when the window starts (a
// minute in all on a loaded machine under the sanitizers), for ever when it hangs on the file.
constexpr int kChildTimeoutMs = 300000;
constexpr const char* kChildMark = "ZARVEX_TEST_SETTINGS_CHILD";

std::string rowLine(std::uint64_t id, const std::string& data) {
    return StoreSpool::encodeRow(StoreSpool::Row{
        id, store::PlaneRow{"261217", "101530.250", "2", ".N417ZX", "ZX0417", "H1", "3", "M01A", data}});
}

using storetest::storeRows;

} // namespace

class TestMainStart : public QObject {
    Q_OBJECT

private slots:
    // The table below runs in a process of its own, which the test ends when it does not finish:
    // a window that opened the FIFO would wait for a writer for ever.
    void settingsFileThatIsNotOneNeverHoldsTheWindow() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("windowStartsOnTheDefaults")});
        QVERIFY(child.waitForStarted(kChildTimeoutMs));
        if (!child.waitForFinished(kChildTimeoutMs)) {
            child.kill();
            child.waitForFinished(kChildTimeoutMs);
            QFAIL("the window did not finish its start-up: it is held by the settings file");
        }
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    void windowStartsOnTheDefaults_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a FIFO") << QByteArray("fifo") << QStringLiteral("is a FIFO, not a regular file");
        QTest::newRow("a device") << QByteArray("device")
                                  << QStringLiteral("is a device, not a regular file");
        QTest::newRow("a folder") << QByteArray("folder") << QStringLiteral("is a folder");
        QTest::newRow("a file beyond any settings file's size")
            << QByteArray("huge") << QStringLiteral("more than a settings file may hold");
    }
    // Runs only in the child started above.
    void windowStartsOnTheDefaults() {
        if (!qEnvironmentVariableIsSet(kChildMark)) {
            QSKIP("runs in a child process that the test ends should it hang");
        }
        QFETCH(QByteArray, kind);
        QFETCH(QString, problem);
        testenv::Sandbox box;
        const QString file = box.settingsFile();
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        const QByteArray path = QFile::encodeName(file);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(path.constData(), 0644), 0);
        } else if (kind == "device") {
            QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(file));
        } else {
            // A card configured, where nothing can read it: the window must not take it.
            QFile huge(file);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            huge.write("[General]\nCardNumber=1\nFeedUdpTarget=127.0.0.1:9\nHostName=" +
                       QByteArray(70 * 1024, 'h') + "\n");
        }
        const qint64 sizeBefore = QFileInfo(file).size();
        app::main w(testenv::noBus());
        w.Form_Load();
        w.show();
        const QString panel = w.statusBar().panelText(2);
        QVERIFY2(panel.contains(QStringLiteral("settings file %1 ").arg(file)) && panel.contains(problem) &&
                     panel.contains(QStringLiteral("every setting takes its default")),
                 qPrintable(panel));
        QCOMPARE(int(w.settings().cardNumber), -1);
        QVERIFY(!w.CardConfigured());
        QVERIFY(!w.station().feedOn());
        w.close();
        testenv::closeMessageBoxes();
        // The window's position (written as it closes) did not replace whatever stands there.
        QCOMPARE(QFileInfo(file).isFile(), kind == "huge");
        QCOMPARE(QFileInfo(file).size(), sizeBefore);
    }

    void spoolOfTheLastRunIsToldInTheStatusBar_data() {
        QTest::addColumn<QByteArray>("spool"); // "<folder>": a folder where the spool goes
        QTest::addColumn<int>("stored");       // rows in the store after the start
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("rows the last run did not store are stored now")
            << QByteArray::fromStdString(rowLine(1, "FIRST") + rowLine(2, "SECOND")) << 2
            << QStringList{QStringLiteral("2 messages the last run did not store are stored now")};
        QTest::newRow("a damaged line is counted as missed")
            << QByteArray::fromStdString(rowLine(1, "FIRST") + "not a record at all\n") << 1
            << QStringList{QStringLiteral("1 messages the last run did not store are stored now"),
                           QStringLiteral("1 damaged lines skipped, 1 messages missed at most (the first: "
                                          "\"not a record at all\")")};
        QTest::newRow("a spool that cannot be opened is off, with its reason")
            << QByteArray("<folder>") << 0
            << QStringList{QStringLiteral("store spool off: "),
                           QStringLiteral("messages queued for the store are lost if the station is killed")};
        QTest::newRow("an empty spool says nothing") << QByteArray() << 0 << QStringList{};
    }
    void spoolOfTheLastRunIsToldInTheStatusBar() {
        QFETCH(QByteArray, spool);
        QFETCH(int, stored);
        QFETCH(QStringList, lines);
        testenv::Sandbox box;
        testenv::seedSettings(testenv::freePort(), 1);
        const QString spoolFile = QDir(box.workDir()).filePath(QStringLiteral("Zarvex.spool"));
        if (spool == "<folder>") {
            QVERIFY(QDir().mkpath(spoolFile));
        } else {
            QFile file(spoolFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(spool), spool.size());
        }
        app::main w(testenv::noBus());
        w.Form_Load();
        w.show();
        w.station().drainStore();
        const QString panel = w.statusBar().panelText(2);
        for (const QString& line : lines) {
            QVERIFY2(panel.contains(line), qPrintable(line + QStringLiteral("\n") + panel));
        }
        if (lines.isEmpty()) {
            QVERIFY2(!panel.contains(QStringLiteral("spool")), qPrintable(panel));
        } else if (stored != 0) {
            QVERIFY2(panel.contains(QStringLiteral("store spool %1: ").arg(spoolFile)), qPrintable(panel));
        }
        QCOMPARE(storeRows(QDir(box.workDir()).filePath(QStringLiteral("Zarvex.db"))), stored);
        w.close();
        testenv::closeMessageBoxes();
    }
};

QTEST_MAIN(TestMainStart)
#include "tst_main_start.moc"
