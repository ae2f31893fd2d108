#include "app/main_window.h"

#include "acars/message_processor.h"
#include "app/alert_notifier.h"
#include "app/card_control.h"
#include "app/config_dialog.h"
#include "app/form_style.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "app/plane_window.h"
#include "app/planes_list.h"
#include "app/status_bar.h"
#include "app/twips.h"
#include "cardctl/card_client.h"
#include "cardctl/led.h"
#include "cardctl/quorin.h"
#include "station/card_text.h"
#include "station/dbus_publisher.h"
#include "station/message_log.h"
#include "station/registry.h"
#include "station/session_driver.h"
#include "store/progress/progress_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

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

main::main(const QDBusConnection& bus, QWidget* parent) : QMainWindow(parent), m_bus(bus) {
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
    m_quorin->LED()->setToolTip(QStringLiteral(
        "Card server link: red closed, orange connected, green session ready (a flash of orange for each "
        "piece of data received), light blue when the server ends the session"));
    // The session driver drives the card client inside the control; the window handles the
    // control's events (its Qt signals, fed from the client's one list of events).
    m_card = std::make_unique<station::CardLinkTo<cardctl::CardClient>>(*m_quorin->client());
    m_station = std::make_unique<station::Station>(*this, m_bus);
    m_session = new station::SessionDriver(*m_card, m_station->settings(), m_station->state(), *m_statusBar, this);
    m_planes = new PlanesList(m_form->Planes, this, m_station->state(), m_station->aircraft());
    m_planes->setStoreBarrier([this] { m_station->drainStore(); });
    // An output that starts failing while the station runs (the store locked past the wait,
    // deleted, made read-only; the log's disk full) is told once when the spell starts; the other
    // outputs still carry the messages.
    connect(&m_station->health(), &station::OutputHealth::spellStarted, this, &main::onSpellStarted);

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
    // The link colours are the window's own background: the status bar, the log check box and the
    // card control's face keep theirs, so their black text never stands on blue.
    keepBackground(m_statusBar);
    keepBackground(m_form->LogData);
    keepBackground(m_quorin);
    connect(&m_station->publisher(), &station::DbusPublisher::linkOpened, this, &main::Form_LinkOpen);
    connect(&m_station->publisher(), &station::DbusPublisher::linkClosed, this, &main::Form_LinkClose);
    connect(m_session, &station::SessionDriver::connectionStateChanged, this, &main::UpdateConnectButton);
    connect(m_session, &station::SessionDriver::sessionEnded, this,
            [this] { m_station->cardSessionEnded(); });
    connect(m_session, &station::SessionDriver::connectFailed, this,
            [this](const QString& text) { showMessageBox(this, text); });

    connect(m_quorin, &cardctl::Quorin::OnCardConnected, this, [this] { m_station->cardConnected(); });
    connect(m_quorin, &cardctl::Quorin::OnCardConnected, m_session, &station::SessionDriver::OnCardConnected);
    connect(m_quorin, &cardctl::Quorin::OnCardDisconnected, m_session,
            &station::SessionDriver::OnCardDisconnected);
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

    // The station's start-up: publishing, settings, feed, the window's place and caption
    // (settingsRead), reference tables and store. Logging starts off.
    const station::StartUpReport report = m_station->startUp(station::LogMode::NoLog);
    if (m_bus.isConnected()) {
        auto* notifier = new app::AlertNotifier(m_bus, m_station->health(), this);
        connect(&m_station->archiveOutput(), &station::ArchiveOutput::alertHit, notifier,
                &app::AlertNotifier::alertHit);
    }
    m_progress.reset();
    // Start-up notes share panel 2 until the first message takes it; what was rejected also goes
    // to standard error, once each.
    QStringList notes;
    if (!report.settingsFileRefused.isEmpty()) {
        // Not a value the user mistyped: the whole file is not one, and a menu start has no
        // standard error to read.
        notes << report.settingsFileRefused;
    }
    if (!report.publishing && !report.publishingOff.isEmpty()) {
        notes << QStringLiteral("D-Bus publishing off: ") + report.publishingOff;
    }
    notes << report.feedNotes;
    m_statusBar->setWebAddress(report.webUrl);
    for (const QString& note : report.webNotes) {
        qInfo("web: %s", qUtf8Printable(note));
    }
    for (const QString& problem : report.settingsProblems) {
        qWarning("%s", qUtf8Printable(problem));
    }
    for (const QString& problem : report.feedProblems) {
        qWarning("feed: %s", qUtf8Printable(problem));
    }
    for (const QString& problem : report.archiveProblems) {
        qWarning("archive: %s", qUtf8Printable(problem));
    }
    // What the last run left in the store's spool: stored now, or counted as missed.
    notes << report.spoolNotes << report.spoolProblems;
    for (const QString& problem : report.spoolProblems) {
        qWarning("%s", qUtf8Printable(problem));
    }
    if (!report.archiveOn && !report.archiveError.isEmpty()) {
        // The window's layout stays as the design has it: the archive is told in the notes.
        notes << QStringLiteral("archive off: ") + report.archiveError;
    }
    if (!notes.isEmpty()) {
        m_statusBar->setPanelText(2, notes.join(QStringLiteral("; ")));
    }
    switch (report.store) {
    case station::StartUpReport::Store::Opened:
        break;
    case station::StartUpReport::Store::Failed:
        setWindowTitle(versionCaption(AppKey) + QStringLiteral(" (no store)"));
        narrowWindow();
        showMessageBox(this, report.storeError + QStringLiteral("\n\nMessages are not stored in this session."));
        break;
    case station::StartUpReport::Store::Off:
    case station::StartUpReport::Store::NoBackEnd:
        narrowWindow();
        break;
    }

    MainForm& f = *m_form;
    const station::Settings& settings = m_station->settings();
    if (settings.cardNumber >= 1 && settings.cardNumber < 8) {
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

void main::settingsRead(const station::Settings& /*settings*/) {
    // Saved position in twips; a value beyond 16 bits is not taken and that side goes to 0.
    m_x = station::readInt16Setting(AppKey, QStringLiteral("X"), twipsFromPixels(x())).value_or(0);
    m_y = station::readInt16Setting(AppKey, QStringLiteral("Y"), twipsFromPixels(y())).value_or(0);
    move(pixelsFromTwips(m_x), pixelsFromTwips(m_y));
    setWindowTitle(versionCaption(AppKey));
}

acars::DecodeView& main::decodePanes() {
    return *m_form;
}

acars::StatusBarView& main::statusPanels() {
    return *m_statusBar;
}

store::OpenProgress& main::storeProgress() {
    if (!m_progress) {
        // Info is centred on this window, which the store opens before it is shown: give the
        // window its design size first.
        layout()->activate();
        m_progress = std::make_unique<store::ProgressWindow>(this);
    }
    return *m_progress;
}

void main::onSpellStarted(station::Output output, const QString& where, const QString& reason, bool atOpen) {
    // Outputs that cannot be opened are told where they are opened (start-up, the log's check
    // box); here the ones that start failing while the station runs.
    if (atOpen) {
        return;
    }
    switch (output) {
    case station::Output::Store:
        showMessageBox(this, QStringLiteral("Messages are not being stored: ") + reason);
        break;
    case station::Output::Log:
        showMessageBox(this, QStringLiteral("Messages are not being logged to %1: %2").arg(where, reason));
        break;
    case station::Output::Archive:
        showMessageBox(this, QStringLiteral("Messages are not being archived to %1: %2").arg(where, reason));
        break;
    case station::Output::Notification:
        // A desktop without a notification server: nothing to show it in either.
        break;
    case station::Output::Feed:
    case station::Output::Mqtt:
    case station::Output::DBus:
    case station::Output::Webhook:
    case station::Output::Web:
    case station::Output::AlertMqtt:
        showMessageBox(this, QStringLiteral("Messages are not being published (%1, %2): %3")
                                 .arg(station::outputName(output), where, reason));
        break;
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
    m_station->publisher().stop();
    if (m_config != nullptr) {
        m_config->close();
    }
    if (Plane* plane = m_planes->existingHistoryWindow()) {
        plane->close();
    }
    station::Registry::WriteSetting(AppKey, QStringLiteral("X"), twipsFromPixels(x()));
    station::Registry::WriteSetting(AppKey, QStringLiteral("Y"), twipsFromPixels(y()));
    station::Registry::WriteSetting(AppKey, QStringLiteral("Database"), m_station->settings().database);
    m_session->abortSequence();
    if (SessionActive()) {
        m_session->ConnectCard(false);
    }
    m_station->shutDown();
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
    const bool wasConnected = CardConnected();
    m_session->ConnectCard(!wasConnected);
    if (wasConnected) {
        m_station->cardSessionEnded();
    }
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
    const station::Settings& settings = m_station->settings();
    dialog.setHostNam(settings.hostName);
    dialog.setHostSvc(QString::number(settings.hostPort));
    dialog.setCardTyp(settings.cardType);
    dialog.setCardNum(settings.cardNumber);
    dialog.setIFInput(settings.ifInput);
    dialog.setIFTFreq(settings.ifFreqs);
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
    station::Settings& settings = m_station->settings();
    settings.hostName = dialog.HostNam();
    // An emptied port field keeps the port there was.
    if (const std::optional<qint64> port = canonicalNumber(dialog.HostSvc());
        port && *port >= 1 && *port <= 65535) {
        settings.hostPort = static_cast<std::int32_t>(*port);
    }
    settings.cardType = dialog.CardTyp();
    settings.cardNumber = dialog.CardNum();
    settings.ifInput = dialog.IFInput();
    settings.ifFreqs = dialog.IFTFreq();
    if (!settings.writeCardSettings(AppKey)) {
        // The settings apply all the same; the user learns that the next start will not have them.
        const QString why = station::Registry::openProblem(AppKey);
        showMessageBox(this, QStringLiteral("The card settings could not be saved to %1%2.\n\nThey apply until the "
                                            "program ends.")
                                 .arg(station::Registry::fileName(AppKey),
                                      why.isEmpty() ? QString() : QStringLiteral(": it ") + why));
    }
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
    if (!m_station->advanceLogMode(&error)) {
        showMessageBox(this, QStringLiteral("The log file %1 cannot be opened: %2\n\nLogging stays off.")
                                 .arg(log().fileName(), error));
        m_statusBar->setPanelText(2, QStringLiteral("Log file not opened"));
    }
    showLogMode();
}

void main::showLogMode() {
    QCheckBox* box = m_form->LogData;
    const station::MessageLog& messageLog = log();
    switch (messageLog.mode()) {
    case station::LogMode::NoLog:
        box->setText(messageLog.wasSwitchedOff() ? QStringLiteral("No data &log")
                                             : QStringLiteral("&No data log"));
        box->setCheckState(Qt::Unchecked);
        break;
    case station::LogMode::LogAll:
        box->setText(QStringLiteral("&Log all data"));
        box->setCheckState(Qt::Checked);
        break;
    case station::LogMode::LogSome:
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
    acars::WindowState& state = m_station->state();
    toggleFilter(state.labelFilter, m_form->vLbl, state.CurrentLabel);
}

void main::vREG_DblClick() {
    toggleFilter(m_station->state().aircraftFilter, m_form->vREG, station::toCardText(m_form->vREG->text()));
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
        if (field == acars::MessageField::vLbl) {
            m_form->setLabelText(station::fromCardText(caption));
        } else {
            label->setText(station::fromCardText(caption));
        }
    }
}

void main::setVisible(acars::MessageField field, bool visible) {
    if (QLabel* label = m_form->field(field)) {
        label->setVisible(visible);
    }
}

void main::setText(acars::MessageText box, std::string_view text) {
    const QString value = station::fromCardText(text);
    const bool item = box == acars::MessageText::LiveItem;
    m_pendingLive[item ? 0 : 1] = value;
    if (!m_liveUpdateQueued) {
        m_liveUpdateQueued = true;
        QMetaObject::invokeMethod(this, &main::showPendingLive, Qt::QueuedConnection);
    }
}

void main::showPendingLive() {
    m_liveUpdateQueued = false;
    m_form->LiveItem->setPlainText(m_pendingLive[0]);
    m_form->LiveData->setPlainText(m_pendingLive[1]);
}

std::string main::caption() const {
    return station::toCardText(windowTitle());
}

void main::setCaption(const std::string& caption) {
    setWindowTitle(station::fromCardText(caption));
}

void main::OnCardDataText(const QString& Channel, bool Error, const QByteArray& /*Raw*/,
                          const QString& /*Code*/, QByteArray& Text) {
    // The station takes the text over; the control's text then becomes the output text, as the
    // control's handlers have it.
    const acars::MessageRecord record = m_station->OnCardDataText(Channel, Error, std::move(Text));
    Text = QByteArray();
    if (record.accepted()) {
        const acars::HeadedText& live = record.liveText;
        Text.reserve(qsizetype(live.size()));
        Text.append(live.head.data(), qsizetype(live.head.size()));
        Text.append(live.content.data(), qsizetype(live.content.size()));
    }
}

void main::OnCardIndicator(const cardctl::IndicatorInfo& Data) {
    const std::string status = station::toCardText(Data.Status);
    acars::OnCardIndicator(*m_statusBar, status);
    m_station->cardIndicator(Data.Level);
}

void main::OnCardGetMode(const QString& /*Modulation*/, const QString& Code, double /*Speed*/,
                         double /*Shift*/, bool /*Polarity*/, const QString& /*Alphabet*/) {
    const std::string code = station::toCardText(Code);
    acars::OnCardGetMode(*m_statusBar, code);
}

} // namespace app
