#include "cardctl/card_requests.h"

#include "cardctl/protocol_words.h"
#include "cardctl/wire_codec.h"

namespace cardctl {

namespace {

QByteArray latin1(const QString& text) {
    return text.toLatin1();
}

QByteArray lowerLatin1(const QString& text) {
    return text.toLower().toLatin1();
}

QByteArray number(qint64 value) {
    return QByteArray::number(value);
}

// One setting: <Parameter name="NAME" value="VALUE"/> and CR LF.
void appendParameter(QByteArray& list, words::ParameterId id, QByteArrayView value) {
    const QByteArrayView name(words::parameterName(id));
    QByteArray attributes;
    attributes.reserve(name.size() + value.size() + 16);
    attributes.append("name=\"").append(name).append("\" value=\"").append(value).append('"');
    list.append(BuildElement(words::Parameter, attributes, {}, false));
}

// The joined parameters in a <ParameterList>, inside a <Set>; nothing when no parameter was built.
QByteArray parameterListRequest(const QByteArray& parameters) {
    if (parameters.isEmpty()) {
        return {};
    }
    return setReqBody(BuildElement(words::ParameterList, {}, parameters, true));
}

QByteArray connectBody(const QByteArray& card) {
    const QByteArray connect(words::Connect);
    return "<" + connect + ">\r\n" + card + "\r\n</" + connect + ">\r\n";
}

QByteArray cardElement(QByteArrayView attribute, QByteArrayView value) {
    return "<" + QByteArray(words::Card) + " " + attribute.toByteArray() + "=\"" + value.toByteArray() +
           "\"/>";
}

} // namespace

QByteArray formatDouble(double value) {
    // QByteArray::number never uses the locale; the comma replacement is kept so that no future
    // change of the conversion can put a decimal comma on the wire.
    QByteArray text = QByteArray::number(value, 'g', 15);
    text.replace(',', '.');
    return text;
}

QByteArray connectByNumberBody(qint16 number) {
    return connectBody(cardElement(words::AttrNumber.latin1(), QByteArray::number(number)));
}

QByteArray connectBySerialBody(const QString& serial) {
    return connectBody(cardElement(words::AttrSerial.latin1(), latin1(serial)));
}

QByteArray disconnectBody() {
    return "<" + QByteArray(words::Disconnect) + "/>\r\n";
}

QByteArray rawReqBody(const QString& dat) {
    return latin1(dat);
}

QByteArray setReqBody(QByteArrayView dat) {
    return BuildElement(words::Set, {}, dat, true);
}

QByteArray getReqBody(const QString& dat) {
    return BuildElement(words::Get, latin1(dat), {}, false);
}

namespace {

QByteArray itemAttribute(const char* item) {
    return "item=\"" + QByteArray(item) + '"';
}

QByteArray metadataRequest(const char* information) {
    return itemAttribute(words::ItemMetadata) + " information=\"" + QByteArray(information) + '"';
}

} // namespace

QByteArray getStatusBody() {
    return BuildElement(words::Get, itemAttribute(words::ItemCardStatus), {}, false);
}

QByteArray getCodeListBody() {
    return BuildElement(words::Get, metadataRequest(words::InfoCodeList), {}, false);
}

QByteArray getCodeInfBody(const QString& code) {
    return BuildElement(
        words::Get, metadataRequest(words::InfoCode) + " additional-information=\"" + lowerLatin1(code) + '"',
        {}, false);
}

QByteArray getModeBody() {
    return BuildElement(words::Get, itemAttribute(words::ItemParameterList), {}, false);
}

QByteArray activateGuiBody(const QString& host, qint32 port) {
    const QByteArray server =
        "<" + QByteArray(words::Server) + " address=\"" + latin1(host) + "\" port=\"" + number(port) + "\"/>";
    return BuildElement(words::Activate, itemAttribute(words::ItemGuiApplication), server, true);
}

QByteArray setConfigurationBody(qint16 headerLong, TXTTyp textFmt, EncTyp binFmt, qint16 indicatorPerMin,
                                qint16 fftPerSec) {
    QByteArray attributes;
    auto add = [&attributes](QByteArrayView name, QByteArrayView value) {
        attributes.append(name).append("=\"").append(value).append("\" ");
    };
    if (headerLong != -1) {
        add(words::ConfigMessageHeader, words::wordOf(words::HeaderWords, headerLong != 0, ""));
    }
    if (textFmt != -1) {
        add(words::ConfigTextDataFormat,
            words::wordOf(words::TextFormatWords, textFmt, words::TextFormatWords[0].word));
    }
    if (binFmt != -1) {
        add(words::ConfigBinaryDataFormat,
            words::wordOf(words::EncodingWords, binFmt, words::EncodingWords[1].word));
    }
    // The server takes one above its maximum as "as often as possible".
    if (indicatorPerMin != -1) {
        add(words::ConfigIndicatorInterval, number(indicatorPerMin > 6000 ? 6001 : indicatorPerMin));
    }
    if (fftPerSec != -1) {
        add(words::ConfigFftInterval, number(fftPerSec > 100 ? 101 : fftPerSec));
    }
    if (attributes.isEmpty()) {
        return {};
    }
    return setReqBody("<" + QByteArray(words::Configuration) + " " + attributes + "/>");
}

QByteArray setInputBody(qint16 source, qint16 gain, qint32 translation, AGCTyp agc) {
    using words::ParameterId;
    QByteArray list;
    if (source != -1) {
        appendParameter(list, ParameterId::Input,
                        words::InputPrefix + number(source < 1 || source > 6 ? 1 : source));
    }
    if (translation != -1) {
        appendParameter(list, ParameterId::Translation,
                        number(translation < 0 || translation > 21500000 ? 1 : translation));
    }
    if (gain != -1) {
        appendParameter(list, ParameterId::InputGain, number(gain < 1 || gain > 100 ? 50 : gain));
    }
    if (agc != -1) {
        // Any value but on and low-noise is off.
        appendParameter(list, ParameterId::Agc,
                        words::wordOf(words::AgcWords, agc, words::wordOf(words::AgcWords, AGC_OFF, "")));
    }
    return parameterListRequest(list);
}

QByteArray setAlsBody(ALSTyp als) {
    QByteArray list;
    appendParameter(list, words::ParameterId::Als, words::wordOf(words::AlsWords, als, ""));
    return parameterListRequest(list);
}

QByteArray setModeBody(const QString& modulation, const QString& code, double speed, double shift,
                       qint16 polarity, const QString& alphabet, bool autoMode) {
    using words::ParameterId;
    QByteArray list;
    if (!modulation.isEmpty()) {
        appendParameter(list, ParameterId::Modulation, lowerLatin1(modulation));
    }
    if (!code.isEmpty()) {
        appendParameter(list, ParameterId::Code, lowerLatin1(code));
    }
    if (speed != -1.0) {
        appendParameter(list, ParameterId::Speed, formatDouble(speed));
    }
    if (shift != -1.0) {
        appendParameter(list, ParameterId::Shift,
                        formatDouble(shift < 50.0 || shift > 160000.0 ? 50.0 : shift));
    }
    if (polarity != -1) {
        appendParameter(list, ParameterId::Polarity, words::wordOf(words::PolarityWords, polarity == 1, ""));
    }
    if (!alphabet.isEmpty()) {
        appendParameter(list, ParameterId::Alphabet, lowerLatin1(alphabet));
    }
    if (autoMode) {
        appendParameter(list, ParameterId::AutoMode, words::wordOf(words::AutoModeWords, true, ""));
    }
    return parameterListRequest(list);
}

QByteArray setFrequencyBody(qint16 center, AFCTyp afc) {
    using words::ParameterId;
    QByteArray list;
    if (center != -1) {
        appendParameter(list, ParameterId::Center, number(center < 100 || center > 22000 ? 1800 : center));
    }
    if (afc != -1) {
        // Any value but on is off.
        appendParameter(list, ParameterId::Afc,
                        words::wordOf(words::AfcWords, afc == AFC_ON ? AFC_ON : AFC_OFF, ""));
    }
    return parameterListRequest(list);
}

QByteArray setFilterBody(qint16 center, qint16 bandwidth) {
    using words::ParameterId;
    QByteArray list;
    if (center != -1) {
        appendParameter(list, ParameterId::PassbandCenter,
                        number(center < 100 || center > 3600 ? 1800 : center));
    }
    if (bandwidth != -1) {
        appendParameter(list, ParameterId::PassbandBandwidth,
                        number(bandwidth < 100 || bandwidth > 3600 ? 3600 : bandwidth));
    }
    return parameterListRequest(list);
}

} // namespace cardctl
