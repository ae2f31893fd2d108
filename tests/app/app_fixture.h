#pragma once
// The program's window against the card-server simulator on 127.0.0.1 (port 0), inside a sandbox
// (own settings folder, own current directory). Settings are seeded before the window starts so
// that each test begins where it wants: with a card configured, or with nothing stored.

#include "app/main_form.h"
#include "app/main_window.h"
#include "cardctl/quorin.h"
#include "station/registry.h"
#include "station/session_driver.h"
#include "app/status_bar.h"
#include "test_env.h"
#include "tools/card_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QtTest>
#include <memory>

namespace testenv {

inline const QString kApp = QStringLiteral("Zarvex");

// A bus that cannot be reached: windows of tests that are not about D-Bus publish nothing and so
// never compete for the bus name with a test that is.
inline QDBusConnection noBus() {
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zarvex-test-bus"),
                                         QStringLiteral("zarvex-no-bus"));
}

inline void seedSettings(quint16 port, int cardNumber, int database = 1) {
    station::Registry::WriteSetting(kApp, QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    station::Registry::WriteSetting(kApp, QStringLiteral("HostPort"), std::int32_t{port});
    station::Registry::WriteSetting(kApp, QStringLiteral("CardType"), std::int32_t{0});
    station::Registry::WriteSetting(kApp, QStringLiteral("CardNumber"), std::int32_t(cardNumber));
    station::Registry::WriteSetting(kApp, QStringLiteral("Database"), std::int32_t(database));
    // The web server stays off: test processes running side by side would race for its one default
    // port, and which window got it would change the status bar's tooltips.
    station::Registry::WriteSetting(kApp, QStringLiteral("WebListen"), QString());
}

// The visible message boxes, newest last.
inline QList<QMessageBox*> messageBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            boxes.append(box);
        }
    }
    return boxes;
}

inline void closeMessageBoxes() {
    for (QMessageBox* box : messageBoxes()) {
        box->close();
    }
    QCoreApplication::processEvents();
}

inline QString readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A decoded text as the card delivers it: header items, then CR LF and the content lines.
inline QByteArray acarsText(const char* header, const char* content = nullptr) {
    QByteArray text(header);
    if (content != nullptr) {
        text += "\r\n";
        text += content;
    }
    return text;
}

class AppFixture {
public:
    explicit AppFixture(cardsim::ServerOptions options = defaultOptions()) : server(std::move(options)) {
        QString error;
        QVERIFY2(server.listen(&error), qPrintable(error));
    }
    ~AppFixture() {
        if (window) {
            window->close();
        }
        window.reset();
        closeMessageBoxes();
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    static cardsim::ServerOptions defaultOptions() {
        cardsim::ServerOptions options;
        options.port = 0;
        options.cards = cardsim::defaultCards();
        options.indicatorIntervalMs = 500;
        return options;
    }

    // Starts the window as the program does: Form_Load, then shown.
    app::main& start(const QDBusConnection& bus = noBus()) {
        window = std::make_unique<app::main>(bus);
        window->Form_Load();
        window->show();
        return *window;
    }

    // Card 1 of the simulator configured, then the window started.
    app::main& startWithCard() {
        seedSettings(server.serverPort(), 1);
        return start();
    }

    // Connect, and wait until the configuration sequence is through.
    void connectCard() {
        window->session().setSequenceTiming(10, 50);
        window->form().Connect->click();
        QTRY_COMPARE_WITH_TIMEOUT(window->form().Connect->text(), QStringLiteral("&Disconnect"), 10000);
        QVERIFY(window->form().Connect->isEnabled());
    }

    app::MainForm& form() const { return window->form(); }
    QString panel(int number) const { return window->statusBar().panelText(number); }

    Sandbox box;
    cardsim::CardServer server;
    std::unique_ptr<app::main> window;
};

// A decoded text as the card control hands it to the window, on the given channel.
inline void receive(app::main& w, const QByteArray& text, const QString& channel = QStringLiteral("1")) {
    QByteArray copy = text;
    emit w.quorin().OnCardDataText(channel, false, text, QStringLiteral("acars"), copy);
}

// A TCP port nothing listens on at the moment.
inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace testenv
