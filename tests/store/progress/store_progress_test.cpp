// The progress window Info: its caption and label, its place over its owner, one new window per
// open, the busy pointer, and that a failing open on a real store still removes the window and
// restores the pointer.
#include "store/database.h"
#include "store/progress/progress_window.h"
#include "tests/store/store_cases.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

QList<QWidget*> infoWindows() {
    QList<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("Info")) {
            found << widget;
        }
    }
    return found;
}

} // namespace

class StoreProgressTest : public QObject {
    Q_OBJECT

private slots:
    void showsCaptionAndStep() {
        store::ProgressWindow progress;
        progress.show();
        QWidget* info = progress.window();
        QVERIFY(info != nullptr);
        QVERIFY(info->isVisible());
        QCOMPARE(info->windowTitle(), QString("Zarvex Database"));
        auto* text = info->findChild<QLabel*>("Text");
        QVERIFY(text != nullptr);

        progress.setStep("Create tables");
        progress.processPendingEvents();
        QCOMPARE(text->text(), QString("Create tables"));

        progress.close();
        QVERIFY(progress.window() == nullptr);
        QVERIFY(infoWindows().isEmpty());
    }

    void centredOnItsOwner_data() {
        QTest::addColumn<bool>("ownerShown");
        QTest::newRow("owner on the screen") << true;
        QTest::newRow("owner placed, not shown yet") << false;
    }
    void centredOnItsOwner() {
        QFETCH(bool, ownerShown);
        QWidget owner;
        owner.setGeometry(350, 220, 640, 360);
        if (ownerShown) {
            owner.show();
            QVERIFY(QTest::qWaitForWindowExposed(&owner));
        }
        store::ProgressWindow progress(&owner);
        progress.show();
        QWidget* info = progress.window();
        QVERIFY(info->isVisible());
        const QRect area = ownerShown ? owner.frameGeometry() : owner.geometry();
        QVERIFY(area.contains(info->frameGeometry()));
        // Info's own frame is known only once it is shown, after it was placed.
        const QPoint offset = info->frameGeometry().center() - area.center();
        const QSize frame = info->frameGeometry().size() - info->size();
        QVERIFY2(qAbs(offset.x()) <= frame.width() + 1 && qAbs(offset.y()) <= frame.height() + 1,
                 qPrintable(QStringLiteral("Info %1,%2 off centre").arg(offset.x()).arg(offset.y())));
        progress.close();
    }

    void eachShowMakesANewWindow() {
        store::ProgressWindow progress;
        progress.show();
        QPointer<QWidget> first = progress.window();
        progress.close();
        QVERIFY(first.isNull());
        progress.show();
        QVERIFY(progress.window() != nullptr);
        QCOMPARE(infoWindows().size(), 1);
        progress.close();
    }

    void busyPointerIsOneOverride() {
        QVERIFY(QApplication::overrideCursor() == nullptr);
        {
            store::ProgressWindow progress;
            progress.setBusyPointer(true);
            progress.setBusyPointer(true); // no second override to undo
            QVERIFY(QApplication::overrideCursor() != nullptr);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            progress.setBusyPointer(false);
            QVERIFY(QApplication::overrideCursor() == nullptr);
            progress.setBusyPointer(true);
        }
        // Destroyed while busy: the pointer returns all the same.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    void failingOpenRemovesWindowAndRestoresPointer() {
        storetest::ScratchDirectory dir;
        QVERIFY(dir.isValid());
        QFile file("Zarvex.db");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a store");
        file.close();

        acars::ReferenceTables tables = storetest::builtInTables();
        store::ProgressWindow progress;
        storetest::FakeCaption caption;
        std::string name = "Zarvex";
        const store::OpenContext context{tables, progress, caption};
        QVERIFY_THROWS_EXCEPTION(store::StoreError, store::DBOpen(1, name, context));
        QVERIFY(infoWindows().isEmpty());
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

QTEST_MAIN(StoreProgressTest)
#include "store_progress_test.moc"
