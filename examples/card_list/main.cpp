// card_list: asks a card server for its cards through the Quorin control and prints them.
//
//   card_list [HOST [PORT]]      (default 127.0.0.1 33234)
//
// Exit status: 0 when the server sent its card list, 1 when the search failed, 2 for bad
// arguments.

#include <cardctl/quorin.h>

#include <QApplication>
#include <QTextStream>

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 3) {
        QTextStream(stderr) << "usage: card_list [HOST [PORT]]\n";
        return 2;
    }
    const QString host = arguments.value(1, QStringLiteral("127.0.0.1"));
    bool portOk = true;
    const int port = arguments.size() > 2 ? arguments.at(2).toInt(&portOk) : 33234;
    if (!portOk || port < 1 || port > 65535) {
        QTextStream(stderr) << "card_list: not a port: " << arguments.at(2) << '\n';
        return 2;
    }

    cardctl::Quorin control;
    // The events arrive from inside CardSearch, which waits for the card list with a local event
    // loop. Texts of the server are Latin-1 characters held in QString, printable as they are.
    QObject::connect(&control, &cardctl::Quorin::OnServerInformation,
                     [](const cardctl::ServerInformation& information) {
                         out() << "server: " << information.SoftwareRelease << " (" << information.CardType
                               << "), protocol " << int(information.ProtocolMajorVersion) << '.'
                               << int(information.ProtocolMinorVersion) << Qt::endl;
                     });
    QObject::connect(&control, &cardctl::Quorin::OnCardStatus,
                     [](qint16 number, const cardctl::CardStatus& status) {
                         if (!status.IsOk) {
                             return; // an empty slot of the server's list
                         }
                         out() << "card " << number << ": " << status.Serial << ' ' << status.Status << ", "
                               << status.Connections << " connections" << Qt::endl;
                     });

    const qint16 result = control.CardSearch(host, port);
    if (result != 0) {
        QTextStream(stderr) << "card_list: no card list from " << host << ':' << port << ": "
                            << control.CardConnectError(result) << '\n';
        return 1;
    }
    return 0;
}
