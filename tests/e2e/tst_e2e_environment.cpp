// The whole chain when the station's surroundings fail: the store file locked by another process,
// deleted or made read-only while messages arrive; a settings file full of garbage; a log file
// that cannot be opened. Each run has its own pass rule; in all of them the program keeps
// running, and nothing the server delivered is lost from the outputs that still work.
//
// The test runs as root in CI, where permission bits stop nothing: read-only here means the
// file system's immutable attribute, which binds root too (skipped where the file system or the
// process cannot set it).
#include "app/config_dialog.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "station/settings.h"
#include "tests/e2e/e2e_verify.h"
#include "tests/e2e/station.h"
#include "tests/e2e/write_protection.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using e2e::Station;
using e2e::StationConfig;
using e2e::StoreRule;
using e2e::WriteProtection;

namespace {

// Another process holding the store's lock: the sqlite3 shell in an exclusive transaction, which
// it ends by itself after holdMs (the program's thread may be inside a wait for that very lock,
// so the test could not end it).
class ForeignLock {
public:
    ~ForeignLock() {
        if (m_shell.state() != QProcess::NotRunning) {
            m_shell.kill();
            m_shell.waitForFinished();
        }
    }

    bool take(const QString& file, int holdMs, QString* why) {
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (shell.isEmpty()) {
            *why = QStringLiteral("the sqlite3 shell is not installed");
            return false;
        }
        m_shell.start(shell, {file});
        if (!m_shell.waitForStarted()) {
            *why = m_shell.errorString();
            return false;
        }
        m_shell.write(QStringLiteral("BEGIN EXCLUSIVE;\nSELECT 'locked';\n.shell sleep %1\nCOMMIT;\n.quit\n")
                          .arg(holdMs / 1000.0)
                          .toLatin1());
        m_shell.closeWriteChannel();
        while (!m_shell.readAllStandardOutput().contains("locked")) {
            if (!m_shell.waitForReadyRead(10000)) {
                *why = QStringLiteral("the sqlite3 shell did not take the lock: ") +
                       QString::fromLocal8Bit(m_shell.readAllStandardError());
                return false;
            }
        }
        return true;
    }

    bool released() const { return m_shell.state() == QProcess::NotRunning; }

private:
    QProcess m_shell;
};

bool anyBoxMentions(const QString& name) {
    for (QMessageBox* box : Station::messageBoxes()) {
        if (box->text().contains(name)) {
            return true;
        }
    }
    return false;
}

} // namespace

class TestEnvironmentFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Station::closeMessageBoxes(); }

    void storeLockedByAnotherProcess_data() {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("lossExpected");
        // The store waits up to 3 seconds for another process's lock.
        QTest::newRow("for 2 seconds, within the store's wait") << 2000 << false;
        QTest::newRow("for 5 seconds, past the store's wait") << 5000 << true;
    }

    // Pass rule: the program goes on; the log and both published items keep every message; the
    // store keeps every message whose write fell within its wait, in order and none twice, and
    // every message after the lock; a message it had to drop is reported.
    void storeLockedByAnotherProcess() {
        QFETCH(int, holdMs);
        QFETCH(bool, lossExpected);
        Station station(StationConfig{});
        VERIFY_OK(station.startConnected(&why_));
        VERIFY_OK(station.feed(0, 20, 5, 60000, &why_));

        ForeignLock lock;
        VERIFY_OK(lock.take(station.storeFile(), holdMs, &why_));
        VERIFY_OK(station.feed(20, 10, 2, 120000, &why_));
        QVERIFY(Station::waitUntil([&] { return lock.released(); }, holdMs + 20000));
        VERIFY_OK(station.feed(30, 20, 5, 60000, &why_));
        QVERIFY(station.waitForLive(30000));
        QVERIFY(station.window().CardConnected());

        const e2e::StoreReport store = station.checkOutputs(StoreRule::InOrderSubset);
        QVERIFY(store.found);
        for (int text : store.missingTexts) {
            QVERIFY2(text >= 20 && text < 30, qPrintable(QStringLiteral("text %1 not stored").arg(text)));
        }
        VERIFY_CLEAN(station);
        if (!lossExpected) {
            QCOMPARE(store.missing, 0);
            QVERIFY(Station::messageBoxes().isEmpty());
            return;
        }
        QVERIFY(store.missing > 0);
        QVERIFY(anyBoxMentions(QStringLiteral("Zarvex.db")));
    }

    // Pass rule: the program goes on without re-creating the file; the log and both published
    // items keep every message; the loss is reported.
    void storeDeletedWhileRunning() {
        Station station(StationConfig{});
        VERIFY_OK(station.startConnected(&why_));
        VERIFY_OK(station.feed(0, 20, 5, 60000, &why_));
        QVERIFY(QFile::remove(station.storeFile()));
        VERIFY_OK(station.feed(20, 30, 5, 60000, &why_));
        QVERIFY(station.waitForLive(30000));
        QVERIFY(station.window().CardConnected());
        QCOMPARE(station.panel(3), QStringLiteral("50"));
        QVERIFY(!QFile::exists(station.storeFile()));
        station.check().checkLog(station.logFile());
        VERIFY_CLEAN(station);
        QVERIFY(anyBoxMentions(QStringLiteral("Zarvex.db")));
    }

    void storeMadeReadOnly_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("the store file") << false;
        QTest::newRow("the current directory (no room for the journal)") << true;
    }

    // Pass rule: the program goes on; the stored rows stay as they were; the log and both published
    // items keep every message; every message while read-only is missing from the store and
    // reported, and storing resumes once the store is writable again.
    void storeMadeReadOnly() {
        QFETCH(bool, folder);
        Station station(StationConfig{});
        VERIFY_OK(station.startConnected(&why_));
        VERIFY_OK(station.feed(0, 20, 5, 60000, &why_));
        {
            WriteProtection readOnly;
            QString why;
            if (!readOnly.apply(folder ? station.sandbox().workDir() : station.storeFile(), &why)) {
                QSKIP(qPrintable(why));
            }
            VERIFY_OK(station.feed(20, 20, 5, 60000, &why_));
        }
        VERIFY_OK(station.feed(40, 20, 5, 60000, &why_));
        QVERIFY(station.waitForLive(30000));
        QVERIFY(station.window().CardConnected());

        const e2e::StoreReport store = station.checkOutputs(StoreRule::InOrderSubset);
        QVERIFY(store.found);
        QList<int> whileReadOnly;
        for (int i = 20; i < 40; ++i) {
            if (e2e::recordedText(station.check().recordingOptions(), i).accepted) {
                whileReadOnly.append(i);
            }
        }
        QCOMPARE(store.missingTexts, whileReadOnly);
        VERIFY_CLEAN(station);
        QVERIFY(anyBoxMentions(QStringLiteral("Zarvex.db")));
    }

    void garbageSettingsGiveDefaults_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("values of the wrong kind")
            << QByteArray("[General]\n"
                          "HostName=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\xffjunk)\n"
                          "HostPort=http\n"
                          "CardType=--\n"
                          "CardNumber=one\n"
                          "IF-Input=999999\n"
                          "IF-Freqs=1e400\n"
                          "Database=SQLite\n"
                          "X=-99999999999\n"
                          "Y=[[[\n");
        QByteArray noise(4096, '\0');
        quint32 state = 7;
        for (char& c : noise) {
            state = state * 1103515245U + 12345U;
            c = static_cast<char>(state >> 23);
        }
        QTest::newRow("random bytes") << noise;
        QTest::newRow("cut short") << QByteArray("[General]\nHostPort=\nCardNumber");
    }

    // Pass rule: no crash; every setting at its default, so no card is configured and the settings
    // window opens; the store is opened (type 1); once a card is chosen, the chain runs cleanly.
    void garbageSettingsGiveDefaults() {
        QFETCH(QByteArray, file);
        StationConfig config;
        config.seedSettings = false;
        Station station(config);
        QDir().mkpath(QFileInfo(station.sandbox().settingsFile()).path());
        QFile settings(station.sandbox().settingsFile());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(file);
        settings.close();

        VERIFY_OK(station.start(&why_));
        app::main& w = station.window();
        const station::Settings defaults;
        QCOMPARE(w.settings().hostName, defaults.hostName);
        QCOMPARE(w.settings().hostPort, defaults.hostPort);
        QCOMPARE(w.settings().cardType, defaults.cardType);
        QCOMPARE(w.settings().cardNumber, defaults.cardNumber);
        QCOMPARE(w.settings().ifInput, defaults.ifInput);
        QCOMPARE(w.settings().ifFreqs, defaults.ifFreqs);
        QCOMPARE(w.settings().database, defaults.database);
        QVERIFY(!w.CardConfigured());
        QVERIFY(!w.form().Connect->isEnabled());
        QVERIFY(w.windowTitle().endsWith(QStringLiteral("(SQLite DB)")));
        QVERIFY(QFile::exists(station.storeFile()));

        app::Config& dialog = w.configWindow();
        QTRY_VERIFY(dialog.isVisible());
        dialog.findChild<QLineEdit*>(QStringLiteral("vHostNam"))->setText(QStringLiteral("127.0.0.1"));
        dialog.findChild<QLineEdit*>(QStringLiteral("vHostSvc"))
            ->setText(QString::number(station.serverPort()));
        // As a user does: search the server for its cards, choose card 1, confirm.
        dialog.findChild<QPushButton*>(QStringLiteral("Search"))->click();
        auto* card1 = dialog.findChild<QRadioButton*>(QStringLiteral("vCardNum_0"));
        QVERIFY(Station::waitUntil([&] { return card1->isEnabled(); }, 10000));
        card1->click();
        dialog.findChild<QPushButton*>(QStringLiteral("OK"))->click();
        QVERIFY(w.CardConfigured());
        VERIFY_OK(station.connectCard(&why_));
        VERIFY_OK(station.feed(0, 30, 5, 60000, &why_));
        QVERIFY(station.waitForLive(30000));
        station.checkOutputs();
        VERIFY_CLEAN(station);
    }

    // Pass rule: the card's own settings are good, the rest garbage: the garbage takes its defaults
    // (they reach the card: IF input 2, translation 21398200 Hz; store type 7, which names no
    // store, gives the default SQLite store), and the chain runs cleanly to the log, the store and
    // the published items.
    void garbageBesideAGoodCardStillConnects() {
        StationConfig config;
        config.database = 7;
        config.rawSettings = {{QStringLiteral("CardType"), QStringLiteral("PCI")},
                              {QStringLiteral("IF-Input"), QStringLiteral("70000")},
                              {QStringLiteral("IF-Freqs"), QStringLiteral("21.3982 MHz")}};
        Station station(config);
        VERIFY_OK(station.start(&why_));
        app::main& w = station.window();
        const station::Settings defaults;
        QCOMPARE(w.settings().cardType, defaults.cardType);
        QCOMPARE(w.settings().ifInput, defaults.ifInput);
        QCOMPARE(w.settings().ifFreqs, defaults.ifFreqs);
        QCOMPARE(w.settings().database, defaults.database);
        QVERIFY(w.CardConfigured());
        QVERIFY2(w.windowTitle().contains(QStringLiteral("(SQLite DB)")), qPrintable(w.windowTitle()));

        VERIFY_OK(station.connectCard(&why_));
        QVERIFY(station.server().xmlRequests().join().contains(
            "<Parameter name=\"input\" value=\"inp2\"/>\r\n<Parameter name=\"translation\" "
            "value=\"21398200\"/>"));
        VERIFY_OK(station.feed(0, 30, 5, 60000, &why_));
        QVERIFY(station.waitForLive(30000));
        QVERIFY(QFile::exists(station.storeFile()));
        station.check().checkLog(station.logFile());
        VERIFY_CLEAN(station);
    }

    void logFileCannotBeOpened_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder named Zarvex.txt") << true;
        QTest::newRow("a read-only current directory") << false;
    }

    // Pass rule: a message box names the file, the status bar says "Log file not opened", the log
    // mode stays off ("&No data log", unchecked), nothing is written, and the traffic reaches the
    // store and the published items.
    void logFileCannotBeOpened() {
        QFETCH(bool, folder);
        StationConfig config;
        config.logAll = false;
        Station station(config);
        VERIFY_OK(station.start(&why_));
        app::main& w = station.window();
        if (folder) {
            QVERIFY(QDir().mkdir(station.logFile()));
            w.LogData_Click();
        } else {
            WriteProtection readOnly;
            QString why;
            if (!readOnly.apply(station.sandbox().workDir(), &why)) {
                QSKIP(qPrintable(why));
            }
            w.LogData_Click();
        }
        QTRY_COMPARE(Station::messageBoxes().size(), 1);
        QVERIFY2(anyBoxMentions(QStringLiteral("Zarvex.txt")),
                 qPrintable(Station::messageBoxes().first()->text()));
        QCOMPARE(station.panel(2), QStringLiteral("Log file not opened"));
        QVERIFY(!w.state().LogOn);
        QVERIFY(!w.state().LogAll);
        QCOMPARE(w.form().LogData->checkState(), Qt::Unchecked);
        QCOMPARE(w.form().LogData->text(), QStringLiteral("&No data log"));
        Station::closeMessageBoxes();

        VERIFY_OK(station.connectCard(&why_));
        VERIFY_OK(station.feed(0, 30, 5, 60000, &why_));
        QVERIFY(station.waitForLive(30000));
        QCOMPARE(QFileInfo(station.logFile()).isDir(), folder);
        QVERIFY(folder || !QFile::exists(station.logFile()));
        station.check().checkStore(station.storeFile(), StoreRule::Exact);
        VERIFY_CLEAN(station);
        QVERIFY(!w.state().LogOn);
    }
};

QTEST_MAIN(TestEnvironmentFaults)
#include "tst_e2e_environment.moc"
