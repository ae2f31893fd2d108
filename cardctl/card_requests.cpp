#include "cardctl/card_requests.h"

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
void appendParameter(QByteArray& list, QByteArrayView name, QByteArrayView value) {
    QByteArray attributes;
    attributes.reserve(name.size() + value.size() + 16);
    attributes.append("name=\"").append(name).append("\" value=\"").append(value).append('"');
    list.append(BuildElement("Parameter", attributes, {}, false));
}

// The joined parameters in a <ParameterList>, inside a <Set>; nothing when no parameter was built.
QByteArray parameterListRequest(const QByteArray& parameters) {
    if (parameters.isEmpty()) {
        return {};
    }
    return setReqBody(BuildElement("ParameterList", {}, parameters, true));
}

QByteArray connectBody(const QByteArray& card) {
    return "<Connect>\r\n" + card + "\r\n</Connect>\r\n";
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
    return connectBody("<Card number=\"" + QByteArray::number(number) + "\"/>");
}

QByteArray connectBySerialBody(const QString& serial) {
    return connectBody("<Card serial-nr=\"" + latin1(serial) + "\"/>");
}

QByteArray disconnectBody() {
    return QByteArrayLiteral("<Disconnect/>\r\n");
}

QByteArray rawReqBody(const QString& dat) {
    return latin1(dat);
}

QByteArray setReqBody(QByteArrayView dat) {
    return BuildElement("Set", {}, dat, true);
}

QByteArray getReqBody(const QString& dat) {
    return BuildElement("Get", latin1(dat), {}, false);
}

QByteArray getStatusBody() {
    return getReqBody(QStringLiteral("item=\"card status\""));
}

QByteArray getCodeListBody() {
    return getReqBody(QStringLiteral("item=\"metadata\" information=\"code-list\""));
}

QByteArray getCodeInfBody(const QString& code) {
    return getReqBody(QStringLiteral("item=\"metadata\" information=\"code\" additional-information=\"") +
                      code.toLower() + QLatin1Char('"'));
}

QByteArray getModeBody() {
    return getReqBody(QStringLiteral("item=\"parameter-list\""));
}

QByteArray activateGuiBody(const QString& host, qint32 port) {
    const QByteArray server = "<Server address=\"" + latin1(host) + "\" port=\"" + number(port) + "\"/>";
    return BuildElement("Activate", "item=\"GUI-Application\"", server, true);
}

QByteArray setConfigurationBody(qint16 headerLong, TXTTyp textFmt, EncTyp binFmt, qint16 indicatorPerMin,
                                qint16 fftPerSec) {
    QByteArray attributes;
    auto add = [&attributes](QByteArrayView name, QByteArrayView value) {
        attributes.append(name).append("=\"").append(value).append("\" ");
    };
    if (headerLong != -1) {
        add("message-header", headerLong == 0 ? "short" : "extended");
    }
    if (textFmt != -1) {
        add("text-data-format", textFmt == TXT_TRANSLATED ? "translated"
                                : textFmt == TXT_ALL      ? "all"
                                                          : "raw");
    }
    if (binFmt != -1) {
        const char* word = "base16";
        if (binFmt == ENC_BIN) {
            word = "base2";
        } else if (binFmt == ENC_B64) {
            word = "base64";
        } else if (binFmt == ENC_B64MIME) {
            word = "base64-mime";
        }
        add("binary-data-format", word);
    }
    // The server takes one above its maximum as "as often as possible".
    if (indicatorPerMin != -1) {
        add("information-indicators-interval-per-minute",
            number(indicatorPerMin > 6000 ? 6001 : indicatorPerMin));
    }
    if (fftPerSec != -1) {
        add("fft-interval-per-second", number(fftPerSec > 100 ? 101 : fftPerSec));
    }
    if (attributes.isEmpty()) {
        return {};
    }
    return setReqBody("<Configuration " + attributes + "/>");
}

QByteArray setInputBody(qint16 source, qint16 gain, qint32 translation, AGCTyp agc) {
    QByteArray list;
    if (source != -1) {
        appendParameter(list, "input", "inp" + number(source < 1 || source > 6 ? 1 : source));
    }
    if (translation != -1) {
        appendParameter(list, "translation",
                        number(translation < 0 || translation > 21500000 ? 1 : translation));
    }
    if (gain != -1) {
        appendParameter(list, "inputgain", number(gain < 1 || gain > 100 ? 50 : gain));
    }
    if (agc != -1) {
        appendParameter(list, "agc", agc == AGC_ON ? "on" : agc == AGC_LOWNOISE ? "low-noise" : "off");
    }
    return parameterListRequest(list);
}

QByteArray setAlsBody(ALSTyp als) {
    QByteArray list;
    const char* word = "";
    if (als == ALS_OFF) {
        word = "off";
    } else if (als == ALS_STOP) {
        word = "stop";
    } else if (als == ALS_START) {
        word = "start";
    }
    appendParameter(list, "als", word);
    return parameterListRequest(list);
}

QByteArray setModeBody(const QString& modulation, const QString& code, double speed, double shift,
                       qint16 polarity, const QString& alphabet, bool autoMode) {
    QByteArray list;
    if (!modulation.isEmpty()) {
        appendParameter(list, "modulation", lowerLatin1(modulation));
    }
    if (!code.isEmpty()) {
        appendParameter(list, "code", lowerLatin1(code));
    }
    if (speed != -1.0) {
        appendParameter(list, "speed", formatDouble(speed));
    }
    if (shift != -1.0) {
        appendParameter(list, "shift", formatDouble(shift < 50.0 || shift > 160000.0 ? 50.0 : shift));
    }
    if (polarity != -1) {
        appendParameter(list, "polarity", polarity == 1 ? "inverse" : "normal");
    }
    if (!alphabet.isEmpty()) {
        appendParameter(list, "alphabet", lowerLatin1(alphabet));
    }
    if (autoMode) {
        appendParameter(list, "auto-mode", "on");
    }
    return parameterListRequest(list);
}

QByteArray setFrequencyBody(qint16 center, AFCTyp afc) {
    QByteArray list;
    if (center != -1) {
        appendParameter(list, "center", number(center < 100 || center > 22000 ? 1800 : center));
    }
    if (afc != -1) {
        appendParameter(list, "afc", afc == AFC_ON ? "on" : "off");
    }
    return parameterListRequest(list);
}

QByteArray setFilterBody(qint16 center, qint16 bandwidth) {
    QByteArray list;
    if (center != -1) {
        appendParameter(list, "passband-center", number(center < 100 || center > 3600 ? 1800 : center));
    }
    if (bandwidth != -1) {
        appendParameter(list, "passband-bandwidth",
                        number(bandwidth < 100 || bandwidth > 3600 ? 3600 : bandwidth));
    }
    return parameterListRequest(list);
}

} // namespace cardctl
