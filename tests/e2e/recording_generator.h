#pragma once
// Recordings of decoded ACARS texts with known contents, for the end-to-end runs. Every text is
// built field by field, so the run knows, without asking the program's parser, whether the text
// is a well-formed message and which values the store must hold for it.
//
// A text is a pure function of (seed, index): a run of 100 000 texts never holds its recording in
// memory, it makes each text again when it needs it.
//
// The texts look like the card's translated text: header items padded to their fixed widths
// ("M=" 2, "ADDR=" 7, "TA=" 1, "ML=" 2, "B=" 1, "MSN=" 4, "FID=" 6), each followed by one blank,
// then CR LF and the content lines joined by CR LF. They cover labels with and without decoders,
// the DEL label "_" + 0x7F, blank and short addresses, missing optional items, contents with
// Latin-1 bytes above 127, control bytes, tabs, XML specials and the escape character "~", and
// trailing blanks. The content never holds "=" (so no header key can be found in it) nor "~#x"
// (which the card server's escaping cannot carry).

#include <QByteArray>
#include <QList>
#include <string>

namespace e2e {

struct RecordingOptions {
    unsigned seed = 1;
    // Distinct aircraft addresses the texts come from.
    int aircraft = 40;
    // Every n-th text (the n-th, 2n-th, ...) is one the parser must reject; 0 for none.
    int rejectEvery = 9;
    // Every n-th text carries a content of longTextBytes bytes; 0 for none.
    int longTextEvery = 0;
    int longTextBytes = 40000;
    // Every n-th text carries a NUL byte in its content (line noise can give one); 0 for none.
    int nulEvery = 0;
};

// One text of a recording and what it stands for.
struct RecordedText {
    QByteArray text; // as the card delivers it, 8-bit
    bool accepted = false;
    // For an accepted text, the store's columns after Date and Hour as the text was built
    // (8-bit): Mode, Address, Flight, Label ("_ " for the DEL label), Bloc, Msn, Data.
    std::string mode, address, flight, label, bloc, msn, data;
};

// Text number `index` (0-based) of the recording.
RecordedText recordedText(const RecordingOptions& options, int index);

// Texts 0 .. count-1.
QList<RecordedText> recording(const RecordingOptions& options, int count);
QList<QByteArray> textsOf(const QList<RecordedText>& texts);

} // namespace e2e
