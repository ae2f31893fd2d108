// The table of settings keys and the start-up check of the settings file against it: unknown keys
// and sections named with the nearest known one, bytes that are not UTF-8 shown escaped, a bounded
// number of lines however long the file.
#include "station/settings_keys.h"
#include "test_env.h"

#include <QFile>
#include <QSet>
#include <QtTest>

// Each private slot is a Qt Test case; a slot ending in _data fills the rows that QFETCH reads in
// the slot of the same name without that suffix.
class TestSettingsKeys : public QObject {
    Q_OBJECT

    static QStringList check(const QByteArray& content) {
        // The checker takes a file name, so the bytes go through a real temporary file; close()
        // flushes them while the file stays on disk until the QTemporaryFile goes out of scope.
        QTemporaryFile file;
        if (!file.open()) {
            // A single marker line matches no expected list, so a case fails here rather than
            // passing with no warnings.
            return {QStringLiteral("<cannot write>")};
        }
        file.write(content);
        file.close();
        return station::checkSettingsFile(file.fileName());
    }

private slots:
    void everyKeyOnceWithABoundAndAMeaning() {
        QSet<QString> names;
        for (const station::SettingKey& key : station::kSettingKeys) {
            // The name is converted with its explicit length as Latin-1, so no terminating null is
            // needed.
            const QString name = QString::fromLatin1(key.name.data(), qsizetype(key.name.size()));
            // The name itself is the failure message, so a repeated key names itself.
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            QVERIFY(key.maxLength > 0);
            QVERIFY(!key.description.empty());
            QVERIFY(int(key.defaultValue.size()) <= key.maxLength);
        }
    }

    void nearestKnownKey_data() {
        QTest::addColumn<QString>("name");
        // An empty QString stands for no suggestion.
        QTest::addColumn<QString>("nearest"); // "" : none near enough
        QTest::newRow("two letters swapped")
            << QStringLiteral("FeedUdpTraget") << QStringLiteral("FeedUdpTarget");
        QTest::newRow("a letter left out") << QStringLiteral("HostPrt") << QStringLiteral("HostPort");
        QTest::newRow("another case") << QStringLiteral("hostname") << QStringLiteral("HostName");
        QTest::newRow("a short key in another case") << QStringLiteral("x") << QStringLiteral("X");
        // "Z" is one letter away from "X" yet gets no suggestion, while "x" gets "X": a one-letter
        // key is matched across case only, not across a changed letter.
        QTest::newRow("a short key of another letter") << QStringLiteral("Z") << QString();
        QTest::newRow("nothing like any key") << QStringLiteral("Colour") << QString();
        QTest::newRow("a very long key") << QString(100000, u'H') << QString();
    }
    void nearestKnownKey() {
        QFETCH(QString, name);
        QFETCH(QString, nearest);
        QCOMPARE(station::nearestSettingKey(name), nearest);
    }

    void fileCheckedAgainstTheTable_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("known keys say nothing")
            << QByteArray("[General]\nHostName=h\nCardNumber=1\nWebPassword=x\n; a comment\n\n")
            << QStringList();
        // Lines before any section header count as [General], so no warning results.
        QTest::newRow("keys before any section are [General]'s")
            << QByteArray("CardNumber=1\n") << QStringList();
        QTest::newRow("a misspelt key")
            << QByteArray("[General]\r\nFeedUdpTraget=1.2.3.4:5\r\n")
            << QStringList{QStringLiteral("settings line 2: unknown key \"FeedUdpTraget\" is not read: did "
                                          "you mean \"FeedUdpTarget\"?")};
        // Both warnings are expected, and CardNumber is not reported as unknown, because its
        // section is not read at all.
        QTest::newRow("a misspelt section, and nothing read")
            << QByteArray("[Genral]\nCardNumber=1\n")
            << QStringList{
                   QStringLiteral("settings line 1: section [Genral] is not read: did you mean [General]?"),
                   QStringLiteral("settings file has no [General] section: no value in it is read")};
        QTest::newRow("another section")
            << QByteArray("[General]\nCardNumber=1\n[Window]\nX=1\n")
            << QStringList{QStringLiteral(
                   "settings line 3: section [Window] is not read; every value belongs in [General]")};
        // \xff, and \xc3 followed by "(", are not valid UTF-8, and \x1b is a control byte; each is
        // shown as \xNN, while "(" stays as it is.
        QTest::newRow("bytes that are not UTF-8 are escaped")
            << QByteArray("[General]\nHostName=ab\xff\xc3(\x1b\n")
            << QStringList{QStringLiteral(
                   "settings line 2: \"HostName\" holds bytes that are not UTF-8: \"ab\\xff\\xc3(\\x1b\"")};
        // For a password key, only the fact is reported, never the value.
        QTest::newRow("a secret's bytes are never shown")
            << QByteArray("[General]\nFeedMqttPassword=s3cr\xff\n")
            << QStringList{
                   QStringLiteral("settings line 2: \"FeedMqttPassword\" holds bytes that are not UTF-8")};
        QTest::newRow("an unknown key that is not UTF-8")
            << QByteArray("[General]\nHost\xffName=1\n")
            << QStringList{QStringLiteral(
                   "settings line 2: unknown key \"Host\\xffName\" is not read: did you mean \"HostName\"?")};
    }
    void fileCheckedAgainstTheTable() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, warnings);
        QCOMPARE(check(content), warnings);
    }

    // With 1000 unknown keys, the list holds kMaxSettingsWarnings lines plus one summary line that
    // counts the remaining 1000 - kMaxSettingsWarnings.
    void manyUnknownKeysGiveABoundedNumberOfLines() {
        QByteArray content("[General]\n");
        for (int i = 0; i < 1000; ++i) {
            content += "Unknown" + QByteArray::number(i) + "=" + QByteArray(10, 'v') + "\n";
        }
        const QStringList warnings = check(content);
        QCOMPARE(warnings.size(), station::kMaxSettingsWarnings + 1);
        QCOMPARE(
            warnings.last(),
            QStringLiteral("%1 more settings lines like these").arg(1000 - station::kMaxSettingsWarnings));
    }

    // Control characters are shown as \xNN, and a long value is cut at 200 characters with the
    // rest counted: 5000000 - 200 = 4999800.
    void valuesShownCutAndEscaped() {
        QCOMPARE(station::shownSetting(QStringLiteral("a\x01"
                                                      "b")),
                 QStringLiteral("a\\x01b"));
        const QString shown = station::shownSetting(QString(5000000, u'h'));
        QCOMPARE(shown, QString(200, u'h') + QStringLiteral("... (4999800 more characters)"));
        // Valid UTF-8 (\xc3\xbc, that is ü) is decoded, and only the stray \xff is escaped.
        QCOMPARE(station::escapedBytes("Z\xc3\xbcrich\xff"), QStringLiteral("Z\u00fcrich\\xff"));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSettingsKeys)
#include "tst_settings_keys.moc"
