// Receive path of the card control: decoded-text messages per second through frame cutting,
// reassembly, the XML walk and OnCardDataText, next to a baseline of copying the same bytes.
//
//   bench_cardctl_receive [messages]      (default 100000)
//
// Figures: the session fed by an in-memory device one frame per arrival, many frames per
// arrival, and each message split over many small arrivals; the widget over a loopback TCP
// socket, the server writing the stream at once or in 16-byte pieces from a thread of its own,
// and with the control's socket held to 16-byte reads (one pass of the event loop per read);
// and the frame cutting and reassembly alone.

#include "cardctl/card_session.h"
#include "cardctl/quorin.h"
#include "tests/cardctl/cardctl_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <cstring>
#include <limits>

using namespace cardctl;
using namespace cardctl::test;

namespace {

// A realistic decoded ACARS text as the server escapes it (CR LF as ~cr;~lf;, DEL as ~#x7F;).
QByteArray sampleText(int i) {
    return "~cr;~lf;2.D-ABCD~#x7F;H1" + QByteArray::number(i % 10) +
           "#M1BPOSN51234E008123,RUDAP,120000,350,SUVOX,121500,LEBAR,M52,274118,200~cr;~lf;"
           "~cr;~lf;LH1234 / EDDF - KJFK ETA 1645~cr;~lf;FUEL 0452 WIND 270/045~#x03;";
}

QByteArray messageFrame(int i) {
    return BuildFrame(100 + i, xmlMessage(dataTextXml(sampleText(i), "RAW-" + QByteArray::number(i))));
}

struct Stream {
    QList<QByteArray> frames;
    QByteArray all;
};

Stream buildStream(int count) {
    Stream s;
    s.frames.reserve(count);
    for (int i = 0; i < count; ++i) {
        s.frames.append(messageFrame(i));
        s.all += s.frames.last();
    }
    return s;
}

// Rows whose name holds this text run, or with a leading "=" the row of exactly that name; all
// rows when it is empty (for profiling one row).
QByteArray g_only;

bool wanted(const char* what) {
    if (g_only.startsWith('=')) {
        return g_only.sliced(1) == what;
    }
    return g_only.isEmpty() || QByteArray(what).contains(g_only);
}

void report(const char* what, qint64 messages, qint64 bytes, qint64 ns) {
    const double seconds = double(ns) / 1e9;
    std::printf("  %-52s %12.0f msg/s %9.1f MB/s\n", what, double(messages) / seconds,
                double(bytes) / seconds / 1e6);
}

// A session connected to card 1 over the in-memory device.
struct ConnectedSession {
    FakeServerDevice device;
    CardSession session{&device};
    qint64 texts = 0;
    qint64 textBytes = 0;

    ConnectedSession() {
        device.onOpen = [](FakeServerDevice& d) {
            QTimer::singleShot(0, &d, [&d] {
                d.pushFrame(1, BuildMessage(MSG_HELLO, {}));
                d.pushFrame(2, serverInfoMessage());
                d.pushFrame(3, xmlMessage(cardsXml(cardXml(1, "ready"))));
            });
        };
        QObject::connect(&session, &CardSession::cardEvent, &session, [this](CardEvent& event) {
            if (const auto* text = std::get_if<events::DataText>(&event)) {
                ++texts;
                textBytes += text->Text.size();
            }
        });
        if (session.CardConnectByNumber() != 0) {
            std::fprintf(stderr, "session did not connect\n");
            std::exit(1);
        }
    }
};

qint64 runSession(const QList<QByteArray>& arrivals, qint64 expected, qint64& ns) {
    ConnectedSession c;
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& arrival : arrivals) {
        c.device.push(arrival);
    }
    ns = timer.nsecsElapsed();
    if (c.texts != expected) {
        std::fprintf(stderr, "expected %lld texts, got %lld\n", expected, c.texts);
    }
    return c.texts;
}

QList<QByteArray> chunked(const QByteArray& all, qsizetype size) {
    QList<QByteArray> out;
    for (qsizetype at = 0; at < all.size(); at += size) {
        out.append(all.mid(at, size));
    }
    return out;
}

// How the server side of the loopback run writes the stream after the handshake.
enum class Writing {
    Whole,          // one write of everything; the control reads what has come
    SixteenByteWrites, // a thread of its own writes 16 bytes per send() with Nagle off
};

struct LoopbackRun {
    qint64 texts = 0;
    qint64 reads = 0; // arrivals the control's socket announced
};

// The widget over loopback TCP. With readLimit the control's socket takes at most that many bytes
// per read, so every frame reaches the control in pieces of that size, one pass of the event loop
// each.
LoopbackRun runLoopback(const Stream& s, qint64& ns, Writing writing = Writing::Whole, qint64 readLimit = 0) {
    LoopbackRun run;
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return run;
    }
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        peer = server.nextPendingConnection();
        peer->write(BuildFrame(1, BuildMessage(MSG_HELLO, {})) + BuildFrame(2, serverInfoMessage()) +
                    BuildFrame(3, xmlMessage(cardsXml(cardXml(1, "ready")))));
    });
    Quorin control;
    QEventLoop done;
    QObject::connect(&control, &Quorin::OnCardDataText, &control,
                     [&](const QString&, bool, const QByteArray&, const QString&, QByteArray&) {
                         if (++run.texts == s.frames.size()) {
                             done.quit();
                         }
                     });
    if (control.CardConnectByNumber(QStringLiteral("127.0.0.1"), server.serverPort(), 1) != 0) {
        return run;
    }
    control.Socket()->setReadBufferSize(readLimit);
    QObject::connect(control.Socket(), &QIODevice::readyRead, &control, [&] { ++run.reads; });
    std::thread writer;
    QElapsedTimer timer;
    timer.start();
    if (writing == Writing::Whole) {
        peer->write(s.all);
    } else {
        peer->flush();
        const int fd = int(peer->socketDescriptor());
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        writer = std::thread([fd, &s] {
            for (qsizetype at = 0; at < s.all.size();) {
                const ssize_t sent = ::send(fd, s.all.constData() + at, size_t(qMin<qsizetype>(16, s.all.size() - at)), 0);
                if (sent <= 0) {
                    return;
                }
                at += sent;
            }
        });
    }
    QTimer::singleShot(120000, &done, &QEventLoop::quit);
    done.exec();
    ns = timer.nsecsElapsed();
    if (writer.joinable()) {
        writer.join();
    }
    return run;
}

void reportLoopback(const char* what, const LoopbackRun& run, qint64 bytes, qint64 ns) {
    report(what, run.texts, bytes, ns);
    if (run.texts > 0) {
        std::printf("  %-52s %12.1f reads per message, %.0f bytes per read\n", "",
                    double(run.reads) / double(run.texts), double(bytes) / double(qMax<qint64>(run.reads, 1)));
    }
}

// The fastest of three runs (the rows that take seconds run once): on a shared machine the slower
// runs measure the neighbours as much as the control.
template <typename Run> auto fastestOf(qint64& ns, Run run) {
    qint64 fastest = std::numeric_limits<qint64>::max();
    decltype(run(fastest)) result{};
    for (int i = 0; i < 3; ++i) {
        qint64 t = 0;
        auto r = run(t);
        if (t < fastest) {
            fastest = t;
            result = r;
        }
    }
    ns = fastest;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    g_only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const Stream s = buildStream(count);
    const qint64 bytes = s.all.size();
    std::printf("Card control receive path: %d decoded-text messages, %lld bytes (%lld bytes per frame)\n",
                count, bytes, bytes / count);

    {
        // Baseline: copying the same bytes, frame by frame, into a receive buffer.
        QByteArray sink(int(s.frames.first().size() * 2), '\0');
        QElapsedTimer timer;
        timer.start();
        quint64 check = 0;
        for (const QByteArray& frame : s.frames) {
            if (sink.size() < frame.size()) {
                sink.resize(frame.size());
            }
            std::memcpy(sink.data(), frame.constData(), size_t(frame.size()));
            check += quint8(sink[frame.size() / 2]);
        }
        report("baseline: copy of each frame's bytes", count, bytes, timer.nsecsElapsed());
        if (check == 1) {
            std::printf("%llu\n", static_cast<unsigned long long>(check));
        }
    }
    {
        // Frame cutting and reassembly alone, the stream in 64 KiB arrivals.
        QElapsedTimer timer;
        timer.start();
        ReceiveBuffer receive;
        ReassemblyBuffer reassembly;
        qint64 messages = 0;
        for (const QByteArray& arrival : chunked(s.all, 65536)) {
            receive.append(arrival);
            while (auto frame = receive.ExtractFrame()) {
                if (reassembly.ReassembleMessage(*frame)) {
                    ++messages;
                }
            }
        }
        report("frame cutting + reassembly only (64 KiB arrivals)", messages, bytes, timer.nsecsElapsed());
    }
    qint64 ns = 0;
    qint64 n = 0;
    if (const char* row = "session: one frame per arrival"; wanted(row)) {
        n = fastestOf(ns, [&](qint64& t) { return runSession(s.frames, count, t); });
        report(row, n, bytes, ns);
    }
    if (const char* row = "session: 64 KiB arrivals (many frames each)"; wanted(row)) {
        const QList<QByteArray> arrivals = chunked(s.all, 65536);
        n = fastestOf(ns, [&](qint64& t) { return runSession(arrivals, count, t); });
        report(row, n, bytes, ns);
    }
    if (const char* row = "session: 16-byte arrivals (each frame in ~20)"; wanted(row)) {
        const QList<QByteArray> arrivals = chunked(s.all, 16);
        n = fastestOf(ns, [&](qint64& t) { return runSession(arrivals, count, t); });
        report(row, n, bytes, ns);
    }
    if (const char* row = "widget Quorin over loopback TCP"; wanted(row)) {
        const LoopbackRun run = fastestOf(ns, [&](qint64& t) { return runLoopback(s, t); });
        reportLoopback(row, run, bytes, ns);
    }
    if (const char* row = "widget, server writing 16-byte pieces (Nagle off)"; wanted(row)) {
        const LoopbackRun run = runLoopback(s, ns, Writing::SixteenByteWrites);
        reportLoopback(row, run, bytes, ns);
    }
    if (const char* row = "widget, socket reads held to 16 bytes"; wanted(row)) {
        const LoopbackRun run = runLoopback(s, ns, Writing::Whole, 16);
        reportLoopback(row, run, bytes, ns);
    }
    std::printf("Goal: at least 250000 decoded-text messages per second through the control over loopback\n"
                "TCP, also with 16-byte arrivals.\n");
    return 0;
}
