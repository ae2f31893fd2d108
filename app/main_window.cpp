#include "app/main_window.h"

#include "acars/acars_context.h"
#include "acars/message_processor.h"
#include "app/aircraft_list.h"
#include "app/card_control.h"
#include "app/card_text.h"
#include "app/card_text_handler.h"
#include "app/config_dialog.h"
#include "app/dbus_publisher.h"
#include "app/form_style.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "app/message_log.h"
#include "app/plane_window.h"
#include "app/registry.h"
#include "app/session_driver.h"
#include "app/status_bar.h"
#include "app/twips.h"
#include "cardctl/quorin.h"
#include "feed/feed_publisher.h"
#include "feed/feed_settings.h"
#include "store/progress/progress_window.h"
#include "store/reference/reference_data.h"
#include "store/store_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

namespace app {

namespace {

// "Zarvex V2.1.0": the settings key, " V" and major.minor.revision.
QString versionCaption(const QString& appKey) {
    return appKey + QStringLiteral(" V%1.%2.%3")
                        .arg(ZARVEX_VERSION_MAJOR)
                        .arg(ZARVEX_VERSION_MINOR)
                        .arg(ZARVEX_VERSION_PATCH);
}

constexpr int kTimerMs = 100;
const QColor kLinkOpenColour(0, 0, 255);
const QColor kLinkCloseColour(192, 192, 192);
const QColor kFilterColour(255, 255, 0);

} // namespace

main::main(const QDBusConnection& bus, QWidget* parent)
    : QMainWindow(parent), m_bus(bus), m_log(std::make_unique<MessageLog>(AppKey + QStringLiteral(".txt"))) {
    setObjectName(QStringLiteral("main"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("form"));
    m_form = std::make_unique<MainForm>(central);
    setCentralWidget(central);
    m_statusBar = new StatusBar(this);
    setStatusBar(m_statusBar);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_quorin = createCardControl(central);
    m_form->placeCardControl(m_quorin);
    m_session = new SessionDriver(*m_quorin, m_settings, m_state, *m_statusBar, this);
    m_planes = new AircraftList(m_form->Planes, this, m_state);
    m_publisher = new DbusPublisher(this);
    m_feed = new feed::FeedPublisher(this);
    m_textHandler = std::make_unique<CardTextHandler>(acars::AcarsContext{store::referenceTables(), m_state,
                                                                          *this, *m_form, *m_statusBar,
                                                                          *m_planes, *this, m_store, m_clock},
                                                      m_feed);
    // Messages that cannot be stored (the file locked past the wait, deleted, made read-only) are
    // told once when the spell starts; the log and the published items still carry them.
    m_store.setStateListener([this](const std::string& failure) {
        if (!failure.empty()) {
            showMessageBox(this, QStringLiteral("Messages are not being stored: ") +
                                     QString::fromUtf8(failure.data(), qsizetype(failure.size())));
        }
    });

    connect(m_form->Connect, &QPushButton::clicked, this, &main::Connect_Click);
    connect(m_form->Config, &QPushButton::clicked, this, &main::Config_Click);
    connect(m_form->Cancel, &QPushButton::clicked, this, &main::Cancel_Click);
    connect(m_form->LogData, &QCheckBox::clicked, this, &main::LogData_Click);
    m_form->vLbl->installEventFilter(this);
    m_form->vREG->installEventFilter(this);
    connect(m_statusBar, &StatusBar::mouseDown, this, [this](int button) { m_lastMouseButton = button; });
    connect(m_statusBar, &StatusBar::panelClick, this, [this](int panel) {
        if (panel == 1 && CardConnected()) {
            m_statusBar->setPanelText(1, QStringLiteral("ACARS"));
        }
    });
    connect(m_statusBar, &StatusBar::panelDblClick, this, [this](int panel) {
        if (panel == 2) {
            toggleCompactOnTop();
        }
    });
    connect(m_publisher, &DbusPublisher::linkOpened, this, &main::Form_LinkOpen);
    connect(m_publisher, &DbusPublisher::linkClosed, this, &main::Form_LinkClose);
    connect(m_session, &SessionDriver::connectionStateChanged, this, &main::UpdateConnectButton);
    connect(m_session, &SessionDriver::connectFailed, this,
            [this](const QString& text) { showMessageBox(this, text); });

    // The decoded text is passed by reference: the connection must be direct.
    connect(m_quorin, &cardctl::Quorin::OnCardDataText, this, &main::OnCardDataText, Qt::DirectConnection);
    connect(m_quorin, &cardctl::Quorin::OnCardIndicator, this, &main::OnCardIndicator);
    connect(m_quorin, &cardctl::Quorin::OnCardGetMode, this, &main::OnCardGetMode);
    // A document that does not parse is shown without stopping the traffic behind it.
    connect(m_quorin, &cardctl::Quorin::xmlLoadFailed, this,
            [this](const QString& text) { showMessageBox(this, text); });

    m_timer.setObjectName(QStringLiteral("Timer"));
    connect(&m_timer, &QTimer::timeout, this, &main::Timer_Timer);
    m_timer.start(kTimerMs);
}

main::~main() {
    Form_Unload();
}

bool main::SessionActive() const {
    return m_session->sessionActive();
}

bool main::CardConnected() const {
    return m_session->cardConnected();
}

void main::Form_Load() {
    m_cardConfigured = false;
    m_session->setSessionActive(false);
    m_session->setCardConnected(false);

    QString why;
    if (!m_publisher->start(m_bus, &why)) {
        m_statusBar->setPanelText(2, QStringLiteral("D-Bus publishing off: ") + why);
    }

    m_settings = Settings::read(AppKey);
    {
        // The JSON feed is off unless its own settings name a target or a port.
        QSettings key(QSettings::IniFormat, QSettings::UserScope, Registry::kOrganisation, AppKey);
        m_feed->start(feed::readFeedSettings(key));
    }
    // Saved position in twips; a value beyond 16 bits is not taken and that side goes to 0.
    m_x = readInt16Setting(AppKey, QStringLiteral("X"), twipsFromPixels(x())).value_or(0);
    m_y = readInt16Setting(AppKey, QStringLiteral("Y"), twipsFromPixels(y())).value_or(0);
    move(pixelsFromTwips(m_x), pixelsFromTwips(m_y));

    setWindowTitle(versionCaption(AppKey));
    store::FillReferenceTables(store::referenceTables());
    if (m_settings.database != 0) {
        openStore();
    } else {
        m_state.DBType = 0;
        narrowWindow();
    }

    MainForm& f = *m_form;
    if (m_settings.cardNumber >= 1 && m_settings.cardNumber < 8) {
        m_cardConfigured = true;
        setTabOrder(f.Connect, f.LogData);
        setTabOrder(f.LogData, f.Config);
        setTabOrder(f.Config, f.Cancel);
        f.Connect->setFocus();
    } else {
        setTabOrder(f.Config, f.Cancel);
        setTabOrder(f.Cancel, f.Connect);
        setTabOrder(f.Connect, f.LogData);
        f.Config->setFocus();
        Config_Click();
    }
    f.layoutPanels();
    UpdateConnectButton();
}

void main::openStore() {
    m_state.DBType = m_settings.database;
    m_state.DBName = "Zarvex";
    store::ProgressWindow progress(this);
    store::OpenContext context{store::referenceTables(), progress, *this};
    try {
        store::DBOpen(m_state.DBType, m_state.DBName, context);
    } catch (const store::StoreError& error) {
        // The program runs on without storing, as with store kind 0; the setting itself stays, so
        // the next start tries the store again.
        m_state.DBType = 0;
        setWindowTitle(versionCaption(AppKey) + QStringLiteral(" (no store)"));
        narrowWindow();
        showMessageBox(this, QString::fromLocal8Bit(error.what()) +
                                 QStringLiteral("\n\nMessages are not stored in this session."));
    }
}

void main::narrowWindow() {
    MainForm& f = *m_form;
    if (m_narrowed) {
        return;
    }
    m_narrowed = true;
    const int width = f.Planes->width();
    f.Planes->hide();
    f.Cancel->move(f.Cancel->x() - width, f.Cancel->y());
    f.Config->move(f.Config->x() - width, f.Config->y());
    f.form->setFixedWidth(f.form->width() - width);
    layout()->activate();
}

void main::Form_Unload() {
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    m_publisher->stop();
    m_feed->stop();
    if (m_config != nullptr) {
        m_config->close();
    }
    if (Plane* plane = m_planes->existingHistoryWindow()) {
        plane->close();
    }
    Registry::WriteSetting(AppKey, QStringLiteral("X"), twipsFromPixels(x()));
    Registry::WriteSetting(AppKey, QStringLiteral("Y"), twipsFromPixels(y()));
    Registry::WriteSetting(AppKey, QStringLiteral("Database"), m_settings.database);
    m_session->abortSequence();
    if (SessionActive()) {
        m_session->ConnectCard(false);
        if (m_log->logOn()) {
            m_log->close();
        }
    }
}

void main::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void main::Cancel_Click() {
    close();
}

void main::UpdateConnectButton() {
    MainForm& f = *m_form;
    f.Connect->setEnabled(m_cardConfigured);
    if (CardConnected()) {
        f.Connect->setText(QStringLiteral("&Disconnect"));
        f.Config->setEnabled(false);
    } else {
        f.Connect->setText(QStringLiteral("&Connect"));
        f.Config->setEnabled(true);
        m_statusBar->setPanelText(4, QString());
    }
}

void main::Connect_Click() {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_form->Config->setEnabled(false);
    m_form->Connect->setEnabled(false);
    m_session->ConnectCard(!CardConnected());
    QApplication::restoreOverrideCursor();
    if (!SessionActive()) {
        m_session->setCardConnected(false);
        UpdateConnectButton();
    }
}

Config& main::configWindow() {
    if (m_config == nullptr) {
        m_config = new Config(this);
        connect(m_config, &QDialog::finished, this, &main::onConfigFinished);
    }
    return *m_config;
}

void main::Config_Click() {
    Config& dialog = configWindow();
    dialog.setHostNam(m_settings.hostName);
    dialog.setHostSvc(QString::number(m_settings.hostPort));
    dialog.setCardTyp(m_settings.cardType);
    dialog.setCardNum(m_settings.cardNumber);
    dialog.setIFInput(m_settings.ifInput);
    dialog.setIFTFreq(m_settings.ifFreqs);
    if (m_compactOnTop) {
        MakeWindowAlwaysTop(this, false);
        MakeWindowAlwaysTop(&dialog, true);
    }
    // Modal, but the caller goes on: the rest happens when the window is closed.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
}

void main::onConfigFinished() {
    Config& dialog = configWindow();
    if (m_compactOnTop) {
        MakeWindowAlwaysTop(&dialog, false);
        MakeWindowAlwaysTop(this, true);
    }
    if (dialog.CardNum() <= 0) {
        return;
    }
    m_cardConfigured = true;
    m_settings.hostName = dialog.HostNam();
    // An emptied port field keeps the port there was.
    if (const std::optional<qint64> port = canonicalNumber(dialog.HostSvc());
        port && *port >= 1 && *port <= 65535) {
        m_settings.hostPort = static_cast<std::int32_t>(*port);
    }
    m_settings.cardType = dialog.CardTyp();
    m_settings.cardNumber = dialog.CardNum();
    m_settings.ifInput = dialog.IFInput();
    m_settings.ifFreqs = dialog.IFTFreq();
    m_settings.writeCardSettings(AppKey);
    UpdateConnectButton();
}

void main::Timer_Timer() {
    const Plane* plane = m_planes->existingHistoryWindow();
    if (plane != nullptr && plane->isVisible() &&
        (twipsFromPixels(x()) != m_x || twipsFromPixels(y()) != m_y)) {
        m_planes->dockHistoryWindow();
    }
}

void main::setFixedClientHeight(int height) {
    m_form->form->setFixedHeight(std::max(0, height - m_statusBar->height()));
    layout()->activate();
}

void main::toggleCompactOnTop() {
    m_compactOnTop = !m_compactOnTop;
    MainForm& f = *m_form;
    if (m_lastMouseButton != 2) {
        if (m_compactOnTop) {
            m_savedBaseTop = static_cast<std::int16_t>(twipsFromPixels(f.fBAS->y()));
            m_savedBaseHeight = static_cast<std::int16_t>(twipsFromPixels(f.fBAS->height()));
            m_savedWindowHeight = static_cast<std::int16_t>(twipsFromPixels(height()));
            const int y1 = f.Y1();
            f.fBAS->setGeometry(f.fBAS->x(), 0, f.fBAS->width(), y1);
            // The window's frame and caption lie outside the height Qt sets, so the strip is the
            // status bar, the header of fBAS and fBAS's top.
            setFixedClientHeight(m_statusBar->height() + y1 + f.fBAS->y());
            m_quorin->hide();
            f.LogData->hide();
        } else {
            // A window locked on top (right button) was never shrunk: nothing to give back.
            if (m_savedWindowHeight != 0) {
                f.fBAS->setGeometry(f.fBAS->x(), pixelsFromTwips(m_savedBaseTop), f.fBAS->width(),
                                    pixelsFromTwips(m_savedBaseHeight));
                setFixedClientHeight(pixelsFromTwips(m_savedWindowHeight));
            }
            f.LogData->show();
            m_quorin->show();
        }
    }
    MakeWindowAlwaysTop(this, m_compactOnTop);
}

void main::MakeWindowAlwaysTop(QWidget* window, bool Top) {
    if (window->testAttribute(Qt::WA_WState_Created) &&
        window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == Top) {
        return;
    }
    // Changing a window's flags re-creates (and hides) it; put it back where and as it was.
    const QPoint position = window->pos();
    const QSize size = window->size();
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, Top);
    window->move(position);
    window->resize(size);
    if (visible) {
        window->show();
    }
}

void main::LogData_Click() {
    QString error;
    if (!m_log->advanceMode(&error)) {
        showMessageBox(this, QStringLiteral("The log file %1 cannot be opened: %2\n\nLogging stays off.")
                                 .arg(m_log->fileName(), error));
        m_statusBar->setPanelText(2, QStringLiteral("Log file not opened"));
    }
    m_state.LogOn = m_log->logOn();
    m_state.LogAll = m_log->logAll();
    showLogMode();
}

void main::showLogMode() {
    QCheckBox* box = m_form->LogData;
    switch (m_log->mode()) {
    case LogMode::NoLog:
        box->setText(m_log->wasSwitchedOff() ? QStringLiteral("No data &log")
                                             : QStringLiteral("&No data log"));
        box->setCheckState(Qt::Unchecked);
        break;
    case LogMode::LogAll:
        box->setText(QStringLiteral("&Log all data"));
        box->setCheckState(Qt::Checked);
        break;
    case LogMode::LogSome:
        box->setText(QStringLiteral("&Log some data"));
        box->setCheckState(Qt::PartiallyChecked);
        break;
    }
}

void main::toggleFilter(std::string& filter, QWidget* field, const std::string& value) {
    if (!filter.empty()) {
        filter.clear();
        setBackground(field, buttonFace());
    } else if (!static_cast<QLabel*>(field)->text().isEmpty()) {
        filter = value;
        setBackground(field, kFilterColour);
    }
}

void main::vLbl_DblClick() {
    toggleFilter(m_state.labelFilter, m_form->vLbl, m_state.CurrentLabel);
}

void main::vREG_DblClick() {
    toggleFilter(m_state.aircraftFilter, m_form->vREG, toCardText(m_form->vREG->text()));
}

void main::Form_LinkOpen() {
    setBackground(this, kLinkOpenColour);
}

void main::Form_LinkClose() {
    setBackground(this, kLinkCloseColour);
}

bool main::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_form->vLbl) {
            vLbl_DblClick();
            return true;
        }
        if (watched == m_form->vREG) {
            vREG_DblClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void main::setCaption(acars::MessageField field, std::string_view caption) {
    if (QLabel* label = m_form->field(field)) {
        label->setText(fromCardText(caption));
    }
}

void main::setVisible(acars::MessageField field, bool visible) {
    if (QLabel* label = m_form->field(field)) {
        label->setVisible(visible);
    }
}

void main::setText(acars::MessageText box, std::string_view text) {
    const QString value = fromCardText(text);
    const bool item = box == acars::MessageText::LiveItem;
    m_pendingLive[item ? 0 : 1] = value;
    if (!m_liveUpdateQueued) {
        m_liveUpdateQueued = true;
        QMetaObject::invokeMethod(this, &main::showPendingLive, Qt::QueuedConnection);
    }
    m_publisher->setItem(item ? QStringLiteral("LiveItem") : QStringLiteral("LiveData"), value);
}

void main::showPendingLive() {
    m_liveUpdateQueued = false;
    m_form->LiveItem->setPlainText(m_pendingLive[0]);
    m_form->LiveData->setPlainText(m_pendingLive[1]);
}

void main::writeRecord(std::string_view text) {
    m_log->writeRecord(text);
}

std::string main::caption() const {
    return toCardText(windowTitle());
}

void main::setCaption(const std::string& caption) {
    setWindowTitle(fromCardText(caption));
}

void main::OnCardDataText(const QString& Channel, bool Error, const QByteArray& /*Raw*/,
                          const QString& /*Code*/, QByteArray& Text) {
    m_textHandler->handle(Channel, Error, Text);
}

void main::OnCardIndicator(const cardctl::IndicatorInfo& Data) {
    const std::string status = toCardText(Data.Status);
    acars::OnCardIndicator(*m_statusBar, status);
}

void main::OnCardGetMode(const QString& /*Modulation*/, const QString& Code, double /*Speed*/,
                         double /*Shift*/, bool /*Polarity*/, const QString& /*Alphabet*/) {
    const std::string code = toCardText(Code);
    acars::OnCardGetMode(*m_statusBar, code);
}

} // namespace app
