#pragma once
// Records and enumerations of the card control's public interface. QtCore only, so the wire codec
// and the card server simulator share them with the widget.
//
// Widths are those of the interface: Integer fields are qint16, Long fields qint32, Byte fields
// quint8; enumeration values are 32-bit. Texts from the card server are 8-bit, one byte per
// character: they are held here as QString with every character in U+0000..U+00FF (Latin-1), so
// QString::toLatin1() gives back the server's bytes unchanged.

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace cardctl {

enum ErrTyp : qint32 { ERR_NON = 0, ERR_NET = 1, ERR_MSG = 2, ERR_XML = 3 };
enum EncTyp : qint32 { ENC_BIN = 0, ENC_HEX = 1, ENC_B64 = 2, ENC_B64MIME = 3 };
enum AGCTyp : qint32 { AGC_OFF = 0, AGC_ON = 1, AGC_LOWNOISE = 2 };
enum ALSTyp : qint32 { ALS_OFF = 0, ALS_STOP = 1, ALS_START = 2 };
enum AFCTyp : qint32 { AFC_OFF = 0, AFC_ON = 1 };
enum TXTTyp : qint32 { TXT_RAW = 0, TXT_TRANSLATED = 1, TXT_ALL = 2 };

// The server's description, from its MSG_SERVER_INFO message.
struct ServerInformation {
    bool IsOk = false;
    qint32 ConnectionInfo = 0;
    quint8 ServerMajorVersion = 0;
    quint8 ServerMinorVersion = 0;
    quint8 ProtocolMajorVersion = 0;
    quint8 ProtocolMinorVersion = 0;
    qint32 ServerBuildId = 0;
    QString BuildDate;
    QString BuildTime;
    QString SoftwareRelease;
    QString CardType;

    bool operator==(const ServerInformation&) const = default;
};

// One entry of the server's card list. The card numbered N lives in slot N - 1.
struct CardStatus {
    bool IsOk = false;        // listed in the last card list
    bool IsConnected = false; // confirmed by an indicator after our connect request
    qint16 Number = 0;
    QString Name;
    QString Device;
    QString Serial;
    bool Access = false; // remote access allowed
    bool Ready = false;  // status "ready"
    QString Status;
    qint16 Connections = 0;

    bool operator==(const CardStatus&) const = default;
};

// Signal indicator of the connected card.
struct IndicatorInfo {
    QString Status;
    qint16 Level = 0;
    QString Bargraph;

    bool operator==(const IndicatorInfo&) const = default;
};

// Socket errors reach the host as SocketErrorBase + QAbstractSocket::SocketError, away from the
// numbers with a meaning of their own (0 success, -1 "Connect Error", 10999 card list time-out).
inline constexpr qint16 SocketErrorBase = 12000;

// Default values of the request parameters meaning "not sent".
inline constexpr qint16 NotSet16 = -1;
inline constexpr qint32 NotSet32 = -1;

} // namespace cardctl

Q_DECLARE_METATYPE(cardctl::ServerInformation)
Q_DECLARE_METATYPE(cardctl::CardStatus)
Q_DECLARE_METATYPE(cardctl::IndicatorInfo)
