// The web server as a part of the station (station/web_output.*): started from the settings on
// its own thread, it serves what the station's thread changes (card, messages of the day, a
// failing output with its reason, counts by label) as soon as it changed, carries the archive's
// messages to live clients in order and counts them delivered; a bad map tile template is one
// settings problem naming the key while the server runs without tiles.

#include "station/archive_output.h"
#include "station/output_health.h"
#include "station/registry.h"
#include "station/station.h"
#include "station/web_output.h"
#include "tests/web/web_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace webtest;

namespace {

acars::MessageRecord record(const char* label, bool accepted = true) {
    acars::MessageRecord record;
    record.message.Label = label;
    if (!accepted) {
        record.rejection = acars::Rejection::MissingMode;
    }
    return record;
}

} // namespace

class WebOutputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void statusAndLiveFollowTheStation();
    void badMapTilesIsASettingsProblem();

private:
    void writeSettings(const QString& tiles) {
        QSettings file(QSettings::IniFormat, QSettings::UserScope, station::Registry::kOrganisation,
                       station::Station::AppKey);
        file.clear();
        file.setValue(QLatin1String(web::kListenSetting), QStringLiteral("127.0.0.1:0"));
        file.setValue(QLatin1String(web::kMapTilesSetting), tiles);
        file.sync();
    }
    QJsonObject get(QNetworkAccessManager& manager, const QString& base, const QString& path,
                    QByteArray* raw = nullptr) {
        const Reply reply = send(manager, "GET", QUrl(base + path));
        if (raw != nullptr) {
            *raw = reply.body;
        }
        return QJsonDocument::fromJson(reply.body).object();
    }

    QTemporaryDir m_config;
};

void WebOutputTest::initTestCase() {
    QVERIFY(m_config.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
}

void WebOutputTest::statusAndLiveFollowTheStation() {
    writeSettings(QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"));
    station::OutputHealth health;
    station::ArchiveOutput archive(health);
    station::WebOutput web(health, archive);
    QString url;
    QStringList notes;
    QStringList problems;
    const std::unique_ptr<QSettings> key = station::Registry::openKey(station::Station::AppKey);
    QCOMPARE(web.start(*key, &url, &notes, &problems), QString());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QVERIFY(url.startsWith(QStringLiteral("http://127.0.0.1:")));
    const QString base = url.chopped(1);

    QWebSocket live;
    QList<qint64> ids;
    connect(&live, &QWebSocket::textMessageReceived, this, [&ids](const QString& text) {
        ids << qint64(QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("id")).toDouble());
    });
    QUrl liveUrl(base + QStringLiteral("/api/live"));
    liveUrl.setScheme(QStringLiteral("ws"));
    QVERIFY(openSocket(live, liveUrl));

    // The station's thread changes things; the server's thread serves them at once. As in the
    // station, the outputs have told what became of a text before the web output counts it.
    web.setCardConnected(true);
    for (int i = 0; i < 3; ++i) {
        web.countRecord(record("H1"));
    }
    health.failed(station::Output::Store, QStringLiteral("/var/lib/zarvexd/Zarvex.db"),
                  QStringLiteral("disk full"));
    web.countRecord(record("5Z"));
    web.countRecord(record("H1", false));
    QNetworkAccessManager manager;
    QJsonObject status = get(manager, base, QStringLiteral("/api/status"));
    QCOMPARE(status.value(QStringLiteral("card_connected")).toBool(), true);
    QCOMPARE(status.value(QStringLiteral("messages_today")).toInt(), 4);
    QCOMPARE(status.value(QStringLiteral("map_tiles")).toString(),
             QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"));
    const QJsonArray failing = status.value(QStringLiteral("outputs_failing")).toArray();
    QCOMPARE(failing.size(), 1);
    QCOMPARE(failing[0].toObject().value(QStringLiteral("output")).toString(), QStringLiteral("store"));
    QCOMPARE(failing[0].toObject().value(QStringLiteral("reason")).toString(), QStringLiteral("disk full"));
    QCOMPARE(failing[0].toObject().value(QStringLiteral("missed")).toInt(), 1);
    QByteArray metrics;
    get(manager, base, QStringLiteral("/metrics"), &metrics);
    QVERIFY2(metrics.contains("zarvex_messages_total{label=\"H1\"} 3\n"), metrics.constData());
    QVERIFY(metrics.contains("zarvex_messages_total{label=\"5Z\"} 1\n"));
    QVERIFY(metrics.contains("zarvex_rejected_texts_total 1\n"));
    QVERIFY(metrics.contains("zarvex_output_messages_total{output=\"store\",outcome=\"missed\"} 1\n"));

    // The archive's messages reach the live client in their order, each delivered by the web
    // output.
    for (qint64 id = 1; id <= 50; ++id) {
        emit archive.messageArchived(id, "{\"id\":" + QByteArray::number(id) + ",\"label\":\"H1\"}");
    }
    QTRY_COMPARE(ids.size(), 50);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        QCOMPARE(ids[i], i + 1);
    }
    QCOMPARE(health.deliveredTotal(station::Output::Web), quint64(50));
    QVERIFY(!health.failing(station::Output::Web));

    web.setCardConnected(false);
    health.delivered(station::Output::Store);
    status = get(manager, base, QStringLiteral("/api/status"));
    QCOMPARE(status.value(QStringLiteral("card_connected")).toBool(), false);
    QVERIFY(status.value(QStringLiteral("outputs_failing")).toArray().isEmpty());

    web.stop();
    QTRY_COMPARE(live.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(web.url(), QString());
}

void WebOutputTest::badMapTilesIsASettingsProblem() {
    writeSettings(QStringLiteral("ftp://tiles.example/{z}/{x}/{y}.png"));
    station::OutputHealth health;
    station::ArchiveOutput archive(health);
    station::WebOutput web(health, archive);
    QString url;
    QStringList notes;
    QStringList problems;
    const std::unique_ptr<QSettings> key = station::Registry::openKey(station::Station::AppKey);
    QCOMPARE(web.start(*key, &url, &notes, &problems), QString());
    QCOMPARE(problems.size(), 1);
    QVERIFY2(problems.front().startsWith(QStringLiteral("WebMapTiles \"ftp://tiles.example/")),
             qPrintable(problems.front()));
    QVERIFY(problems.front().endsWith(QStringLiteral("the map shows no tiles")));
    // The server runs, without tiles and without a widened policy.
    QVERIFY(!url.isEmpty());
    QVERIFY(!health.failing(station::Output::Web));
    QNetworkAccessManager manager;
    QCOMPARE(get(manager, url.chopped(1), QStringLiteral("/api/status"))
                 .value(QStringLiteral("map_tiles"))
                 .toString(),
             QString());
    const Reply page = send(manager, "GET", QUrl(url));
    QVERIFY(!page.header("Content-Security-Policy").contains("tiles.example"));
}

QTEST_MAIN(WebOutputTest)
#include "tst_web_output.moc"
