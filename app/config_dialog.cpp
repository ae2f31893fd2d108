#include "app/config_dialog.h"

#include "app/card_control.h"
#include "app/form_style.h"
#include "app/message_box.h"
#include "app/twips.h"
#include "cardctl/quorin.h"

#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

namespace app {

namespace {

constexpr std::int32_t kMaxTranslationHz = 21500000;

template <typename T> T* named(T* widget, const QString& name, const char* toolTip = nullptr) {
    widget->setObjectName(name);
    if (toolTip != nullptr) {
        widget->setToolTip(QString::fromLatin1(toolTip));
    }
    return widget;
}

// Checks or clears an option without the other options of its frame getting in the way.
void setOptionChecked(QRadioButton* option, bool checked) {
    option->setAutoExclusive(checked);
    option->setChecked(checked);
    option->setAutoExclusive(true);
}

// An option's click handler runs when the program selects the option and when the user clicks it,
// even when it was selected already.
template <typename Handler> void onOptionClick(QRadioButton* option, Handler handler) {
    QObject::connect(option, &QRadioButton::toggled, option, [handler](bool on) {
        if (on) {
            handler();
        }
    });
    QObject::connect(option, &QRadioButton::clicked, option, handler);
}

} // namespace

std::optional<qint64> canonicalNumber(const QString& text) {
    static const QRegularExpression canonical(QStringLiteral("^(0|-?[1-9][0-9]{0,17})$"));
    if (!canonical.match(text).hasMatch()) {
        return std::nullopt;
    }
    return text.toLongLong();
}

Config::Config(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Config"));
    setWindowTitle(QStringLiteral("Card Configuration"));
    setFont(captionFont());
    setFixedSize(360, 292);

    auto* host = named(new QGroupBox(QStringLiteral("&Host"), this), QStringLiteral("Frame_0"));
    host->setGeometry(8, 8, 344, 52);
    named(new QLabel(QStringLiteral("Name/Address"), host), QStringLiteral("Lbl_0"))
        ->setGeometry(8, 22, 80, 20);
    m_vHostNam = named(new QLineEdit(QStringLiteral("127.0.0.1"), host), QStringLiteral("vHostNam"),
                       "Host name or IP address");
    m_vHostNam->setGeometry(92, 20, 150, 22);
    m_vHostSvc = named(new QLineEdit(QStringLiteral("33234"), host), QStringLiteral("vHostSvc"), "Host port");
    m_vHostSvc->setGeometry(250, 20, 84, 22);

    auto* type = named(new QGroupBox(QStringLiteral("&Card type"), this), QStringLiteral("Frame_1"));
    type->setGeometry(8, 64, 200, 44);
    m_vCardTyp = named(new QRadioButton(QStringLiteral("PCI card &1"), type), QStringLiteral("vCardTyp_0"),
                       "PCI card 1 (Tested)");
    m_vCardTyp->setGeometry(8, 18, 180, 20);

    auto* cards = named(new QGroupBox(QStringLiteral("Cards"), this), QStringLiteral("Frame_2"));
    cards->setGeometry(8, 112, 200, 110);
    for (int i = 0; i < 8; ++i) {
        auto* option = new QRadioButton(QStringLiteral("Card N\u00B0%1").arg(i + 1), cards);
        option->setObjectName(QStringLiteral("vCardNum_%1").arg(i));
        option->setToolTip(QStringLiteral("Select Card %1").arg(i + 1));
        option->setGeometry(8 + (i / 4) * 96, 18 + (i % 4) * 22, 90, 20);
        m_vCardNum[static_cast<std::size_t>(i)] = option;
        onOptionClick(option, [this, i] { vCardNum_Click(i); });
    }

    auto* parameters = named(new QGroupBox(QStringLiteral("&Parameters"), this), QStringLiteral("Frame_3"));
    parameters->setGeometry(216, 64, 136, 158);
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(QStringLiteral("IF&%1").arg(i + 1), parameters);
        option->setObjectName(QStringLiteral("vIFInp_%1").arg(i));
        option->setToolTip(QStringLiteral("Select IF input %1").arg(i + 1));
        option->setGeometry(8 + (i % 2) * 62, 18 + (i / 2) * 22, 58, 20);
        m_vIFInp[static_cast<std::size_t>(i)] = option;
        onOptionClick(option, [this, i] { vIFInp_Click(i); });
    }
    named(new QLabel(QStringLiteral("&Freq. translation"), parameters), QStringLiteral("Lbl_1"))
        ->setGeometry(8, 70, 120, 20);
    m_vIFFrq = named(new QLineEdit(parameters), QStringLiteral("vIFFrq"), "IF Translation in HZ");
    m_vIFFrq->setGeometry(8, 92, 120, 22);
    parameters->findChild<QLabel*>(QStringLiteral("Lbl_1"))->setBuddy(m_vIFFrq);

    m_notify = named(new QLabel(this), QStringLiteral("Notify"));
    m_notify->setGeometry(8, 226, 300, 20);
    m_quorin = createCardControl(this);
    m_quorin->setGeometry(316, 226, 36, 20);

    m_ok = named(new QPushButton(QStringLiteral("&OK"), this), QStringLiteral("OK"),
                 "Save select configuration");
    m_ok->setGeometry(8, 254, 104, 28);
    m_search =
        named(new QPushButton(QStringLiteral("&Search"), this), QStringLiteral("Search"), "Search for cards");
    m_search->setGeometry(128, 254, 104, 28);
    m_cancel = named(new QPushButton(QStringLiteral("&Cancel"), this), QStringLiteral("Cancel"),
                     "Exit without changing configuration");
    m_cancel->setGeometry(248, 254, 104, 28);
    m_ok->setAutoDefault(false);
    m_search->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    onOptionClick(m_vCardTyp, [this] { vCardTyp_Click(0); });
    connect(m_vHostSvc, &QLineEdit::textChanged, this, &Config::vHostSvc_Change);
    connect(m_vIFFrq, &QLineEdit::textChanged, this, &Config::vIFFrq_Change);
    connect(m_ok, &QPushButton::clicked, this, &Config::OK_Click);
    connect(m_cancel, &QPushButton::clicked, this, &Config::Cancel_Click);
    connect(m_search, &QPushButton::clicked, this, &Config::Search_Click);
    connect(m_quorin, &cardctl::Quorin::OnCardStatus, this, &Config::OnCardStatus);
    connect(m_quorin, &cardctl::Quorin::OnCardError, this, &Config::OnCardError);
    connect(m_quorin, &cardctl::Quorin::OnCardDisconnected, this, &Config::OnCardDisconnected);
}

void Config::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Form_Activate();
}

void Config::Form_Activate() {
    if (const QWidget* owner = parentWidget()) {
        const QPoint at = owner->frameGeometry().topLeft();
        move(at.x() + pixelsFromTwips(200), at.y() + pixelsFromTwips(750));
    }
    ClearCardOptions();
    ShowValues();
    m_ok->setEnabled(false);
}

void Config::ClearCardOptions() {
    for (QRadioButton* option : m_vCardNum) {
        setOptionChecked(option, false);
        option->setEnabled(false);
    }
}

void Config::selectCardOption(int index) {
    if (index < 0 || index >= static_cast<int>(m_vCardNum.size())) {
        return; // only cards 1 to 8 have an option
    }
    QRadioButton* option = m_vCardNum[static_cast<std::size_t>(index)];
    option->setEnabled(true);
    setOptionChecked(option, true);
}

void Config::ShowValues() {
    if (m_hostNam.isEmpty()) {
        m_hostNam = QStringLiteral("127.0.0.1");
    }
    m_vHostNam->setText(m_hostNam);
    if (m_hostSvc.isEmpty()) {
        m_hostSvc = QStringLiteral("33234");
    }
    m_vHostSvc->setText(m_hostSvc);
    // Only card type 0 exists; a stored type without an option selects it as well.
    setOptionChecked(m_vCardTyp, true);
    if (m_cardNum >= 1) {
        selectCardOption(m_cardNum - 1);
    }
    if (m_ifInput >= 1 && m_ifInput <= 4) {
        setOptionChecked(m_vIFInp[static_cast<std::size_t>(m_ifInput - 1)], true);
    }
    if (m_ifTFreq >= 0 && m_ifTFreq <= kMaxTranslationHz) {
        m_vIFFrq->setText(QString::number(m_ifTFreq));
    }
}

void Config::vCardTyp_Click(int Index) {
    m_chosenCardType = static_cast<std::int16_t>(Index);
    m_ok->setEnabled(true);
}

void Config::vCardNum_Click(int Index) {
    m_chosenCardNumber = static_cast<std::int16_t>(Index + 1);
    m_ok->setEnabled(true);
}

void Config::vIFInp_Click(int Index) {
    m_chosenInput = static_cast<std::int16_t>(Index + 1);
}

void Config::vHostSvc_Change() {
    const QString text = m_vHostSvc->text();
    if (text.isEmpty()) {
        return;
    }
    const std::optional<qint64> port = canonicalNumber(text);
    if (!port || *port < 1 || *port > 65535) {
        // Back to the last accepted port; a property that is no valid port itself empties the field.
        const std::optional<qint64> previous = canonicalNumber(m_hostSvc);
        m_vHostSvc->setText(previous && *previous >= 1 && *previous <= 65535 ? m_hostSvc : QString());
        return;
    }
    m_ok->setEnabled(true);
}

void Config::vIFFrq_Change() {
    const QString text = m_vIFFrq->text();
    if (text.isEmpty()) {
        return;
    }
    const std::optional<qint64> hz = canonicalNumber(text);
    if (!hz || *hz < 0 || *hz > kMaxTranslationHz) {
        m_vIFFrq->setText(m_ifTFreq >= 0 && m_ifTFreq <= kMaxTranslationHz ? QString::number(m_ifTFreq)
                                                                           : QString());
    }
}

void Config::OK_Click() {
    m_hostNam = m_vHostNam->text();
    m_hostSvc = m_vHostSvc->text();
    m_cardTyp = m_chosenCardType;
    m_cardNum = m_chosenCardNumber;
    m_ifInput = m_chosenInput;
    // The field holds a canonical whole number or nothing.
    m_ifTFreq = static_cast<std::int32_t>(canonicalNumber(m_vIFFrq->text()).value_or(0));
    accept();
}

void Config::Cancel_Click() {
    m_cardNum = -1;
    reject();
}

void Config::Search_Click() {
    m_notify->setText(QStringLiteral("Searching for cards, can take up to 1mn !"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ClearCardOptions();
    m_ok->setEnabled(false);
    m_cancel->setEnabled(false);
    m_search->setEnabled(false);

    const qint32 port = static_cast<qint32>(canonicalNumber(m_vHostSvc->text()).value_or(0));
    const qint16 code = m_quorin->CardSearch(m_vHostNam->text(), port);
    if (code != 0) {
        const QString text = m_quorin->CardConnectError(code);
        m_notify->setText(text);
        showMessageBox(this, QStringLiteral("%1 - %2").arg(code).arg(text));
    }
    if (!m_notify->text().contains(QStringLiteral("Search"))) {
        // Leave an error readable for a second; the window stays live meanwhile.
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    m_notify->clear();
    m_cancel->setEnabled(true);
    m_search->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void Config::OnCardStatus(qint16 Number, const cardctl::CardStatus& Status) {
    if (Status.Ready) {
        selectCardOption(Number - 1);
    }
}

void Config::OnCardError(cardctl::ErrTyp /*Error*/, const QString& Desc) {
    m_notify->setText(QStringLiteral("Error: ") + Desc);
}

void Config::OnCardDisconnected(bool /*Remote*/, const QString& /*Cause*/) {
    m_notify->clear();
}

} // namespace app
