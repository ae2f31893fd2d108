// Hostile documents from the card server: peak memory while one huge XML message is handled, and
// the time to unescape a huge decoded text, next to the DOM parser the control used before (the
// tests' reference) and to the unescaping rule applied as stated (search again from the start
// after every replacement).
//
//   bench_cardctl_huge [--no-baseline]
//
// Each row runs in a child process of its own, so that its peak resident memory (VmHWM) is its
// own; the figure is the growth of the peak over what the child held before the message (the
// message's own bytes included in that). Prints figures, asserts nothing.

#include "cardctl/reply_handler.h"
#include "cardctl/wire_codec.h"
#include "tests/cardctl/cardctl_test_support.h"
#include "tests/cardctl/dom_reply_reference.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cardctl;
using namespace cardctl::test;

namespace {

// A field of /proc/self/status in KiB: VmHWM (peak resident set size) or VmRSS.
long statusKib(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(field.size()).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}
long peakKib() {
    return statusKib("VmHWM:");
}

// One card-server message of 16 MiB: a root holding about 4 million empty elements.
QByteArray manyEmptyElements() {
    const qsizetype budget = MaxMessageSize - 4 - 7;
    QByteArray xml;
    xml.reserve(MaxMessageSize);
    xml += "<m>";
    const qsizetype count = budget / 4;
    for (qsizetype i = 0; i < count; ++i) {
        xml += "<b/>";
    }
    xml += "</m>";
    return xml;
}

// A card list of 100,000 entries, about 12 MB.
QByteArray hugeCardList() {
    QByteArray cards;
    for (int i = 0; i < 100000; ++i) {
        cards += cardXml(1 + i % 8, "ready", "QX100417");
    }
    return cardsXml(cards);
}

// A text of the given size: escapes that do not decode, then a chain in which every replacement
// forms the next escape ("~#x7E;" gives "~", which with the following "#x7E;" forms the next one).
// Searching again from the start after every replacement passes over the whole first half each
// time.
QByteArray hostileEscapes(qsizetype size) {
    QByteArray text;
    text.reserve(size);
    while (text.size() < size / 2 - 6) {
        text += "~#xZZ;";
    }
    text += "~#x7E;";
    while (text.size() < size - 5) {
        text += "#x7E;";
    }
    return text;
}

// Runs work in a child process; the child prints its row.
void inChild(const std::function<void()>& work) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

template <typename Parser> void peakRow(const char* what, const std::function<QByteArray()>& build) {
    inChild([&] {
        const QByteArray xml = build();
        long events = 0;
        ControlState state;
        Parser parser(state,
                      [&events](CardEvent&) {
                          ++events;
                          return true;
                      },
                      {});
        const long before = peakKib();
        QElapsedTimer timer;
        timer.start();
        parser.LoadXmlMessage(xml);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const long after = peakKib();
        std::printf("  %-58s %8.1f MB document %8.1f MB peak growth %7.2f s %7ld events\n", what,
                    double(xml.size()) / 1e6, double(after - before) / 1024.0, seconds, events);
    });
}

// A decoded text of about `size` bytes, lines of 74 characters, as the card server writes it into
// a data document twice (translated and raw), escaped.
QByteArray bigTextDocument(qsizetype size) {
    const QByteArray line = QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ").repeated(2);
    QByteArray text;
    text.reserve(size + line.size() + 2);
    while (text.size() < size) {
        text += line;
        text += "\r\n";
    }
    const QByteArray escaped = EscapeText(text);
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Message version=\"1.0\">\r\n<data>\r\n"
           "<text channel=\"1\" error-indication=\"no\">\r\n<translated alphabet=\"acars\">" +
           escaped + "</translated>\r\n<raw>" + escaped + "</raw>\r\n</text>\r\n</data>\r\n</Message>\r\n";
}

// The message given up to the handler, as the session does; the figure is the growth of the
// peak over the message, up to the moment the texts reach the host (the event's own texts
// included, nothing the host does).
void bigTextRow(const char* what, qsizetype size) {
    inChild([&] {
        // Every block of 64 KiB or more straight from the system and back to it when freed, so
        // that the resident memory follows what is held; the peak is counted from here on.
        mallopt(M_MMAP_THRESHOLD, 64 * 1024);
        QByteArray message = BuildMessage(MSG_XML, bigTextDocument(size));
        QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
        if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1) {
            std::printf("  %-58s (the peak cannot be reset here)\n", what);
            return;
        }
        clearRefs.close();
        const double messageMb = double(message.size()) / 1e6;
        long events = 0;
        long atEvent = 0;
        ControlState state;
        ReplyHandler handler(state,
                             [&](CardEvent&) {
                                 ++events;
                                 atEvent = peakKib();
                                 return true;
                             },
                             {});
        const long before = statusKib("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        handler.HandleMessage(std::move(message), 1);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("  %-58s %8.1f MB message %8.1f MB peak growth %7.3f s %7ld events\n", what, messageMb,
                    double(atEvent - before) / 1024.0, seconds, events);
    });
}

// The unescaping rule as stated, for the baseline: after every replacement the search starts
// again from the beginning; an escape that does not decode is passed over.
QByteArray unescapeByTheRule(QByteArray text) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf("~#x", from);
        const qsizetype semi = at < 0 ? -1 : text.indexOf(';', at + 3);
        if (semi < 0) {
            return text;
        }
        const QByteArray digits = text.mid(at + 3, semi - at - 3);
        bool ok = false;
        const int value = digits.size() >= 1 && digits.size() <= 2 ? digits.toInt(&ok, 16) : -1;
        if (!ok) {
            from = at + 1;
            continue;
        }
        text.replace(text.mid(at, semi - at + 1), QByteArray(1, char(value)));
        from = 0;
    }
}

void unescapeRow(const char* what, const QByteArray& text,
                 const std::function<QByteArray(const QByteArray&)>& f) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray out = f(text);
    std::printf("  %-58s %8.1f MB text %10.3f s  (%lld bytes out)\n", what, double(text.size()) / 1e6,
                double(timer.nsecsElapsed()) / 1e9, static_cast<long long>(out.size()));
}

} // namespace

int main(int argc, char** argv) {
    const bool baseline = !(argc > 1 && std::strcmp(argv[1], "--no-baseline") == 0);
    std::printf("Huge documents: peak memory while one message is parsed and walked\n");
    peakRow<ReplyHandler>("streaming reader: 16 MiB, ~4 million empty elements", manyEmptyElements);
    if (baseline) {
        peakRow<DomReplyReference>("baseline DOM: 16 MiB, ~4 million empty elements", manyEmptyElements);
    }
    peakRow<ReplyHandler>("streaming reader: card list of 100,000 entries", hugeCardList);
    if (baseline) {
        peakRow<DomReplyReference>("baseline DOM: card list of 100,000 entries", hugeCardList);
    }
    std::printf("Goal: peak growth under 250 MB for both documents.\n\n");

    std::printf("A big decoded text carried twice (translated, raw) in a message given up to the handler:\n"
                "peak growth over the message until the text reaches the host\n");
    bigTextRow("7 MB text", 7 * 1000 * 1000);
    bigTextRow("1 MB text", 1000 * 1000);
    std::printf("Goal: no more than one copy of each text beside the message.\n\n");

    std::printf("UnescapeText of hostile escapes (\"~#xZZ;\" repeated, then a chain of \"#x7E;\")\n");
    const auto unescape = [](const QByteArray& t) { return UnescapeText(t, true); };
    unescapeRow("UnescapeText, 16 MB", hostileEscapes(16 * 1000 * 1000), unescape);
    unescapeRow("UnescapeText, 1 MB", hostileEscapes(1000 * 1000), unescape);
    unescapeRow("UnescapeText, 16 MB of undecodable escapes only",
                QByteArray(16 * 1000 * 1000 / 6, 'x').replace("x", "~#xZZ;"), unescape);
    if (baseline) {
        unescapeRow("baseline: the rule searching from the start, 0.05 MB", hostileEscapes(50 * 1000),
                    unescapeByTheRule);
        unescapeRow("baseline: the rule searching from the start, 0.1 MB", hostileEscapes(100 * 1000),
                    unescapeByTheRule);
    }
    std::printf("Goal: 16 MB well under a second.\n");
    return 0;
}
