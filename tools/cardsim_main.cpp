// cardsim: a stand-in for the decoder card's server, for running and testing Zarvex without a
// card. See tools/README.md for the options and the recording format.

#include "tools/acars_recording.h"
#include "tools/card_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Self-pipe: the signal handler only writes one byte; the event loop does the rest.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// Every refused start ends with status 2 and one line naming what was wrong; a refused command
// line adds one line of usage.
[[noreturn]] void fail(const QString& text) {
    err() << "cardsim: " << text << Qt::endl;
    std::exit(2);
}

[[noreturn]] void refuse(const QString& text) {
    err() << "cardsim: " << text << "\nUsage: cardsim [options] (see cardsim --help)" << Qt::endl;
    std::exit(2);
}

int intOption(const QCommandLineParser& parser, const QString& name, int minimum, int maximum) {
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        refuse(
            QStringLiteral("--%1 must be a whole number from %2 to %3").arg(name).arg(minimum).arg(maximum));
    return value;
}

const char* kindName(cardsim::ReceivedRequest::Kind kind) {
    switch (kind) {
    case cardsim::ReceivedRequest::Kind::Control:
        return "control";
    case cardsim::ReceivedRequest::Kind::Binary:
        return "binary";
    case cardsim::ReceivedRequest::Kind::Xml:
        return "xml";
    }
    return "?";
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cardsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZARVEX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated decoder card server: offers cards, answers requests and replays a "
                       "recording of ACARS texts to every client that connects a card."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QList<QCommandLineOption> options{
        {{"a", "address"}, "Listen address (default 127.0.0.1: loopback only).", "address", "127.0.0.1"},
        {{"p", "port"}, "TCP port; 0 picks a free one (default 33234).", "port", "33234"},
        {{"r", "recording"}, "Recording of ACARS texts to replay (.acars).", "file"},
        {"rate", "Decoded texts per second (default 1).", "n", "1"},
        {"loop", "Replay the recording again and again (default: once)."},
        {"once", "Replay the recording once (the default)."},
        {"card",
         "A card: NUMBER[:STATUS[:SERIAL[:NAME[:DEVICE]]]]; repeat for more. "
         "Default: 1:ready:QX100417 and 2:busy:QX100522.",
         "card"},
        {"no-cards", "Offer no card at all."},
        {"indicator-interval", "Milliseconds between signal indicators (default 5000).", "ms", "5000"},
        {"keepalive-interval", "Keep-alive after this many idle milliseconds, 0 never (default 30000).", "ms",
         "30000"},
        {"card-list-delay", "Milliseconds before the card list; -1 never sends it (default 0).", "ms", "0"},
        {"escape-high-bytes", "Write bytes above 127 of decoded texts as ~#x..; escapes."},
        {"split-bytes", "Misbehave: write every byte on its own."},
        {"big-messages", "Misbehave: pad XML messages to this many bytes (sent in 32768-byte pieces).",
         "bytes", "0"},
        {"long-final-piece", "Misbehave: end a multiple of 32768 bytes with a full piece flagged final."},
        {"keepalives", "Misbehave: a keep-alive frame before every data frame."},
        {"malformed-every", "Misbehave: every n-th decoded text as XML that does not parse.", "n", "0"},
        {"stall-after", "Misbehave: stall after the n-th decoded text.", "n", "0"},
        {"stall-seconds", "How long a stall lasts (default 100).", "s", "100"},
        {"close-after", "Misbehave: cut the connection mid-frame after the n-th decoded text.", "n", "0"},
        {"quit-after", "Misbehave: send a quit frame after the n-th decoded text.", "n", "0"},
        {"verbose", "Print every request received on standard error."},
    };
    parser.addOptions(options);
    if (!parser.parse(QCoreApplication::arguments()))
        refuse(parser.errorText());
    // Qt's help option comes with --help-all, which Qt itself answers only in process().
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        refuse(QStringLiteral("unexpected argument: %1 (every setting is an option; see --help)")
                   .arg(parser.positionalArguments().first()));

    cardsim::ServerOptions settings;
    if (!settings.address.setAddress(parser.value("address")))
        refuse(QStringLiteral("not an IP address: %1").arg(parser.value("address")));
    settings.port = quint16(intOption(parser, "port", 0, 65535));
    if (parser.isSet("loop") && parser.isSet("once"))
        refuse(QStringLiteral("--loop and --once exclude each other"));
    settings.loop = parser.isSet("loop");
    bool rateOk = false;
    settings.messagesPerSecond = parser.value("rate").toDouble(&rateOk);
    if (!rateOk || settings.messagesPerSecond <= 0 || settings.messagesPerSecond > 10000)
        refuse(QStringLiteral("--rate must be a number above 0 and at most 10000"));
    if (parser.isSet("recording")) {
        QString error;
        const auto recording = cardsim::AcarsRecording::load(parser.value("recording"), &error);
        if (!recording)
            fail(error);
        settings.recording = *recording;
        const QString file = parser.value("recording");
        const qsizetype headerless = cardsim::AcarsRecording::countWithoutHeader(settings.recording);
        if (settings.recording.isEmpty()) {
            err() << "cardsim: warning: the recording " << file << " holds no message" << Qt::endl;
        } else if (headerless == settings.recording.size()) {
            fail(QStringLiteral("%1 is not an ACARS recording: none of its %2 records begins with the header "
                                "items (\"M=\" ...); see tools/README.md for the format")
                     .arg(file)
                     .arg(settings.recording.size()));
        } else if (headerless > 0) {
            err() << "cardsim: warning: " << headerless << " of the " << settings.recording.size()
                  << " records in " << file << " do not begin with the header items (\"M=\" ...)" << Qt::endl;
        }
    }
    if (parser.isSet("no-cards") && parser.isSet("card"))
        refuse(QStringLiteral("--no-cards and --card exclude each other"));
    if (!parser.isSet("no-cards")) {
        settings.cards = cardsim::defaultCards();
        if (parser.isSet("card")) {
            settings.cards.clear();
            for (const QString& cardOption : parser.values("card")) {
                QString error;
                const auto card = cardsim::parseCardOption(cardOption, &error);
                if (!card)
                    refuse(error);
                settings.cards.append(*card);
            }
        }
    }
    constexpr int kDay = 24 * 3600 * 1000;
    settings.indicatorIntervalMs = intOption(parser, "indicator-interval", 0, kDay);
    settings.keepAliveIntervalMs = intOption(parser, "keepalive-interval", 0, kDay);
    settings.cardListDelayMs = intOption(parser, "card-list-delay", -1, kDay);
    settings.escapeHighBytes = parser.isSet("escape-high-bytes");

    cardsim::Misbehaviour& faults = settings.misbehaviour;
    faults.splitBytes = parser.isSet("split-bytes");
    faults.bigMessageBytes = intOption(parser, "big-messages", 0, 16 * 1024 * 1024 - 16);
    faults.longFinalPiece = parser.isSet("long-final-piece");
    faults.interleaveKeepAlives = parser.isSet("keepalives");
    faults.malformedEvery = intOption(parser, "malformed-every", 0, 1000000);
    faults.stallAfter = intOption(parser, "stall-after", 0, 1000000);
    faults.stallMs = intOption(parser, "stall-seconds", 0, 24 * 3600) * 1000;
    faults.closeAfter = intOption(parser, "close-after", 0, 1000000);
    faults.quitAfter = intOption(parser, "quit-after", 0, 1000000);

    if (!settings.address.isLoopback()) {
        err() << "cardsim: warning: listening on " << settings.address.toString()
              << ", not loopback: anyone who can reach this address can connect" << Qt::endl;
    }

    cardsim::CardServer server(settings);
    QString error;
    if (!server.listen(&error))
        fail(QStringLiteral("cannot listen on %1:%2: %3")
                 .arg(settings.address.toString())
                 .arg(settings.port)
                 .arg(error));
    QTextStream(stdout) << "cardsim: listening on " << server.serverAddress().toString() << ':'
                        << server.serverPort() << Qt::endl;

    if (parser.isSet("verbose")) {
        QObject::connect(&server, &cardsim::CardServer::sessionStarted,
                         [](int id) { err() << "[" << id << "] connected" << Qt::endl; });
        QObject::connect(&server, &cardsim::CardServer::sessionEnded,
                         [](int id) { err() << "[" << id << "] closed" << Qt::endl; });
        QObject::connect(&server, &cardsim::CardServer::requestReceived,
                         [](const cardsim::ReceivedRequest& r) {
                             err() << "[" << r.session << "] " << kindName(r.kind) << " seq " << r.sequence;
                             if (r.kind == cardsim::ReceivedRequest::Kind::Binary)
                                 err() << " code 0x" << QString::number(quint32(r.code), 16);
                             if (r.kind == cardsim::ReceivedRequest::Kind::Xml)
                                 err() << '\n' << QString::fromLatin1(r.body).trimmed();
                             err() << Qt::endl;
                         });
    }

    // SIGINT and SIGTERM stop the server in order: quit frames first, then exit.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        fail(QStringLiteral("cannot create the signal pipe"));
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        notifier.setEnabled(false);
        server.stop();
        QTimer::singleShot(2000, &app, &QCoreApplication::quit); // clients that do not read
    });
    QObject::connect(&server, &cardsim::CardServer::stopped, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    return app.exec();
}
