// Request bodies, byte for byte, with the replacements of out-of-range values.

#include "cardctl/card_requests.h"
#include "cardctl/wire_codec.h"

#include <QTest>
#include <clocale>

using namespace cardctl;

namespace {

// <Set><ParameterList>...</ParameterList></Set> around the given parameter lines.
QByteArray parameterList(const QByteArray& parameters) {
    return "<Set>\r\n<ParameterList>\r\n" + parameters + "\r\n</ParameterList>\r\n\r\n</Set>\r\n";
}

QByteArray parameter(const char* name, const char* value) {
    return QByteArray("<Parameter name=\"") + name + "\" value=\"" + value + "\"/>\r\n";
}

QByteArray configuration(const QByteArray& attributes) {
    return "<Set>\r\n<Configuration " + attributes + "/>\r\n</Set>\r\n";
}

} // namespace

class TestCardRequests : public QObject {
    Q_OBJECT

private slots:
    // The input example: fourteen lines, lines 9 and 11 empty.
    void setInputExample() {
        const QByteArray text = WrapEnvelope(setInputBody(1, 50, 0, AGC_OFF));
        QCOMPARE(text, QByteArray("<Message version=\"1.0\">\r\n"
                                  "<Command>\r\n"
                                  "<Set>\r\n"
                                  "<ParameterList>\r\n"
                                  "<Parameter name=\"input\" value=\"inp1\"/>\r\n"
                                  "<Parameter name=\"translation\" value=\"0\"/>\r\n"
                                  "<Parameter name=\"inputgain\" value=\"50\"/>\r\n"
                                  "<Parameter name=\"agc\" value=\"off\"/>\r\n"
                                  "\r\n"
                                  "</ParameterList>\r\n"
                                  "\r\n"
                                  "</Set>\r\n"
                                  "</Command>\r\n"
                                  "</Message>\r\n"));
        QCOMPARE(text.count("\r\n"), 14);
    }

    void bodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("connect by number")
            << connectByNumberBody(3) << QByteArray("<Connect>\r\n<Card number=\"3\"/>\r\n</Connect>\r\n");
        QTest::newRow("connect by serial")
            << connectBySerialBody("AB-123")
            << QByteArray("<Connect>\r\n<Card serial-nr=\"AB-123\"/>\r\n</Connect>\r\n");
        QTest::newRow("disconnect") << disconnectBody() << QByteArray("<Disconnect/>\r\n");
        QTest::newRow("raw request adds nothing") << rawReqBody("<X/>") << QByteArray("<X/>");
        QTest::newRow("set request") << setReqBody("<X/>") << QByteArray("<Set>\r\n<X/>\r\n</Set>\r\n");
        QTest::newRow("get request") << getReqBody("a=\"b\"") << QByteArray("<Get a=\"b\"/>\r\n");
        QTest::newRow("get request without attributes") << getReqBody({}) << QByteArray("<Get/>\r\n");
        QTest::newRow("card status") << getStatusBody() << QByteArray("<Get item=\"card status\"/>\r\n");
        QTest::newRow("code list") << getCodeListBody()
                                   << QByteArray("<Get item=\"metadata\" information=\"code-list\"/>\r\n");
        QTest::newRow("code info in lower case")
            << getCodeInfBody("ACARS")
            << QByteArray(
                   "<Get item=\"metadata\" information=\"code\" additional-information=\"acars\"/>\r\n");
        QTest::newRow("parameter list") << getModeBody() << QByteArray("<Get item=\"parameter-list\"/>\r\n");
        QTest::newRow("activate GUI defaults")
            << activateGuiBody("127.0.0.1", 33135)
            << QByteArray(
                   "<Activate item=\"GUI-Application\">\r\n<Server address=\"127.0.0.1\" port=\"33135\"/>\r\n"
                   "</Activate>\r\n");
        QTest::newRow("activate GUI keeps an empty host")
            << activateGuiBody({}, 1)
            << QByteArray("<Activate item=\"GUI-Application\">\r\n<Server address=\"\" "
                          "port=\"1\"/>\r\n</Activate>\r\n");

        // Configuration: each attribute ends with a blank, so the element ends with " />".
        QTest::newRow("configuration with nothing set")
            << setConfigurationBody(-1, TXTTyp(-1), EncTyp(-1), -1, -1) << QByteArray();
        QTest::newRow("configuration short header") << setConfigurationBody(0, TXTTyp(-1), EncTyp(-1), -1, -1)
                                                    << configuration("message-header=\"short\" ");
        QTest::newRow("configuration extended header, text 7 is raw, binary 7 is base16")
            << setConfigurationBody(1, TXTTyp(7), EncTyp(7), -1, -1)
            << configuration(
                   "message-header=\"extended\" text-data-format=\"raw\" binary-data-format=\"base16\" ");
        QTest::newRow("configuration formats")
            << setConfigurationBody(-1, TXT_TRANSLATED, ENC_B64MIME, -1, -1)
            << configuration("text-data-format=\"translated\" binary-data-format=\"base64-mime\" ");
        QTest::newRow("configuration all and base2")
            << setConfigurationBody(-1, TXT_ALL, ENC_BIN, -1, -1)
            << configuration("text-data-format=\"all\" binary-data-format=\"base2\" ");
        QTest::newRow("configuration base64") << setConfigurationBody(-1, TXTTyp(-1), ENC_B64, -1, -1)
                                              << configuration("binary-data-format=\"base64\" ");
        QTest::newRow("indicators 6000 and fft 100 as given")
            << setConfigurationBody(-1, TXTTyp(-1), EncTyp(-1), 6000, 100)
            << configuration(
                   "information-indicators-interval-per-minute=\"6000\" fft-interval-per-second=\"100\" ");
        QTest::newRow("indicators above 6000 and fft above 100 one over")
            << setConfigurationBody(-1, TXTTyp(-1), EncTyp(-1), 6500, 250)
            << configuration(
                   "information-indicators-interval-per-minute=\"6001\" fft-interval-per-second=\"101\" ");
        QTest::newRow("configuration negative values other than -1 pass")
            << setConfigurationBody(-1, TXTTyp(-1), EncTyp(-1), -5, -1)
            << configuration("information-indicators-interval-per-minute=\"-5\" ");

        // Input: translation before gain; replacements of out-of-range values.
        QTest::newRow("input nothing set") << setInputBody(-1, -1, -1, AGCTyp(-1)) << QByteArray();
        QTest::newRow("input source 7 becomes 1")
            << setInputBody(7, -1, -1, AGCTyp(-1)) << parameterList(parameter("input", "inp1"));
        QTest::newRow("input source 6 stays")
            << setInputBody(6, -1, -1, AGCTyp(-1)) << parameterList(parameter("input", "inp6"));
        QTest::newRow("gain 0 becomes 50")
            << setInputBody(-1, 0, -1, AGCTyp(-1)) << parameterList(parameter("inputgain", "50"));
        QTest::newRow("translation at its maximum") << setInputBody(-1, -1, 21500000, AGCTyp(-1))
                                                    << parameterList(parameter("translation", "21500000"));
        QTest::newRow("translation above its maximum becomes 1")
            << setInputBody(-1, -1, 21500001, AGCTyp(-1)) << parameterList(parameter("translation", "1"));
        QTest::newRow("agc on and low-noise")
            << setInputBody(-1, -1, -1, AGC_LOWNOISE) << parameterList(parameter("agc", "low-noise"));
        QTest::newRow("agc unknown is off")
            << setInputBody(-1, -1, -1, AGCTyp(9)) << parameterList(parameter("agc", "off"));

        QTest::newRow("als start") << setAlsBody(ALS_START) << parameterList(parameter("als", "start"));
        QTest::newRow("als stop") << setAlsBody(ALS_STOP) << parameterList(parameter("als", "stop"));
        QTest::newRow("als 5 has an empty value")
            << setAlsBody(ALSTyp(5)) << parameterList(parameter("als", ""));

        QTest::newRow("mode nothing set") << setModeBody({}, {}, -1, -1, -1, {}, false) << QByteArray();
        QTest::newRow("mode in order, lower case")
            << setModeBody("ACARS", "Ascii", 2400, 1000, 0, "ITA2", true)
            << parameterList(parameter("modulation", "acars") + parameter("code", "ascii") +
                             parameter("speed", "2400") + parameter("shift", "1000") +
                             parameter("polarity", "normal") + parameter("alphabet", "ita2") +
                             parameter("auto-mode", "on"));
        QTest::newRow("shift 20 becomes 50, polarity 1 inverse")
            << setModeBody({}, {}, -1, 20, 1, {}, false)
            << parameterList(parameter("shift", "50") + parameter("polarity", "inverse"));
        QTest::newRow("fractional speed")
            << setModeBody({}, {}, 45.45, -1, -1, {}, false) << parameterList(parameter("speed", "45.45"));

        QTest::newRow("center 99 becomes 1800, afc on")
            << setFrequencyBody(99, AFC_ON)
            << parameterList(parameter("center", "1800") + parameter("afc", "on"));
        QTest::newRow("center 22000 stays")
            << setFrequencyBody(22000, AFCTyp(-1)) << parameterList(parameter("center", "22000"));
        QTest::newRow("frequency nothing set") << setFrequencyBody(-1, AFCTyp(-1)) << QByteArray();

        QTest::newRow("filter bandwidth above 3600 becomes 3600")
            << setFilterBody(-1, 4000) << parameterList(parameter("passband-bandwidth", "3600"));
        QTest::newRow("filter center below 100 becomes 1800")
            << setFilterBody(50, 2400)
            << parameterList(parameter("passband-center", "1800") + parameter("passband-bandwidth", "2400"));
    }
    void bodies() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        QCOMPARE(body, expected);
    }

    void doublesUseAPointWhateverTheLocale_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("integral without point") << 2400.0 << QByteArray("2400");
        QTest::newRow("fraction") << 0.5 << QByteArray("0.5");
        QTest::newRow("negative fraction") << -1.25 << QByteArray("-1.25");
        QTest::newRow("15 significant digits") << 1.0 / 3.0 << QByteArray("0.333333333333333");
    }
    void doublesUseAPointWhateverTheLocale() {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const char* c =
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may be absent; Qt's default is what counts
        QCOMPARE(formatDouble(value), text);
        QLocale::setDefault(before);
        if (c != nullptr) {
            std::setlocale(LC_NUMERIC, "C");
        }
    }
};

QTEST_GUILESS_MAIN(TestCardRequests)
#include "test_card_requests.moc"
