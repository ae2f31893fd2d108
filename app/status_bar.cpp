#include "app/status_bar.h"

#include "station/card_text.h"
#include "app/form_style.h"

#include <QLabel>
#include <QMouseEvent>

namespace app {

namespace {
// The button numbers of the window platform: 1 left, 2 right, 4 middle.
int buttonNumber(const QEvent* event) {
    const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
    return button == Qt::LeftButton ? 1 : button == Qt::RightButton ? 2 : 4;
}
} // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    const QString doubleClick =
        QStringLiteral("A double click to shrink/expand (Left button)  or lock (Right button) window");
    setToolTip(doubleClick);
    setSizeGripEnabled(false);
    setFont(captionFont());
    struct Design {
        const char* text;
        const char* toolTip;
        int minimumWidth;
        int stretch;
    };
    const Design design[kPanels] = {{"Mode", "Mode", 70, 0},
                                    {"", "", 200, 1},
                                    {"Count", "Message count", 70, 0},
                                    {"State", "Decoding state", 110, 0}};
    for (int i = 0; i < kPanels; ++i) {
        auto* label = new QLabel(QString::fromLatin1(design[i].text), this);
        label->setObjectName(QStringLiteral("StatusBar_%1").arg(i + 1));
        label->setToolTip(QString::fromLatin1(design[i].toolTip));
        label->setMinimumWidth(design[i].minimumWidth);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->installEventFilter(this);
        addPermanentWidget(label, design[i].stretch);
        m_panels[static_cast<std::size_t>(i)] = label;
    }
    // Panel 2 shows the time of the last message with nothing saying which clock it is: say so.
    // Its own tip hides the bar's, and the double click acts on this panel, so both are told.
    m_panels[1]->setToolTip(QStringLiteral("Day/month and time of the last message, in UTC\n") + doubleClick);
    for (int i = 0; i < kPanels; ++i) {
        m_baseTips[static_cast<std::size_t>(i)] = m_panels[static_cast<std::size_t>(i)]->toolTip();
    }
    m_baseTips[kPanels] = toolTip();
}

void StatusBar::setWebAddress(const QString& url) {
    const QString line = url.isEmpty() ? QString() : QStringLiteral("\nWeb pages and API: ") + url;
    for (int i = 0; i < kPanels; ++i) {
        m_panels[static_cast<std::size_t>(i)]->setToolTip(m_baseTips[static_cast<std::size_t>(i)] + line);
    }
    setToolTip(m_baseTips[kPanels] + line);
}

QLabel* StatusBar::panel(int number) const {
    if (number < 1 || number > kPanels) {
        return nullptr;
    }
    return m_panels[static_cast<std::size_t>(number - 1)];
}

QString StatusBar::panelText(int number) const {
    const QLabel* label = panel(number);
    return label != nullptr ? label->text() : QString();
}

void StatusBar::setPanelText(int number, const QString& text) {
    if (QLabel* label = panel(number)) {
        label->setText(text);
    }
}

void StatusBar::setPanelText(int number, std::string_view text) {
    setPanelText(number, station::fromCardText(text));
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
    int number = 0;
    for (int i = 0; i < kPanels; ++i) {
        if (watched == m_panels[static_cast<std::size_t>(i)]) {
            number = i + 1;
        }
    }
    if (number == 0) {
        return QStatusBar::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        emit mouseDown(buttonNumber(event));
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QLabel*>(watched)->rect().contains(
                static_cast<QMouseEvent*>(event)->position().toPoint())) {
            emit panelClick(number);
        }
        break;
    case QEvent::MouseButtonDblClick:
        // The second press of a double click arrives as this event alone.
        emit mouseDown(buttonNumber(event));
        emit panelDblClick(number);
        break;
    default:
        break;
    }
    return QStatusBar::eventFilter(watched, event);
}

} // namespace app
