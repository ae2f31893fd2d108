#pragma once
// Request bodies of the card control: the XML text that goes inside the request envelope
// (WrapEnvelope). Pure functions; an empty result means "nothing to send" (every setting of the
// call was left out). Texts are sent as Latin-1 bytes, one byte per character.
//
// The card server reads each setting as one <Parameter name="..." value="..."/> element; the
// elements of one call go into a <ParameterList> inside a <Set>. Out-of-range values are not
// refused: they are replaced by the server's defaults as listed per function.

#include "cardctl/quorin_types.h"

#include <QByteArray>
#include <QString>

namespace cardctl {

// Numbers in decimal; doubles with at most 15 significant digits, no grouping, and always a point
// as decimal separator whatever the locale.
QByteArray formatDouble(double value);

// <Connect>, <Card number="N"/> or <Card serial-nr="S"/>, </Connect>, each line ended by CR LF.
QByteArray connectByNumberBody(qint16 number);
QByteArray connectBySerialBody(const QString& serial);
QByteArray disconnectBody();

QByteArray rawReqBody(const QString& dat); // Dat unchanged, not even a line end added
QByteArray setReqBody(QByteArrayView dat); // <Set> with Dat as its content
QByteArray getReqBody(const QString& dat); // <Get Dat/>, or <Get/> for an empty Dat
QByteArray getStatusBody();
QByteArray getCodeListBody();
QByteArray getCodeInfBody(const QString& code); // the code in lower case
QByteArray getModeBody();
QByteArray activateGuiBody(const QString& host, qint32 port);

QByteArray setConfigurationBody(qint16 headerLong, TXTTyp textFmt, EncTyp binFmt, qint16 indicatorPerMin,
                                qint16 fftPerSec);
// Source outside 1..6 becomes 1, Translation outside 0..21500000 becomes 1, Gain outside 1..100
// becomes 50. Sent in the order input, translation, inputgain, agc.
QByteArray setInputBody(qint16 source, qint16 gain, qint32 translation, AGCTyp agc);
QByteArray setAlsBody(ALSTyp als); // always sent; an unknown value gives an empty value
// Shift outside 50..160000 becomes 50; Speed has no range of its own.
QByteArray setModeBody(const QString& modulation, const QString& code, double speed, double shift,
                       qint16 polarity, const QString& alphabet, bool autoMode);
// Center outside 100..22000 becomes 1800.
QByteArray setFrequencyBody(qint16 center, AFCTyp afc);
// Center outside 100..3600 becomes 1800, Bandwidth outside 100..3600 becomes 3600.
QByteArray setFilterBody(qint16 center, qint16 bandwidth);

} // namespace cardctl
