#pragma once
// The controls of the main window `main`, each a child widget whose object name is the control's
// name ("Connect", "vREG", "fPXX"; element N of a label array is "<array>_<N>", e.g. "vSQT_1").
// MainForm builds them at their design places and sizes (pixels) and serves the decode panes to
// the label content decoders. It holds no behaviour: the main window wires the handlers.
//
// Fonts: the text panes fINF and fMSG and the value fields of the decode panes are fixed-pitch
// (so column-aligned content stays aligned); the header fields and captions use the sans font.

#include "acars/message_outputs.h"

#include <QHash>
#include <QString>
#include <string_view>

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace app {

class MainForm final : public acars::DecodeView {
public:
    // Builds every control as a child of `form` (the main window's central widget) and sets the
    // form's design size.
    explicit MainForm(QWidget* form);

    // Places the card control's face at its design place on the form.
    void placeCardControl(QWidget* quorin);

    // Start-up layout of the message panels over fBAS: each is hidden and given fBAS's left,
    // width and background; fPXX, fPB9 and fPQS go right below the header line, the other tag
    // panes and fINF below fPXX, and fMSG fills fBAS below the header line.
    void layoutPanels();

    // Vertical position of the header line sBAS inside fBAS (pixels).
    int Y1() const;

    // Shows a message's label description in vLbl. A description wider than the field is cut
    // there; the whole of it then stands in the field's tool tip, above the filter hint.
    void setLabelText(const QString& text);

    QWidget* pane(acars::DecodePane pane) const;
    QLabel* element(acars::PaneArray array, int index) const;
    QLabel* field(acars::MessageField field) const;

    // acars::DecodeView
    void setPaneVisible(acars::DecodePane pane, bool visible) override;
    void setElementCaption(acars::PaneArray array, int element, std::string_view caption) override;
    void setElementVisible(acars::PaneArray array, int element, bool visible) override;
    void setPaneText(acars::PaneText box, std::string_view text) override;

    QWidget* const form;
    QPushButton* Connect = nullptr;
    QPushButton* Config = nullptr;
    QPushButton* Cancel = nullptr;
    QListWidget* Planes = nullptr;
    QCheckBox* LogData = nullptr;
    QPlainTextEdit* LiveItem = nullptr;
    QPlainTextEdit* LiveData = nullptr;
    QFrame* fBAS = nullptr;
    QFrame* sBAS = nullptr;
    QLabel* vMde = nullptr;
    QLabel* vREG = nullptr;
    QLabel* vFId = nullptr;
    QLabel* vMsn = nullptr;
    QLabel* vLbl = nullptr;
    QLabel* lMde = nullptr;
    QLabel* lReg = nullptr;
    QLabel* lFId = nullptr;
    QLabel* lMsn = nullptr;
    QLabel* lLbl = nullptr;
    QFrame* fPXX = nullptr;
    QFrame* fETA = nullptr;
    QFrame* fREL = nullptr;
    QFrame* fMTR = nullptr;
    QFrame* fWXR = nullptr;
    QFrame* fPB9 = nullptr;
    QFrame* fPQS = nullptr;
    QPlainTextEdit* fINF = nullptr;
    QPlainTextEdit* fMSG = nullptr;

private:
    QFrame* makePanel(const char* name, int height);
    // Element `index` of the caption array and element `valueIndex` of the value array side by side.
    void addArrayRow(QFrame* panel, const char* captionArray, int index, const char* caption,
                     const char* valueArray, int valueIndex, int x, int row);
    QLabel* makeArrayLabel(QFrame* panel, const char* array, int index, const QString& text, bool value);

    QHash<QString, QLabel*> m_elements; // "vSQT_1" -> label
};

// Object name of element `index` of a label array.
QString elementName(std::string_view array, int index);
QString elementName(acars::PaneArray array, int index);

} // namespace app
