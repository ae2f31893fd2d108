#pragma once
// The main window's status bar `StatusBar`: four text panels, numbered from 1 ("StatusBar_1" ..
// "StatusBar_4"): 1 the card's mode, 2 (the widest) the configuration steps and the time of the
// last message, 3 the message count, 4 the decoding state. It reports which mouse button went
// down on it, and clicks and double clicks per panel.

#include "acars/message_outputs.h"

#include <QStatusBar>
#include <array>

class QLabel;

namespace app {

class StatusBar final : public QStatusBar, public acars::StatusBarView {
    Q_OBJECT

public:
    static constexpr int kPanels = 4;

    explicit StatusBar(QWidget* parent = nullptr);

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // acars::StatusBarView: the card's 8-bit text.
    void setPanelText(int panel, std::string_view text) override;

    QLabel* panel(int panel) const;

    // Adds the address of the station's web pages and API to the bar's tooltips (the bar and
    // its panels); "" takes it away. The bar's layout stays as it is.
    void setWebAddress(const QString& url);

signals:
    // 1 left, 2 right (other buttons 4); raised before the click or double click it belongs to.
    void mouseDown(int button);
    void panelClick(int panel);
    void panelDblClick(int panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QLabel*, kPanels> m_panels{};
    std::array<QString, kPanels + 1> m_baseTips; // the panels', then the bar's own
};

} // namespace app
