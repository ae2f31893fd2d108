// The running window as other desktop programs see it on the session bus: a client that advises
// LiveData receives one change per accepted message (and LiveItem for every text), and its link
// open and close colour the window.
#include "station/dbus_publisher.h"
#include "app_fixture.h"
#include "cardctl/quorin.h"
#include "dbus_client.h"

#include <QDBusMessage>
#include <QProcess>

namespace {

using testenv::receive;

} // namespace

class TestMainDbus : public QObject {
    Q_OBJECT

private slots:
    void clientFollowsTheFeedAndColoursTheWindow() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
            qEnvironmentVariableIsSet(kChildMark)) {
            QSKIP("no session bus (the test script runs the tests inside dbus-run-session)");
        }
        testenv::Sandbox box;
        testenv::seedSettings(33234, 1);
        app::main w(QDBusConnection::sessionBus());
        w.Form_Load();
        w.show();
        QVERIFY(w.publisher().isPublishing());
        QCOMPARE(w.statusBar().panelText(2), QString());
        {
            testenv::DbusClient client(QStringLiteral("desktop-client"));
            QCOMPARE(client.call(QStringLiteral("Advise"), QStringLiteral("LiveData")).type(),
                     QDBusMessage::ReplyMessage);
            QCOMPARE(w.palette().color(w.backgroundRole()), QColor(0, 0, 255));

            receive(w, "M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4 MSN=F37B FID=QV0417\r\nFIRST \xE9");
            receive(w, "M=2 ADDR=.D-AZVQ TA=A ML=5Z MSN=M07A"); // rejected: no block
            receive(w, "M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2");
            QTRY_COMPARE(client.values(QStringLiteral("LiveItem")).size(), 3);
            QTRY_COMPARE(client.values(QStringLiteral("LiveData")).size(), 2);
            QCOMPARE(client.values(QStringLiteral("LiveData")).at(0),
                     QString::fromLatin1("0ACARS mode: 2  Aircraft reg: .G-ZRVB\r\n"
                                         "Message label: H1  Block id: 4  Msg. no: F37B\r\n"
                                         "Flight id: QV0417\r\nMessage content:-\r\nFIRST \xE9"));
            QCOMPARE(client.values(QStringLiteral("LiveItem")).at(1),
                     QStringLiteral("M=2 ADDR=.D-AZVQ TA=A ML=5Z MSN=M07A"));
            const QDBusMessage reply = client.call(QStringLiteral("Request"), QStringLiteral("LiveData"));
            QCOMPARE(reply.arguments().value(0).toString(), client.values(QStringLiteral("LiveData")).at(1));

            client.call(QStringLiteral("Unadvise"), QStringLiteral("LiveData"));
            QCOMPARE(w.palette().color(w.backgroundRole()), QColor(192, 192, 192));
            client.call(QStringLiteral("Request"), QStringLiteral("LiveItem"));
            QCOMPARE(w.palette().color(w.backgroundRole()), QColor(0, 0, 255));
        }
        // The client left the bus: its link closes.
        QTRY_COMPARE(w.palette().color(w.backgroundRole()), QColor(192, 192, 192));
        w.close();
        QVERIFY(!w.publisher().isPublishing());
    }

    // The program started where there is no session bus at all: it says so once and runs on.
    void withoutASessionBusTheProgramRunsOn() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY")); // no bus auto-launch through X11 either
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("runWithoutBus")});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    // Runs only in the child started above.
    void runWithoutBus() {
        if (!qEnvironmentVariableIsSet(kChildMark)) {
            QSKIP("runs in a child process without a session bus");
        }
        testenv::Sandbox box;
        testenv::seedSettings(33234, 1);
        app::main w(QDBusConnection::sessionBus());
        w.Form_Load();
        w.show();
        QVERIFY(!w.publisher().isPublishing());
        QVERIFY2(w.statusBar().panelText(2).startsWith(QStringLiteral("D-Bus publishing off")),
                 qPrintable(w.statusBar().panelText(2)));
        receive(w, "M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2");
        QVERIFY(w.publisher().liveData().startsWith(QStringLiteral("0ACARS mode: 2")));
        QCOMPARE(w.form().vREG->text(), QStringLiteral(".D-AZVQ"));
    }

private:
    static constexpr const char* kChildMark = "ZARVEX_TEST_NO_BUS_CHILD";
};

QTEST_MAIN(TestMainDbus)
#include "tst_main_dbus.moc"
