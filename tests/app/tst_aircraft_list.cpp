// The aircraft list and the history window: one entry per aircraft, a click shows the aircraft's
// messages of the day beside the main window, the Delete key hides the window and deletes the
// aircraft's entry and stored rows (nothing when no entry is selected), and the window follows the
// main window when it moves.
#include "app/planes_list.h"
#include "app/plane_window.h"
#include "app_fixture.h"
#include "cardctl/quorin.h"
#include "store/database.h"

namespace {

// Hands one decoded text to the window as the card control does, and waits for the store's own
// thread to write it: the tests read the store file from outside the station.
void receive(app::main& w, const QByteArray& text) {
    testenv::receive(w, text);
    w.station().drainStore();
}

QByteArray message(const char* address, const char* content) {
    return QByteArray("M=2 ADDR=") + address + " TA=A ML=H1 B=4 MSN=F37B FID=QV0417\r\n" + content;
}

QRect itemRect(QListWidget* list, int row) {
    return list->visualItemRect(list->item(row));
}

} // namespace

class TestAircraftList : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Sandbox> m_box;
    std::unique_ptr<app::main> m_window;

    app::main& window() { return *m_window; }
    QListWidget* planes() { return m_window->form().Planes; }
    void clickRow(int row) {
        QTest::mouseClick(planes()->viewport(), Qt::LeftButton, {}, itemRect(planes(), row).center());
    }

private slots:
    void init() {
        m_box = std::make_unique<testenv::Sandbox>();
        testenv::seedSettings(33234, 1);
        m_window = std::make_unique<app::main>(testenv::noBus());
        m_window->Form_Load();
        m_window->move(40, 30);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        receive(window(), message(".G-ZRVB", "FIRST"));
        receive(window(), message("N417ZX", "SECOND"));
        receive(window(), message(".G-ZRVB", "THIRD"));
        receive(window(), message("N417ZX", ""));
    }
    void cleanup() {
        m_window.reset();
        m_box.reset();
    }

    void oneEntryPerAircraft() {
        QCOMPARE(planes()->count(), 2);
        QCOMPARE(planes()->item(0)->text(), QStringLiteral(".G-ZRVB"));
        QCOMPARE(planes()->item(1)->text(), QStringLiteral("N417ZX"));
    }

    void clickShowsTheHistoryBesideTheMainWindow() {
        clickRow(0);
        app::Plane* plane = window().aircraftList().existingHistoryWindow();
        QVERIFY(plane != nullptr);
        QVERIFY(plane->isVisible());
        QCOMPARE(plane->windowTitle(), QStringLiteral("Plane information for .G-ZRVB"));
        const QRect main = window().frameGeometry();
        // Left = main left + main width + 2 twips: the next pixel column.
        QCOMPARE(plane->frameGeometry().left(), main.left() + main.width());
        QCOMPARE(plane->frameGeometry().top(), main.top());
        QCOMPARE(plane->frameGeometry().height(), main.height());
        const QString history = plane->Info()->toPlainText();
        QVERIFY2(history.contains(QStringLiteral(": QV0417\nFIRST--\n")), qPrintable(history));
        QVERIFY(history.contains(QStringLiteral("THIRD--")));
        QVERIFY(!history.contains(QStringLiteral("SECOND")));
        QVERIFY(plane->Info()->textCursor().atEnd());
        // The list keeps the keyboard.
        QCOMPARE(QApplication::focusWidget(), planes());

        // A second aircraft in the same window; a message without text is left out.
        clickRow(1);
        QCOMPARE(window().aircraftList().existingHistoryWindow(), plane);
        QCOMPARE(plane->windowTitle(), QStringLiteral("Plane information for N417ZX"));
        QCOMPARE(plane->Info()->toPlainText().count(QStringLiteral("--")), 1);
    }

    void historyShowsMessagesStoredMeanwhileOnTheNextActivation() {
        clickRow(1);
        app::Plane* plane = window().aircraftList().existingHistoryWindow();
        receive(window(), message("N417ZX", "FOURTH"));
        QVERIFY(!plane->Info()->toPlainText().contains(QStringLiteral("FOURTH")));
        plane->Form_Activate();
        QVERIFY(plane->Info()->toPlainText().contains(QStringLiteral("FOURTH")));
    }

    void deleteKeyHidesTheWindowAndRemovesTheAircraft_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Delete") << Qt::KeyboardModifiers();
        QTest::newRow("Shift+Delete") << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Delete") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Alt+Delete") << Qt::KeyboardModifiers(Qt::AltModifier);
    }
    void deleteKeyHidesTheWindowAndRemovesTheAircraft() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        clickRow(0);
        app::Plane* plane = window().aircraftList().existingHistoryWindow();
        QVERIFY(plane->isVisible());
        QTest::keyClick(planes(), Qt::Key_Delete, modifiers);
        QVERIFY(!plane->isVisible());
        QCOMPARE(planes()->count(), 1);
        QCOMPARE(planes()->item(0)->text(), QStringLiteral("N417ZX"));
        QCOMPARE(store::DBHistory(1, "Zarvex.db", ".G-ZRVB"), std::string());
        QVERIFY(!store::DBHistory(1, "Zarvex.db", "N417ZX").empty());
        // The aircraft comes back with its next message.
        receive(window(), message(".G-ZRVB", "AGAIN"));
        QCOMPARE(planes()->count(), 2);
    }

    void deleteWithNothingSelectedRemovesNoEntry() {
        planes()->setFocus();
        QTest::keyClick(planes(), Qt::Key_Delete);
        QCOMPARE(planes()->count(), 2);
        QVERIFY(!store::DBHistory(1, "Zarvex.db", ".G-ZRVB").empty());
    }

    void deleteWithNothingSelectedDeletesNothing() {
        // Messages stored without an address (as ground station squitters come) belong to no
        // entry: with no entry selected the key must not take their rows, nor hide the window.
        const std::string today =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyMMdd")).toStdString();
        store::DBInsert(1, "Zarvex.db", today, "120000.000", "2", "", "", "SQ", "4", "",
                        "02XSPARLFPGN49003E002552");
        QVERIFY(!store::DBHistory(1, "Zarvex.db", "").empty());
        clickRow(1);
        app::Plane* plane = window().aircraftList().existingHistoryWindow();
        QVERIFY(plane->isVisible());
        planes()->clearSelection();
        planes()->setFocus();
        QTest::keyClick(planes(), Qt::Key_Delete);
        window().aircraftList().Planes_KeyDown(46, 0);
        QCOMPARE(planes()->count(), 2);
        QVERIFY(plane->isVisible());
        QVERIFY(!store::DBHistory(1, "Zarvex.db", "").empty());
        QVERIFY(!store::DBHistory(1, "Zarvex.db", "N417ZX").empty());
    }

    void historyWindowFollowsTheMovingMainWindow() {
        clickRow(0);
        app::Plane* plane = window().aircraftList().existingHistoryWindow();
        window().move(200, 120);
        QTRY_COMPARE(plane->frameGeometry().topLeft(),
                     QPoint(window().frameGeometry().left() + window().frameGeometry().width(),
                            window().frameGeometry().top()));
    }

    void historyWindowStaysPutWhileTheMainWindowIsAtItsStartPosition() {
        // Started again at the position saved by the first run and left there: the history
        // window can be moved freely.
        m_window.reset();
        m_window = std::make_unique<app::main>(testenv::noBus());
        m_window->Form_Load();
        m_window->show();
        QCOMPARE(window().pos(), QPoint(40, 30));
        QCOMPARE(window().X(), 600);
        receive(window(), message(".G-ZRVB", "FIRST"));
        clickRow(0);
        app::Plane* plane = window().aircraftList().existingHistoryWindow();
        plane->move(500, 400);
        QTest::qWait(300);
        QCOMPARE(plane->pos(), QPoint(500, 400));
    }
};

QTEST_MAIN(TestAircraftList)
#include "tst_aircraft_list.moc"
