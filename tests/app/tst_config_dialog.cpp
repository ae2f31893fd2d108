// The settings window: the port and frequency checks as the user types, showing stored values,
// OK and Cancel, and the search for cards against the simulator; then confirming from the main
// window writes the six card settings.
#include "app/config_dialog.h"
#include "app_fixture.h"
#include "cardctl/quorin.h"

#include <QElapsedTimer>
#include <QTcpServer>

using testenv::kApp;

namespace {

struct DialogHandles {
    QLineEdit* host;
    QLineEdit* port;
    QLineEdit* frequency;
    QPushButton* ok;
    QPushButton* cancel;
    QPushButton* search;
    QLabel* notify;
    QRadioButton* card(int index) const {
        return owner->findChild<QRadioButton*>(QStringLiteral("vCardNum_%1").arg(index));
    }
    app::Config* owner;
};

DialogHandles handles(app::Config& d) {
    return {d.findChild<QLineEdit*>(QStringLiteral("vHostNam")),
            d.findChild<QLineEdit*>(QStringLiteral("vHostSvc")),
            d.findChild<QLineEdit*>(QStringLiteral("vIFFrq")),
            d.findChild<QPushButton*>(QStringLiteral("OK")),
            d.findChild<QPushButton*>(QStringLiteral("Cancel")),
            d.findChild<QPushButton*>(QStringLiteral("Search")),
            d.findChild<QLabel*>(QStringLiteral("Notify")),
            &d};
}

// A dialog shown as Config_Click shows it, with the given properties.
std::unique_ptr<app::Config> showDialog(QWidget* owner, const QString& port, std::int16_t card,
                                        std::int32_t hz) {
    auto d = std::make_unique<app::Config>(owner);
    d->setHostNam(QString());
    d->setHostSvc(port);
    d->setCardTyp(-1);
    d->setCardNum(card);
    d->setIFInput(2);
    d->setIFTFreq(hz);
    d->show();
    return d;
}

} // namespace

class TestConfigDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Sandbox> m_box;
    std::unique_ptr<QWidget> m_owner;

private slots:
    void init() {
        m_box = std::make_unique<testenv::Sandbox>();
        m_owner = std::make_unique<QWidget>();
        m_owner->move(300, 150);
        m_owner->show();
    }
    void cleanup() {
        testenv::closeMessageBoxes();
        m_owner.reset();
        m_box.reset();
    }

    void portIsCheckedAsItIsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Setting the text back is itself a change to a valid port, which enables OK.
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("leading zero goes back") << "0123"
                                                << "4000" << true;
        QTest::newRow("zero goes back") << "0"
                                        << "4000" << true;
        QTest::newRow("negative goes back") << "-5"
                                            << "4000" << true;
        QTest::newRow("above 65535 goes back") << "65536"
                                               << "4000" << true;
        QTest::newRow("letters go back") << "80a"
                                         << "4000" << true;
        QTest::newRow("blank goes back") << " 80"
                                         << "4000" << true;
        QTest::newRow("plus sign goes back") << "+80"
                                             << "4000" << true;
        QTest::newRow("exponent goes back") << "1e3"
                                            << "4000" << true;
        QTest::newRow("65535 is taken") << "65535"
                                        << "65535" << true;
        QTest::newRow("1 is taken") << "1"
                                    << "1" << true;
        QTest::newRow("empty stays empty") << ""
                                           << "" << false;
    }
    void portIsCheckedAsItIsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, okEnabled);
        auto d = showDialog(m_owner.get(), QStringLiteral("4000"), -1, 21398200);
        const DialogHandles h = handles(*d);
        QCOMPARE(h.port->text(), QStringLiteral("4000"));
        QVERIFY(!h.ok->isEnabled());
        h.port->setText(typed);
        QCOMPARE(h.port->text(), shown);
        QCOMPARE(h.ok->isEnabled(), okEnabled);
    }

    void frequencyIsCheckedAsItIsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("above 21500000 goes back") << "21500001"
                                                  << "21398200";
        QTest::newRow("leading zero goes back") << "021"
                                                << "21398200";
        QTest::newRow("negative goes back") << "-1"
                                            << "21398200";
        QTest::newRow("fraction goes back") << "1.5"
                                            << "21398200";
        QTest::newRow("0 is taken") << "0"
                                    << "0";
        QTest::newRow("21500000 is taken") << "21500000"
                                           << "21500000";
        QTest::newRow("empty stays empty") << ""
                                           << "";
    }
    void frequencyIsCheckedAsItIsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto d = showDialog(m_owner.get(), QStringLiteral("33234"), -1, 21398200);
        const DialogHandles h = handles(*d);
        h.frequency->setText(typed);
        QCOMPARE(h.frequency->text(), shown);
        // The frequency alone does not make the dialog confirmable.
        QVERIFY(!h.ok->isEnabled());
    }

    void storedValuesAreShownAndPlacedBelowTheOwner() {
        auto d = showDialog(m_owner.get(), QString(), 3, 21500001);
        const DialogHandles h = handles(*d);
        QCOMPARE(h.host->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(h.port->text(), QStringLiteral("33234"));
        // Only the configured card can be chosen until a search.
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(h.card(i)->isEnabled(), i == 2);
            QCOMPARE(h.card(i)->isChecked(), i == 2);
        }
        // A stored translation out of range is not shown; confirming then gives 0.
        QCOMPARE(h.frequency->text(), QString());
        QVERIFY(!h.ok->isEnabled());
        QCOMPARE(d->pos(), m_owner->frameGeometry().topLeft() + QPoint(13, 50));
        h.card(2)->click();
        QVERIFY(h.ok->isEnabled());
        h.ok->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->CardNum(), 3);
        QCOMPARE(d->IFTFreq(), 0);
        QCOMPARE(d->IFInput(), 2);
        QCOMPARE(d->CardTyp(), 0);
        QCOMPARE(d->HostSvc(), QStringLiteral("33234"));
    }

    void cancelGivesCardMinusOne() {
        auto d = showDialog(m_owner.get(), QStringLiteral("33234"), 2, 0);
        handles(*d).card(1)->click();
        handles(*d).cancel->click();
        QVERIFY(!d->isVisible());
        QCOMPARE(d->CardNum(), -1);
    }

    void searchEnablesAndSelectsTheReadyCards() {
        cardsim::ServerOptions options = testenv::AppFixture::defaultOptions();
        cardsim::SimCard third;
        third.number = 3;
        third.serial = "QX100600";
        options.cards.append(third); // cards 1 and 3 ready, card 2 busy
        testenv::AppFixture f(options);
        auto d = showDialog(m_owner.get(), QStringLiteral("33234"), -1, 21398200);
        const DialogHandles h = handles(*d);
        h.port->setText(QString::number(f.server.serverPort()));
        h.search->click();
        QCOMPARE(h.notify->text(), QString());
        QVERIFY(h.card(0)->isEnabled());
        QVERIFY(!h.card(1)->isEnabled());
        QVERIFY(h.card(2)->isEnabled() && h.card(2)->isChecked());
        QVERIFY(!h.card(0)->isChecked());
        QVERIFY(h.ok->isEnabled() && h.cancel->isEnabled() && h.search->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        h.ok->click();
        QCOMPARE(d->CardNum(), 3);
        QCOMPARE(d->HostSvc(), QString::number(f.server.serverPort()));
    }

    void searchOfAnUnreachableServerShowsTheError() {
        quint16 deadPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            deadPort = probe.serverPort();
        }
        auto d = showDialog(m_owner.get(), QString::number(deadPort), -1, 21398200);
        const DialogHandles h = handles(*d);
        QElapsedTimer clock;
        clock.start();
        h.search->click();
        QVERIFY(clock.elapsed() >= 1000); // the error stayed readable for a second
        QTRY_COMPARE(testenv::messageBoxes().size(), 1);
        const QString text = testenv::messageBoxes().first()->text();
        QVERIFY2(text.startsWith(QStringLiteral("%1 - ").arg(cardctl::SocketErrorBase)), qPrintable(text));
        QCOMPARE(h.notify->text(), QString());
        for (int i = 0; i < 8; ++i) {
            QVERIFY(!h.card(i)->isEnabled());
        }
        QVERIFY(!h.ok->isEnabled());
        QVERIFY(h.search->isEnabled() && h.cancel->isEnabled());
    }

    void confirmingFromTheMainWindowWritesTheSixValues() {
        testenv::AppFixture f;
        app::main& w = f.start();
        app::Config& d = w.configWindow();
        QVERIFY(d.isVisible());
        const DialogHandles h = handles(d);
        h.port->setText(QString::number(f.server.serverPort()));
        h.frequency->setText(QStringLiteral("21400000"));
        h.search->click();
        QVERIFY(h.card(0)->isChecked());
        h.ok->click();
        QVERIFY(w.CardConfigured());
        QVERIFY(w.form().Connect->isEnabled());
        QSettings raw(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tollaris Software"), kApp);
        QCOMPARE(raw.value(QStringLiteral("HostName")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(raw.value(QStringLiteral("HostPort")).toInt(), int(f.server.serverPort()));
        QCOMPARE(raw.value(QStringLiteral("CardType")).toInt(), 0);
        QCOMPARE(raw.value(QStringLiteral("CardNumber")).toInt(), 1);
        QCOMPARE(raw.value(QStringLiteral("IF-Input")).toInt(), 2);
        QCOMPARE(raw.value(QStringLiteral("IF-Freqs")).toInt(), 21400000);
        QCOMPARE(raw.allKeys().size(), 6);

        // A second showing starts from what was confirmed; Cancel then writes nothing.
        w.Config_Click();
        QTRY_VERIFY(d.isVisible());
        QCOMPARE(h.frequency->text(), QStringLiteral("21400000"));
        QVERIFY(h.card(0)->isChecked() && h.card(0)->isEnabled());
        h.cancel->click();
        QCOMPARE(w.settings().cardNumber, 1);
    }
};

QTEST_MAIN(TestConfigDialog)
#include "tst_config_dialog.moc"
