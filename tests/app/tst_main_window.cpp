// The main window without a card: start-up and shut-down with the settings store, the controls
// with their names, captions, fonts and tool tips, the panel layout, the store kinds and a store
// that cannot be opened with its progress window, the log file that cannot be opened, shrinking,
// expanding and locking the window, and the link colours.
#include "app/config_dialog.h"
#include "station/dbus_publisher.h"
#include "app/form_style.h"
#include "app/main_window.h"
#include "station/message_log.h"
#include "app/twips.h"
#include "app_fixture.h"
#include "cardctl/led.h"
#include "cardctl/quorin.h"

#include <QFontInfo>
#include <QLayout>

using testenv::kApp;

namespace {

using testenv::receive;

// Builds the window without a session bus and runs Form_Load before show, the order every test
// here relies on. Returned as a unique_ptr held in the test's own scope, the window is destroyed
// when the test function returns, which is before cleanup() drops the sandbox it was started in.
std::unique_ptr<app::main> startWindow() {
    auto w = std::make_unique<app::main>(testenv::noBus());
    w->Form_Load();
    w->show();
    return w;
}

// Hands one decoded text to the window as the card control does.
// Pixels of exactly `colour` inside `area` of `image`.
int pixelsOf(const QImage& image, const QRect& area, const QColor& colour) {
    // Counts exact colour matches only, so an anti-aliased edge pixel of a near colour does not
    // count. Callers compare the result with the area's width times height to require a solid
    // fill.
    int count = 0;
    // Clipping first keeps pixelColor inside the image. A widget area that runs past the grabbed
    // image counts only its visible part.
    const QRect inside = area.intersected(image.rect());
    // QRect::bottom() and right() are inclusive (top + height - 1), hence <=. A 10 by 4 area fully
    // inside the image visits exactly 40 pixels.
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// Records where the store's progress window Info is when it is shown.
class InfoWatcher : public QObject {
public:
    // The filter is installed on the application, so it sees events for every object, including
    // windows created while the store opens before the main window exists. Copying is deleted
    // because the registration belongs to this one object, and the destructor removes it.
    InfoWatcher() { qApp->installEventFilter(this); }
    ~InfoWatcher() override { qApp->removeEventFilter(this); }
    InfoWatcher(const InfoWatcher&) = delete;
    InfoWatcher& operator=(const InfoWatcher&) = delete;

    // Geometry of each top-level widget named "Info" at the moment it is shown, in order of
    // showing.
    QList<QRect> shown;

protected:
    // Returns false so every event still reaches its target: the watcher only observes. The
    // isWindow check leaves out any child widget that happens to carry the same object name.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("Info")) {
            if (auto* info = qobject_cast<QWidget*>(watched); info != nullptr && info->isWindow()) {
                shown.append(info->geometry());
            }
        }
        return false;
    }
};

QVariant storedValue(const QString& name) {
    // Reads the user-scope INI file directly rather than through the window's settings reader.
    // Tests therefore see exactly the keys and values the window wrote as it closed.
    QSettings raw(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tollaris Software"), kApp);
    return raw.value(name);
}

} // namespace

// Each test gets a fresh sandbox from init(). cleanup() closes any message boxes still open before
// the sandbox is dropped.
class TestMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Sandbox> m_box;

private slots:
    void init() { m_box = std::make_unique<testenv::Sandbox>(); }
    void cleanup() {
        testenv::closeMessageBoxes();
        m_box.reset();
    }

    // With no settings file, no card is configured, so Connect stays disabled and the
    // configuration dialog opens as a modal window on its defaults. None of the eight card radio
    // buttons is enabled or checked, and OK stays disabled until a card is chosen.
    void firstStartOpensTheSettingsWindowWithTheDefaults() {
        auto w = startWindow();
        // The title names the store kind in parentheses. Other tests show it without parentheses
        // when there is no store setting, and with "(no store)" when the file cannot be opened.
        QCOMPARE(w->windowTitle(), QStringLiteral("Zarvex V2.1.0 (SQLite DB)"));
        QVERIFY(!w->CardConfigured());
        QVERIFY(!w->form().Connect->isEnabled());
        QCOMPARE(w->settings().hostPort, 33234);
        app::Config& dialog = w->configWindow();
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.isModal());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Card Configuration"));
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("vHostNam"))->text(),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("vHostSvc"))->text(), QStringLiteral("33234"));
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("vIFFrq"))->text(), QStringLiteral("21398200"));
        for (int i = 0; i < 8; ++i) {
            auto* card = dialog.findChild<QRadioButton*>(QStringLiteral("vCardNum_%1").arg(i));
            QVERIFY(!card->isEnabled() && !card->isChecked());
        }
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("vIFInp_1"))->isChecked());
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("vCardTyp_0"))->isChecked());
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("OK"))->isEnabled());
        // Reading the defaults created nothing.
        QVERIFY(!QFileInfo::exists(m_box->settingsFile()));

        // Cancel: nothing changes, nothing is written.
        dialog.findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
        // Cancel hides the dialog. The settings-file check that follows proves that cancelling
        // writes nothing either.
        QVERIFY(!dialog.isVisible());
        QVERIFY(!w->CardConfigured());
        QVERIFY(!QFileInfo::exists(m_box->settingsFile()));
    }

    // seedSettings(40000, 7) stores the host port and card number that the window reads back
    // below. With a card set, Connect is enabled at start.
    void configuredCardEnablesConnectAndOpensNoDialog() {
        testenv::seedSettings(40000, 7);
        auto w = startWindow();
        QVERIFY(w->CardConfigured());
        QVERIFY(w->form().Connect->isEnabled());
        QCOMPARE(w->form().Connect->text(), QStringLiteral("&Connect"));
        QVERIFY(w->form().Config->isEnabled());
        QCOMPARE(w->settings().hostPort, 40000);
        QCOMPARE(w->settings().cardNumber, 7);
        // Scans every top-level widget because the dialog may exist hidden. The check fails only
        // if a Config window is actually visible.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            QVERIFY(qobject_cast<app::Config*>(top) == nullptr || !top->isVisible());
        }
    }

    // One row per control: object name, expected caption and expected tool tip. An empty caption
    // in a row means the control starts blank or is not a button or label.
    void controlsCarryTheirNamesCaptionsAndToolTips_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("Connect") << "Connect"
                                 << "&Connect"
                                 << "Connect to the decoder card";
        QTest::newRow("Config") << "Config"
                                << "Confi&g."
                                << "Configure connexion parameters";
        QTest::newRow("Cancel") << "Cancel"
                                << "&Quit"
                                << "Quit the application";
        QTest::newRow("LogData") << "LogData"
                                 << "&No data log"
                                 << "Log all data with, or without, link test and uplink acknowledge";
        QTest::newRow("lMde") << "lMde"
                              << "Mode"
                              << "ACARS mode";
        QTest::newRow("lReg") << "lReg"
                              << "Aircraft"
                              << "ACARS Aircraft ID";
        QTest::newRow("lFId") << "lFId"
                              << "Flight"
                              << "ACARS Flight ID";
        // The degree sign is built with fromUtf8 so the expected caption holds that character
        // whatever the source file's encoding.
        QTest::newRow("lMsn") << "lMsn" << QString::fromUtf8("N\u00B0") << "ACARS Message Serial Number";
        QTest::newRow("lLbl") << "lLbl"
                              << "Label"
                              << "ACARS message label description";
        QTest::newRow("vREG") << "vREG"
                              << ""
                              << "A double click will set a filter for that Aircraft";
        QTest::newRow("vLbl") << "vLbl"
                              << ""
                              << "A double click will set a filter for that Label";
        QTest::newRow("lSQT_0") << "lSQT_0"
                                << "SQUITTER"
                                << "";
        QTest::newRow("lSQT_5") << "lSQT_5"
                                << "Freq."
                                << "";
        QTest::newRow("lWXR_4") << "lWXR_4"
                                << "Airp3"
                                << "";
        QTest::newRow("lMTR_1") << "lMTR_1"
                                << "At"
                                << "";
        QTest::newRow("lREL_1") << "lREL_1"
                                << "Release"
                                << "";
        QTest::newRow("lETA_2") << "lETA_2"
                                << "Runway"
                                << "";
        QTest::newRow("lATIS_1") << "lATIS_1"
                                 << "Req."
                                 << "";
        QTest::newRow("lVer_2") << "lVer_2"
                                << "Flight"
                                << "";
        QTest::newRow("lSCH_1") << "lSCH_1"
                                << "Departure"
                                << "";
        QTest::newRow("status bar 3") << "StatusBar_3"
                                      << "Count"
                                      << "Message count";
        // Panel 4 is emptied at start-up while no card is connected.
        QTest::newRow("status bar 4") << "StatusBar_4"
                                      << ""
                                      << "Decoding state";
    }
    // findChild searches the whole widget tree by object name. The caption is read only from
    // buttons and labels, so any other widget yields an empty text, and its row can only expect
    // "".
    void controlsCarryTheirNamesCaptionsAndToolTips() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        testenv::seedSettings(33234, 1);
        auto w = startWindow();
        auto* widget = w->findChild<QWidget*>(name);
        QVERIFY2(widget != nullptr, qPrintable(name));
        QCOMPARE(widget->toolTip(), toolTip);
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        }
        QCOMPARE(text, caption);
    }

    // Only the "v" names must use a fixed-pitch font. QFontInfo reports the font actually
    // resolved, not the one requested, so a missing monospace font would fail here. The "l" names
    // are only required to exist.
    void everyDecodeElementExists() {
        testenv::seedSettings(33234, 1);
        auto w = startWindow();
        const QStringList names = {"vATIS_1", "vSQT_1", "vSQT_2", "vSQT_3", "vSQT_4", "vSQT_5", "vVER_1",
                                   "vSCH_0",  "vSCH_1", "vSCH_2", "vSCH_3", "vETA_1", "vETA_2", "vREL_1",
                                   "vREL_2",  "vREL_3", "vMTR_1", "vMTR_2", "vMTR_3", "vWXR_1", "vWXR_2",
                                   "vWXR_3",  "vWXR_4", "lSCH_0", "lMTR_3", "lWXR_3"};
        for (const QString& name : names) {
            auto* label = w->findChild<QLabel*>(name);
            QVERIFY2(label != nullptr, qPrintable(name));
            if (name.startsWith(QLatin1Char('v'))) {
                QVERIFY2(QFontInfo(label->font()).fixedPitch(), qPrintable(name));
            }
        }
        QCOMPARE(
            w->statusBar().toolTip(),
            QStringLiteral("A double click to shrink/expand (Left button)  or lock (Right button) window"));
        QCOMPARE(w->form().Planes->toolTip(),
                 QStringLiteral("Click to get all message for that plane, DEL to delete records"));
        QVERIFY(QFontInfo(w->form().fINF->font()).fixedPitch());
        QVERIFY(QFontInfo(w->form().fMSG->font()).fixedPitch());
        QVERIFY(w->findChild<QWidget*>(QStringLiteral("Quorin")) != nullptr);
    }

    // Y1 is the height of the base panel's top band. For example, with fBAS at y 10 and height 300
    // and Y1 equal to 40, fPXX, fPB9 and fPQS sit at y 53, and fMSG sits at y 50 with height 260.
    // The other panels stack directly under fPXX, and fINF runs down to the base's bottom edge.
    void panelsAreLaidOutOverTheBasePanel() {
        testenv::seedSettings(33234, 1);
        auto w = startWindow();
        app::MainForm& f = w->form();
        const int y1 = f.Y1();
        const int belowPxx = f.fPXX->y() + f.fPXX->height();
        QCOMPARE(f.fPXX->y(), f.fBAS->y() + y1 + 3);
        QCOMPARE(f.fPB9->y(), f.fBAS->y() + y1 + 3);
        QCOMPARE(f.fPQS->y(), f.fBAS->y() + y1 + 3);
        for (QWidget* p : {static_cast<QWidget*>(f.fETA), static_cast<QWidget*>(f.fREL),
                           static_cast<QWidget*>(f.fMTR), static_cast<QWidget*>(f.fWXR)}) {
            QCOMPARE(p->y(), belowPxx);
        }
        QCOMPARE(f.fINF->y(), belowPxx);
        QCOMPARE(f.fINF->y() + f.fINF->height(), f.fBAS->y() + f.fBAS->height());
        QCOMPARE(f.fMSG->y(), f.fBAS->y() + y1);
        QCOMPARE(f.fMSG->height(), f.fBAS->height() - y1);
        for (QWidget* p :
             {static_cast<QWidget*>(f.fPXX), static_cast<QWidget*>(f.fETA), static_cast<QWidget*>(f.fREL),
              static_cast<QWidget*>(f.fMTR), static_cast<QWidget*>(f.fWXR), static_cast<QWidget*>(f.fPB9),
              static_cast<QWidget*>(f.fPQS), static_cast<QWidget*>(f.fINF), static_cast<QWidget*>(f.fMSG)}) {
            // Every panel starts hidden and spans the base panel's x and width. Which panel shows
            // depends on the messages received later.
            QVERIFY2(!p->isVisible(), qPrintable(p->objectName()));
            QCOMPARE(p->x(), f.fBAS->x());
            QCOMPARE(p->width(), f.fBAS->width());
        }
        QCOMPARE(f.fPQS->palette().color(f.fPQS->backgroundRole()),
                 f.fBAS->palette().color(f.fBAS->backgroundRole()));
    }

    // The first window creates the store file in the working directory, and the remove must
    // succeed for the test to go on. With Database set to 0 the window loses the Planes list's
    // width, and Cancel shifts left by the same amount: 800 wide with Planes 200 gives 600.
    void noStoreNarrowsTheWindow() {
        testenv::seedSettings(33234, 1);
        auto wide = startWindow();
        const int width = wide->width();
        const int planes = wide->form().Planes->width();
        const int cancel = wide->form().Cancel->x();
        wide->close();
        wide.reset();
        QVERIFY(QFile::remove(QStringLiteral("Zarvex.db")));

        station::Registry::WriteSetting(kApp, QStringLiteral("Database"), std::int32_t{0});
        auto w = startWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Zarvex V2.1.0"));
        QCOMPARE(w->width(), width - planes);
        QCOMPARE(w->form().Cancel->x(), cancel - planes);
        QVERIFY(!w->form().Planes->isVisible());
        QCOMPARE(w->state().DBType, 0);
        QVERIFY(!QFile::exists(QStringLiteral("Zarvex.db")));
    }

    // A file of 4096 'x' bytes is not a store. The window names the file in a message box, runs
    // with DBType 0, and leaves no override cursor behind. The stored Database value and the
    // file's bytes stay as they were for the next start.
    void storeThatCannotBeOpenedIsReportedAndTheProgramRunsOn() {
        testenv::seedSettings(33234, 1);
        {
            QFile junk(QStringLiteral("Zarvex.db"));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(4096, 'x'));
        }
        auto w = startWindow();
        QTRY_COMPARE(testenv::messageBoxes().size(), 1);
        const QString text = testenv::messageBoxes().first()->text();
        QVERIFY2(text.contains(QStringLiteral("Zarvex.db")), qPrintable(text));
        QCOMPARE(w->windowTitle(), QStringLiteral("Zarvex V2.1.0 (no store)"));
        QCOMPARE(w->state().DBType, 0);
        QVERIFY(!w->form().Planes->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        w->close();
        // The setting is kept for the next start, and the file is left as it was.
        QCOMPARE(storedValue(QStringLiteral("Database")).toInt(), 1);
        QFile junk(QStringLiteral("Zarvex.db"));
        QVERIFY(junk.open(QIODevice::ReadOnly));
        QCOMPARE(junk.readAll(), QByteArray(4096, 'x'));
    }

    // testenv::noBus() gives no session bus. Publishing is then off, and panel 2 begins with that
    // note at start-up.
    void withoutASessionBusPublishingIsOffAndSaidOnce() {
        testenv::seedSettings(33234, 1);
        auto w = startWindow();
        QVERIFY(w->statusBar().panelText(2).startsWith(QStringLiteral("D-Bus publishing off")));
        QVERIFY(!w->publisher().isPublishing());
    }

    void logFileThatCannotBeOpenedLeavesLoggingOff() {
        testenv::seedSettings(33234, 1);
        // A folder in place of the log file makes opening it fail. LogData_Click then reports the
        // error and leaves the button text, its check state and both log flags as they were.
        QVERIFY(QDir().mkdir(QStringLiteral("Zarvex.txt")));
        auto w = startWindow();
        w->LogData_Click();
        QTRY_COMPARE(testenv::messageBoxes().size(), 1);
        QVERIFY(testenv::messageBoxes().first()->text().contains(QStringLiteral("Zarvex.txt")));
        QCOMPARE(w->statusBar().panelText(2), QStringLiteral("Log file not opened"));
        QCOMPARE(w->form().LogData->text(), QStringLiteral("&No data log"));
        QCOMPARE(w->form().LogData->checkState(), Qt::Unchecked);
        QVERIFY(!w->state().LogOn && !w->state().LogAll);
    }

    // A left double click on panel 2 compacts the window to the status bar plus the Y1 band, moves
    // the base panel to the top, hides LogData and the card control, and keeps the window on top.
    // A second left double click must restore the saved height and base geometry exactly.
    void shrinkAndExpandGiveBackTheExactHeight() {
        testenv::seedSettings(33234, 1);
        auto w = startWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QLabel* panel2 = w->statusBar().panel(2);
        const int height = w->height();
        const QRect base = w->form().fBAS->geometry();

        QTest::mouseDClick(panel2, Qt::LeftButton);
        QVERIFY(w->CompactOnTop());
        QCOMPARE(w->height(), w->statusBar().height() + w->form().Y1());
        QCOMPARE(w->form().fBAS->y(), 0);
        QCOMPARE(w->form().fBAS->height(), w->form().Y1());
        QVERIFY(!w->form().LogData->isVisible());
        QVERIFY(!w->quorin().isVisible());
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(w->isVisible());

        QTest::mouseDClick(panel2, Qt::LeftButton);
        QVERIFY(!w->CompactOnTop());
        QCOMPARE(w->height(), height);
        QCOMPARE(w->form().fBAS->geometry(), base);
        QVERIFY(w->form().LogData->isVisible());
        QVERIFY(w->quorin().isVisible());
        QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        // The right button only locks and releases.
        const QPoint position = w->pos();
        // A right double click sets the on-top lock and CompactOnTop without resizing or moving
        // the window. A second one clears the flag, and the height is still the original.
        QTest::mouseDClick(panel2, Qt::RightButton);
        QVERIFY(w->CompactOnTop());
        QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(w->height(), height);
        QCOMPARE(w->pos(), position);
        QTest::mouseDClick(panel2, Qt::RightButton);
        QVERIFY(!w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(w->height(), height);
    }

    // After a right-button lock, a left double click releases the lock instead of shrinking, so
    // CompactOnTop ends false and the height is unchanged.
    void leftDoubleClickAfterALockKeepsTheSize() {
        testenv::seedSettings(33234, 1);
        auto w = startWindow();
        const int height = w->height();
        QLabel* panel2 = w->statusBar().panel(2);
        QTest::mouseDClick(panel2, Qt::RightButton);
        QTest::mouseDClick(panel2, Qt::LeftButton);
        QVERIFY(!w->CompactOnTop());
        QCOMPARE(w->height(), height);
    }

    // Positions are stored in twips at 15 per pixel: Y 450 gives 30 pixels. A stored X of 40000
    // comes back as 0. Quitting through Cancel saves the moved position (100, 60) as 1500 and 900,
    // and writes Database as 1.
    void positionIsRestoredAndSavedInTwips() {
        testenv::seedSettings(33234, 1);
        station::Registry::WriteSetting(kApp, QStringLiteral("X"), std::int32_t{40000});
        station::Registry::WriteSetting(kApp, QStringLiteral("Y"), std::int32_t{450});
        auto w = startWindow();
        QCOMPARE(w->X(), 0);
        QCOMPARE(w->Y(), 450);
        QCOMPARE(w->pos(), QPoint(0, 30));
        w->move(100, 60);
        QTRY_COMPARE(w->pos(), QPoint(100, 60));
        w->form().Cancel->click();
        QCOMPARE(storedValue(QStringLiteral("X")).toInt(), 1500);
        QCOMPARE(storedValue(QStringLiteral("Y")).toInt(), 900);
        QCOMPARE(storedValue(QStringLiteral("Database")).toInt(), 1);
    }

    // Without seeded settings, cancelling the dialog and closing writes only these three keys, and
    // no card or host setting.
    void quittingWithoutSettingsWritesPositionAndStoreTypeOnly() {
        auto w = startWindow();
        w->configWindow().findChild<QPushButton*>(QStringLiteral("Cancel"))->click();
        w->close();
        QSettings raw(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tollaris Software"), kApp);
        QStringList keys = raw.allKeys();
        keys.sort();
        QCOMPARE(keys, QStringList({QStringLiteral("Database"), QStringLiteral("X"), QStringLiteral("Y")}));
    }

    // grab() renders the window into an image, so the test checks painted pixels and not only
    // palettes. Form_LinkOpen must colour only the window's own background blue. The status bar,
    // LogData, the card control and the four status panels keep their own colours.
    void linkColourIsTheWindowsOwnBackgroundOnly() {
        testenv::seedSettings(33234, 1);
        auto w = startWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QColor blue(0, 0, 255);
        app::MainForm& f = w->form();
        const QList<QWidget*> controls = {&w->statusBar(), f.LogData, &w->quorin()};
        auto areaOf = [&w](QWidget* widget) {
            return QRect(widget->mapTo(w.get(), QPoint(0, 0)), widget->size());
        };

        w->Form_LinkOpen();
        const QImage linked = w->grab().toImage();
        // The window's own background: the strip between the base panel and the buttons.
        const QRect strip(areaOf(f.form).left(), areaOf(f.fBAS).bottom() + 1, f.form->width(),
                          areaOf(f.Connect).top() - areaOf(f.fBAS).bottom() - 1);
        QVERIFY(!strip.isEmpty());
        QCOMPARE(pixelsOf(linked, strip, blue), strip.width() * strip.height());
        for (QWidget* control : controls) {
            QCOMPARE(pixelsOf(linked, areaOf(control), blue), 0);
            QVERIFY(control->palette().color(control->backgroundRole()) != blue);
        }
        for (const int panel : {1, 2, 3, 4}) {
            QLabel* label = w->statusBar().panel(panel);
            QVERIFY(label->palette().color(label->backgroundRole()) != blue);
        }

        w->Form_LinkClose();
        const QImage closed = w->grab().toImage();
        // After Form_LinkClose the same strip must be solid (192, 192, 192), with still no blue
        // inside the controls.
        QCOMPARE(pixelsOf(closed, strip, QColor(192, 192, 192)), strip.width() * strip.height());
        for (QWidget* control : controls) {
            QCOMPARE(pixelsOf(closed, areaOf(control), blue), 0);
        }
    }

    // Panel 2's tip mentions UTC and also repeats the status bar's double-click tip. The LED's tip
    // names all four of its colours.
    void toolTipsExplainTimeLedAndCutLabels() {
        testenv::seedSettings(33234, 1);
        auto w = startWindow();
        QVERIFY(w->statusBar().panel(2)->toolTip().contains(QStringLiteral("UTC")));
        // The double click on panel 2 is still explained where it acts.
        QVERIFY(w->statusBar().panel(2)->toolTip().contains(w->statusBar().toolTip()));
        const QString led = w->quorin().LED()->toolTip();
        for (const char* colour : {"red", "orange", "green", "light blue"}) {
            QVERIFY2(led.contains(QLatin1String(colour)), colour);
        }

        QLabel* vLbl = w->form().vLbl;
        const QString filterTip = QStringLiteral("A double click will set a filter for that Label");
        // A label and an "H1" code whose descriptions together are wider than the field.
        receive(*w, "M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4 MSN=F37B FID=QV0417\r\n#BDTAXI");
        const QString whole = vLbl->text();
        QVERIFY2(vLbl->fontMetrics().horizontalAdvance(whole) > vLbl->contentsRect().width(),
                 qPrintable(whole));
        // When the label text is wider than the field's contents rectangle, the whole text goes
        // first in the tool tip, above the filter hint. A later message whose text fits resets the
        // tip to the hint alone.
        QCOMPARE(vLbl->toolTip(), whole + QLatin1Char('\n') + filterTip);
        // One that fits keeps the field's own tip only.
        receive(*w, "M=2 ADDR=.G-ZRVB TA=A ML=Q0 B=4 MSN=F37C FID=QV0417");
        QVERIFY(!vLbl->text().isEmpty());
        QCOMPARE(vLbl->toolTip(), filterTip);
    }

    void storeProgressWindowIsCentredOnTheMainWindow_data() {
        QTest::addColumn<bool>("storeExists");
        QTest::newRow("first start: the store is created") << false;
        QTest::newRow("next start: the store is loaded") << true;
    }
    // X 4500 and Y 3000 twips place the window at (300, 200). When the store already exists, a
    // first window creates it and closes before the watcher starts. Either way, exactly one Info
    // window must be shown while the second window starts.
    void storeProgressWindowIsCentredOnTheMainWindow() {
        QFETCH(bool, storeExists);
        testenv::seedSettings(33234, 1);
        station::Registry::WriteSetting(kApp, QStringLiteral("X"), std::int32_t{300 * 15});
        station::Registry::WriteSetting(kApp, QStringLiteral("Y"), std::int32_t{200 * 15});
        if (storeExists) {
            auto first = startWindow();
            first->close();
        }
        QCOMPARE(QFile::exists(QStringLiteral("Zarvex.db")), storeExists);
        InfoWatcher watcher;
        auto w = startWindow();
        QCOMPARE(watcher.shown.size(), 1);
        const QRect info = watcher.shown.first();
        const QRect main = w->frameGeometry();
        QCOMPARE(w->pos(), QPoint(300, 200));
        QVERIFY(main.contains(info));
        // The store opens before the main window is shown, while its frame is not known yet: the
        // centres may differ by as much as that frame.
        const QPoint offset = info.center() - main.center();
        // Frame size is the frame geometry minus the client size, for example 2 by 30 pixels. The
        // centre offsets may then reach 3 and 31, the extra pixel allowing for rounding.
        const QSize frame = main.size() - w->size();
        QVERIFY2(qAbs(offset.x()) <= frame.width() + 1 && qAbs(offset.y()) <= frame.height() + 1,
                 qPrintable(QStringLiteral("Info %1,%2 off centre").arg(offset.x()).arg(offset.y())));
    }

    // The colour follows the latest call and not a count: two opens followed by one close end
    // grey.
    void linkColoursFollowTheLastEvent() {
        testenv::seedSettings(33234, 1);
        auto w = startWindow();
        w->Form_LinkOpen();
        QCOMPARE(w->palette().color(w->backgroundRole()), QColor(0, 0, 255));
        w->Form_LinkOpen();
        w->Form_LinkClose();
        QCOMPARE(w->palette().color(w->backgroundRole()), QColor(192, 192, 192));
    }
};

// QTEST_MAIN creates the application and runs every private slot, with its _data rows. The moc
// include supplies the meta-object code needed for Q_OBJECT classes declared in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
