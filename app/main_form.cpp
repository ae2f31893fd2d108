#include "app/main_form.h"

#include "station/card_text.h"
#include "app/form_style.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace app {

using acars::DecodePane;
using acars::MessageField;
using acars::PaneArray;

namespace {

// Design geometry, pixels.
constexpr int kFormWidth = 642;
constexpr int kFormHeight = 342;
constexpr int kBaseLeft = 4;
constexpr int kBaseTop = 4;
constexpr int kBaseWidth = 520;
constexpr int kBaseHeight = 300;
constexpr int kHeaderLine = 42; // sBAS inside fBAS
constexpr int kRowHeight = 16;
constexpr int kTitleX = 4;
constexpr int kCaptionX = 70;
constexpr int kValueX = 144;
constexpr int kButtonTop = 310;
constexpr int kButtonHeight = 28;

const char* const kLabelFilterTip = "A double click will set a filter for that Label";

template <typename T> T* named(T* widget, const QString& name, const QString& toolTip = QString()) {
    widget->setObjectName(name);
    if (!toolTip.isEmpty()) {
        widget->setToolTip(toolTip);
    }
    return widget;
}

QPushButton* makeButton(QWidget* form, const char* name, const char* caption, const char* toolTip, int x,
                        int width) {
    auto* button = named(new QPushButton(QString::fromLatin1(caption), form), QString::fromLatin1(name),
                         QString::fromLatin1(toolTip));
    button->setGeometry(x, kButtonTop, width, kButtonHeight);
    button->setFont(captionFont());
    return button;
}

QLabel* makeHeaderLabel(QWidget* parent, const char* name, const QString& text, const char* toolTip,
                        QRect geometry, bool value) {
    auto* label = named(new QLabel(text, parent), QString::fromLatin1(name), QString::fromLatin1(toolTip));
    label->setGeometry(geometry);
    label->setFont(captionFont());
    if (value) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
    }
    return label;
}

QPlainTextEdit* makeTextPane(QWidget* form, const char* name) {
    auto* pane = named(new QPlainTextEdit(form), QString::fromLatin1(name));
    pane->setReadOnly(true);
    pane->setFont(terminalFont());
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->hide();
    return pane;
}

} // namespace

QString elementName(std::string_view array, int index) {
    return station::fromCardText(array) + QLatin1Char('_') + QString::number(index);
}

QString elementName(PaneArray array, int index) {
    return elementName(acars::controlName(array), index);
}

MainForm::MainForm(QWidget* formWidget) : form(formWidget) {
    form->setFixedSize(kFormWidth, kFormHeight);
    form->setFont(captionFont());

    fBAS = named(new QFrame(form), QStringLiteral("fBAS"));
    fBAS->setGeometry(kBaseLeft, kBaseTop, kBaseWidth, kBaseHeight);
    fBAS->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setBackground(fBAS, buttonFace());

    lMde = makeHeaderLabel(fBAS, "lMde", QStringLiteral("Mode"), "ACARS mode", {4, 4, 40, 16}, false);
    vMde = makeHeaderLabel(fBAS, "vMde", QString(), "", {4, 20, 40, 18}, true);
    lReg = makeHeaderLabel(fBAS, "lReg", QStringLiteral("Aircraft"), "ACARS Aircraft ID", {50, 4, 70, 16},
                           false);
    vREG = makeHeaderLabel(fBAS, "vREG", QString(), "A double click will set a filter for that Aircraft",
                           {50, 20, 70, 18}, true);
    lFId =
        makeHeaderLabel(fBAS, "lFId", QStringLiteral("Flight"), "ACARS Flight ID", {126, 4, 64, 16}, false);
    vFId = makeHeaderLabel(fBAS, "vFId", QString(), "", {126, 20, 64, 18}, true);
    lMsn = makeHeaderLabel(fBAS, "lMsn", QStringLiteral("N\u00B0"), "ACARS Message Serial Number",
                           {196, 4, 44, 16}, false);
    vMsn = makeHeaderLabel(fBAS, "vMsn", QString(), "", {196, 20, 44, 18}, true);
    lLbl = makeHeaderLabel(fBAS, "lLbl", QStringLiteral("Label"), "ACARS message label description",
                           {246, 4, 268, 16}, false);
    vLbl = makeHeaderLabel(fBAS, "vLbl", QString(), kLabelFilterTip, {246, 20, 268, 18}, true);
    sBAS = named(new QFrame(fBAS), QStringLiteral("sBAS"));
    sBAS->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    sBAS->setGeometry(0, kHeaderLine, kBaseWidth, 2);

    // Label-specific panels: title element 0 at the left, then one row per caption and value.
    fPXX = makePanel("fPXX", 5);
    makeArrayLabel(fPXX, "lVer", 0, QStringLiteral("VER"), false)->move(kTitleX, 3);
    addArrayRow(fPXX, "lVer", 1, "Plane", "vVER", 1, kCaptionX, 0);
    addArrayRow(fPXX, "lVer", 2, "Flight", "vSCH", 0, kCaptionX, 1);
    makeArrayLabel(fPXX, "lSCH", 0, QStringLiteral("SCH"), false)->move(kTitleX, 3 + 2 * kRowHeight);
    addArrayRow(fPXX, "lSCH", 1, "Departure", "vSCH", 1, kCaptionX, 2);
    addArrayRow(fPXX, "lSCH", 2, "From", "vSCH", 2, kCaptionX, 3);
    addArrayRow(fPXX, "lSCH", 3, "To", "vSCH", 3, kCaptionX, 4);

    struct PanelRows {
        QFrame** panel;
        const char* name;
        const char* captions;
        const char* values;
        std::initializer_list<const char*> texts; // element 0 (the title) first
    };
    const PanelRows panels[] = {
        {&fETA, "fETA", "lETA", "vETA", {"ETA", "Arrival", "Runway"}},
        {&fREL, "fREL", "lREL", "vREL", {"REL", "Release", "From", "To"}},
        {&fMTR, "fMTR", "lMTR", "vMTR", {"MTR", "At", "Airp1", "Airp2"}},
        {&fWXR, "fWXR", "lWXR", "vWXR", {"WXR", "Mode", "Airp1", "Airp2", "Airp3"}},
        {&fPB9, "fPB9", "lATIS", "vATIS", {"ATIS", "Req."}},
        {&fPQS, "fPQS", "lSQT", "vSQT", {"SQUITTER", "Code", "From", "Lat.", "Lon.", "Freq."}},
    };
    for (const PanelRows& p : panels) {
        const int rows = static_cast<int>(p.texts.size()) - 1;
        *p.panel = makePanel(p.name, rows);
        int index = 0;
        for (const char* text : p.texts) {
            if (index == 0) {
                makeArrayLabel(*p.panel, p.captions, 0, QString::fromLatin1(text), false)->move(kTitleX, 3);
            } else {
                addArrayRow(*p.panel, p.captions, index, text, p.values, index, kCaptionX, index - 1);
            }
            ++index;
        }
    }
    fINF = makeTextPane(form, "fINF");
    fMSG = makeTextPane(form, "fMSG");

    Planes = named(new QListWidget(form), QStringLiteral("Planes"),
                   QStringLiteral("Click to get all message for that plane, DEL to delete records"));
    Planes->setGeometry(528, kBaseTop, 110, kBaseHeight);
    Planes->setFont(captionFont());

    Connect = makeButton(form, "Connect", "&Connect", "Connect to the decoder card", 4, 88);
    LogData = named(new QCheckBox(QStringLiteral("&No data log"), form), QStringLiteral("LogData"),
                    QStringLiteral("Log all data with, or without, link test and uplink acknowledge"));
    LogData->setTristate(true);
    LogData->setGeometry(98, kButtonTop, 130, kButtonHeight);
    Config = makeButton(form, "Config", "Confi&g.", "Configure connexion parameters", 430, 100);
    Cancel = makeButton(form, "Cancel", "&Quit", "Quit the application", 538, 100);

    // The two texts that D-Bus clients read; kept as controls so the window holds what it serves.
    LiveItem = named(new QPlainTextEdit(form), QStringLiteral("LiveItem"));
    LiveData = named(new QPlainTextEdit(form), QStringLiteral("LiveData"));
    LiveItem->hide();
    LiveData->hide();
}

QFrame* MainForm::makePanel(const char* name, int rows) {
    auto* panel = named(new QFrame(form), QString::fromLatin1(name));
    panel->setGeometry(kBaseLeft, kBaseTop, kBaseWidth, rows * kRowHeight + 6);
    panel->hide();
    return panel;
}

QLabel* MainForm::makeArrayLabel(QFrame* panel, const char* array, int index, const QString& text,
                                 bool value) {
    auto* label = new QLabel(text, panel);
    label->setObjectName(elementName(array, index));
    label->setTextFormat(Qt::PlainText);
    if (value) {
        label->setFont(valueFont());
        label->resize(kBaseWidth - kValueX - 4, kRowHeight);
    } else {
        label->setFont(captionFont());
        label->resize(kValueX - kCaptionX - 4, kRowHeight);
    }
    m_elements.insert(label->objectName(), label);
    return label;
}

void MainForm::addArrayRow(QFrame* panel, const char* captionArray, int index, const char* caption,
                           const char* valueArray, int valueIndex, int x, int row) {
    const int y = 3 + row * kRowHeight;
    makeArrayLabel(panel, captionArray, index, QString::fromLatin1(caption), false)->move(x, y);
    makeArrayLabel(panel, valueArray, valueIndex, QString(), true)->move(kValueX, y);
}

void MainForm::placeCardControl(QWidget* quorin) {
    quorin->setParent(form);
    quorin->setGeometry(232, kButtonTop, 84, kButtonHeight);
    quorin->show();
}

int MainForm::Y1() const {
    return sBAS->y();
}

void MainForm::layoutPanels() {
    const QColor background = fBAS->palette().color(fBAS->backgroundRole());
    auto place = [&](QWidget* panel, int top, int height) {
        panel->hide();
        panel->setGeometry(fBAS->x(), top, fBAS->width(), height);
        setBackground(panel, background);
    };
    const int y1 = Y1();
    place(fPXX, fBAS->y() + y1 + 3, fPXX->height());
    const int belowPxx = fPXX->y() + fPXX->height();
    for (QWidget* panel : {static_cast<QWidget*>(fETA), static_cast<QWidget*>(fREL),
                           static_cast<QWidget*>(fMTR), static_cast<QWidget*>(fWXR)}) {
        place(panel, belowPxx, panel->height());
    }
    place(fINF, belowPxx, (fBAS->y() + fBAS->height()) - belowPxx);
    place(fPB9, fBAS->y() + y1 + 3, fPB9->height());
    place(fPQS, fBAS->y() + y1 + 3, fPQS->height());
    place(fMSG, fBAS->y() + y1, fBAS->height() - y1);
}

void MainForm::setLabelText(const QString& text) {
    vLbl->setText(text);
    // A framed label keeps half an "x" free on either side of its text.
    const QFontMetrics metrics = vLbl->fontMetrics();
    const int room =
        vLbl->contentsRect().width() - 2 * vLbl->margin() - metrics.horizontalAdvance(QLatin1Char('x'));
    const QString tip = QString::fromLatin1(kLabelFilterTip);
    vLbl->setToolTip(metrics.horizontalAdvance(text) > room ? text + QLatin1Char('\n') + tip : tip);
}

QWidget* MainForm::pane(DecodePane which) const {
    switch (which) {
    case DecodePane::fPB9:
        return fPB9;
    case DecodePane::fPQS:
        return fPQS;
    case DecodePane::fPXX:
        return fPXX;
    case DecodePane::fETA:
        return fETA;
    case DecodePane::fREL:
        return fREL;
    case DecodePane::fMTR:
        return fMTR;
    case DecodePane::fWXR:
        return fWXR;
    case DecodePane::fINF:
        return fINF;
    case DecodePane::fMSG:
        return fMSG;
    }
    return nullptr;
}

QLabel* MainForm::element(PaneArray array, int index) const {
    return m_elements.value(elementName(array, index));
}

QLabel* MainForm::field(MessageField which) const {
    switch (which) {
    case MessageField::vMde:
        return vMde;
    case MessageField::vREG:
        return vREG;
    case MessageField::vFId:
        return vFId;
    case MessageField::lFId:
        return lFId;
    case MessageField::vMsn:
        return vMsn;
    case MessageField::lMsn:
        return lMsn;
    case MessageField::vLbl:
        return vLbl;
    }
    return nullptr;
}

void MainForm::setPaneVisible(DecodePane which, bool visible) {
    if (QWidget* p = pane(which)) {
        p->setVisible(visible);
        if (visible) {
            p->raise();
        }
    }
}

void MainForm::setElementCaption(PaneArray array, int index, std::string_view caption) {
    if (QLabel* label = element(array, index)) {
        label->setText(station::fromCardText(caption));
    }
}

void MainForm::setElementVisible(PaneArray array, int index, bool visible) {
    if (QLabel* label = element(array, index)) {
        label->setVisible(visible);
    }
}

void MainForm::setPaneText(acars::PaneText box, std::string_view text) {
    QPlainTextEdit* pane = box == acars::PaneText::fINF ? fINF : fMSG;
    pane->setPlainText(displayText(text));
}

} // namespace app
