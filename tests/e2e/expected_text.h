#pragma once
// What the program's outputs must show for one decoded text, worked out by the message core on
// the text's own bytes, away from the window, the sockets and the files. The end-to-end runs
// compare the program's outputs with it: what the chain between the card server's socket and the
// four outputs adds, drops, splits, glues or garbles shows as a difference.
//
// The log block's first line holds the reception time, which only the program knows; the rest of
// the block is fixed by the text.

#include <QByteArray>
#include <string>

namespace e2e {

struct ExpectedText {
    bool accepted = false;
    std::string liveData; // the formatted output text (LiveData), 8-bit
    std::string logBody;  // the log block after its first line, 8-bit
};

ExpectedText expectedText(const QByteArray& text);

} // namespace e2e
