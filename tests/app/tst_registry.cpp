// The settings store on its INI file: defaults, round trips, malformed values, and that reading
// never creates anything.
#include "station/registry.h"
#include "station/settings.h"
#include "test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using station::Registry;

namespace {
const QString kApp = QStringLiteral("Zarvex");

// Writes the bytes straight to the path, creating any missing parent folders first, so a test can
// plant content the store's own writer would never produce. On a failed open, QVERIFY returns only
// from this helper, not from the calling test.
void writeRaw(const QString& file, const QByteArray& text) {
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

// Every test function runs in a fresh sandbox, made in init and dropped in cleanup, so files
// written by one test never reach the next; settingsFile() gives the path the store is expected to
// use inside it.
class TestRegistry : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Sandbox> m_box;

private slots:
    void init() { m_box = std::make_unique<testenv::Sandbox>(); }
    void cleanup() { m_box.reset(); }

    // With nothing on disk, every field must come back as its default. The final two checks then
    // prove that reading created neither the settings file nor its folder.
    void emptyStoreGivesTheDefaultsAndCreatesNothing() {
        const station::Settings s = station::Settings::read(kApp);
        QCOMPARE(s.hostName, QString());
        QCOMPARE(s.hostPort, 33234);
        QCOMPARE(s.cardType, -1);
        QCOMPARE(s.cardNumber, -1);
        QCOMPARE(s.ifInput, 2);
        QCOMPARE(s.ifFreqs, 21398200);
        QCOMPARE(s.database, 1);
        QCOMPARE(station::readInt16Setting(kApp, QStringLiteral("X"), 1234), std::optional<std::int16_t>(1234));
        QVERIFY(!QFileInfo::exists(m_box->settingsFile()));
        QVERIFY(!QFileInfo::exists(QFileInfo(m_box->settingsFile()).path()));
    }

    // One write is enough to create the file. canonicalFilePath is empty for a path that does not
    // exist, so the comparison alone would pass if both were missing; the check that follows rules
    // that out.
    void fileLiesUnderTheOrganisation() {
        QVERIFY(Registry::WriteSetting(kApp, QStringLiteral("HostName"), QStringLiteral("card.example")));
        QCOMPARE(QFileInfo(Registry::fileName(kApp)).canonicalFilePath(),
                 QFileInfo(m_box->settingsFile()).canonicalFilePath());
        QVERIFY(QFileInfo::exists(m_box->settingsFile()));
    }

    // The rows cover both ends of the 32-bit range. The -1 row proves all 32 bits survive storage,
    // so -1 must not come back as 4294967295.
    void numbersRoundTrip_data() {
        QTest::addColumn<int>("value");
        QTest::newRow("port") << 33234;
        QTest::newRow("minus one keeps all bits") << -1;
        QTest::newRow("largest 32-bit") << 2147483647;
        QTest::newRow("smallest 32-bit") << (-2147483647 - 1);
    }
    void numbersRoundTrip() {
        QFETCH(int, value);
        QVERIFY(Registry::WriteSetting(kApp, QStringLiteral("HostPort"), std::int32_t{value}));
        QCOMPARE(Registry::ReadSetting(kApp, QStringLiteral("HostPort"), 7), value);
    }

    // A double written to an integer setting is rounded half to even. For example, 2.5 goes to 2,
    // 3.5 to 4, and -0.5 to 0 rather than -1; 2.6 is not a tie and goes to 3.
    void fractionsRoundHalvesToEven_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("stored");
        QTest::newRow("2.5 to 2") << 2.5 << 2;
        QTest::newRow("3.5 to 4") << 3.5 << 4;
        QTest::newRow("-0.5 to 0") << -0.5 << 0;
        QTest::newRow("2.6 to 3") << 2.6 << 3;
    }
    void fractionsRoundHalvesToEven() {
        QFETCH(double, value);
        QFETCH(int, stored);
        QVERIFY(Registry::WriteSetting(kApp, QStringLiteral("IF-Freqs"), value));
        QCOMPARE(Registry::ReadSetting(kApp, QStringLiteral("IF-Freqs"), 0), stored);
    }

    // 1e12 does not fit in 32 bits, so WriteSetting returns false. The read then gives the default
    // 5, which shows no truncated value was stored either.
    void numberBeyond32BitsIsNotWritten() {
        QVERIFY(!Registry::WriteSetting(kApp, QStringLiteral("IF-Freqs"), 1e12));
        QCOMPARE(Registry::ReadSetting(kApp, QStringLiteral("IF-Freqs"), 5), 5);
    }

    // Each row is a single raw INI line. Anything that is not a plain whole number within 32 bits
    // must give the default, including an empty value and an unquoted comma list, which QSettings
    // reads as a string list.
    void malformedValuesGiveTheDefault_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("word") << QByteArray("HostPort=abc");
        QTest::newRow("fraction") << QByteArray("HostPort=1.5");
        QTest::newRow("beyond 32 bits") << QByteArray("HostPort=4294967296");
        QTest::newRow("empty") << QByteArray("HostPort=");
        QTest::newRow("list") << QByteArray("HostPort=1, 2");
    }
    void malformedValuesGiveTheDefault() {
        QFETCH(QByteArray, line);
        // The line goes under [General], the section QSettings uses for keys outside any group.
        writeRaw(m_box->settingsFile(), "[General]\n" + line + "\n");
        QCOMPARE(Registry::ReadSetting(kApp, QStringLiteral("HostPort"), 33234), 33234);
    }

    // X=40000 is above the int16 maximum of 32767, so the read gives nullopt, while Y=300 fits.
    // CardNumber=70000 is out of range in the same way, so Settings::read keeps -1.
    void sixteenBitValueOutOfRangeIsRefused() {
        writeRaw(m_box->settingsFile(), "[General]\nX=40000\nY=300\nCardNumber=70000\n");
        QCOMPARE(station::readInt16Setting(kApp, QStringLiteral("X"), 0), std::nullopt);
        QCOMPARE(station::readInt16Setting(kApp, QStringLiteral("Y"), 0), std::optional<std::int16_t>(300));
        QCOMPARE(station::Settings::read(kApp).cardNumber, -1);
    }

    void textWithAndWithoutNulReadsTheSame() {
        {
            // The store's own format, scope, organisation and application name reach the very file
            // Registry reads. The block ends before the reads, so this QSettings is destroyed and
            // its values are written out first.
            QSettings raw(QSettings::IniFormat, QSettings::UserScope, Registry::kOrganisation, kApp);
            // The value ends in a NUL character; the read must still give exactly "host", the same
            // as the value without it.
            raw.setValue(QStringLiteral("A"), QStringLiteral("host") + QChar(0));
            raw.setValue(QStringLiteral("B"), QStringLiteral("host"));
        }
        QCOMPARE(Registry::ReadSetting(kApp, QStringLiteral("A"), "x"), QStringLiteral("host"));
        QCOMPARE(Registry::ReadSetting(kApp, QStringLiteral("B"), "x"), QStringLiteral("host"));
    }

    // A stored empty string counts as absent, so the read gives the default "dflt" rather than an
    // empty name.
    void emptyTextGivesTheDefault() {
        QVERIFY(Registry::WriteSetting(kApp, QStringLiteral("HostName"), QString()));
        QCOMPARE(Registry::ReadSetting(kApp, QStringLiteral("HostName"), "dflt"), QStringLiteral("dflt"));
    }

    // writeCardSettings must round-trip the six card fields. Database is not set here and is
    // expected back as 1, the same value an empty store gives.
    void cardSettingsAreWrittenAndReadBack() {
        station::Settings s;
        s.hostName = QStringLiteral("10.0.0.2");
        s.hostPort = 4000;
        s.cardType = 0;
        s.cardNumber = 3;
        s.ifInput = 4;
        s.ifFreqs = 21400000;
        QVERIFY(s.writeCardSettings(kApp));
        const station::Settings r = station::Settings::read(kApp);
        QCOMPARE(r.hostName, s.hostName);
        QCOMPARE(r.hostPort, s.hostPort);
        QCOMPARE(r.cardType, s.cardType);
        QCOMPARE(r.cardNumber, s.cardNumber);
        QCOMPARE(r.ifInput, s.ifInput);
        QCOMPARE(r.ifFreqs, s.ifFreqs);
        QCOMPARE(r.database, 1);
    }

    // Every value that is stored but not taken is named with its key, the rejected value and what
    // was taken instead; a settings file that cannot be read is named with the system's words.
    void settingsProblemsNameTheRealCause_data() {
        QTest::addColumn<QByteArray>("file");   // contents; "<none>" no file, "<folder>" a folder
        QTest::addColumn<QString>("problem");   // a line that must be among the problems
        QTest::addColumn<int>("hostPort");
        QTest::addColumn<int>("cardNumber");
        QTest::newRow("no settings file") << QByteArray("<none>")
                                          << QStringLiteral("does not exist (No such file or directory)") << 33234 << -1;
        QTest::newRow("a folder where the file should be")
            << QByteArray("<folder>") << QStringLiteral("is a folder; every setting takes its default") << 33234 << -1;
        // A rejected value falls back only for its own key: HostPort takes 33234, while
        // CardNumber=1 from the same file is still taken.
        QTest::newRow("negative port")
            << QByteArray("[General]\nHostPort=-5\nCardNumber=1\n")
            << QStringLiteral("\"HostPort\" = \"-5\" rejected: not a TCP port (1 to 65535); 33234 taken instead")
            << 33234 << 1;
        QTest::newRow("port above 65535")
            << QByteArray("[General]\nHostPort=70000\n")
            << QStringLiteral("\"HostPort\" = \"70000\" rejected") << 33234 << -1;
        QTest::newRow("card number that is a word")
            << QByteArray("[General]\nCardNumber=one\n")
            << QStringLiteral("\"CardNumber\" = \"one\" rejected: not a 16-bit number; -1 taken instead") << 33234
            << -1;
        QTest::newRow("card number beyond 16 bits")
            << QByteArray("[General]\nCardNumber=70000\n") << QStringLiteral("\"CardNumber\" = \"70000\" rejected")
            << 33234 << -1;
        QTest::newRow("good values say nothing") << QByteArray("[General]\nHostPort=4000\nCardNumber=3\n")
                                                 << QString() << 4000 << 3;
        // Never opened: a FIFO holds whoever opens it until a writer comes.
        QTest::newRow("a FIFO where the file should be")
            << QByteArray("<fifo>")
            << QStringLiteral("is a FIFO, not a regular file; every setting takes its default") << 33234
            << -1;
        QTest::newRow("a device where the file should be")
            << QByteArray("<device>") << QStringLiteral("is a device, not a regular file") << 33234 << -1;
        // A host name of 70 KiB makes the whole file too large. The file is then refused as a
        // whole, so even CardNumber=1 is not taken and the card number stays -1.
        QTest::newRow("a file beyond any settings file's size")
            << QByteArray("[General]\nCardNumber=1\nHostName=") + QByteArray(70 * 1024, 'h') + "\n"
            << QStringLiteral("more than a settings file may hold") << 33234 << -1;
        // Database=9 falls back to 1, while CardNumber=2 in the same file is still taken.
        QTest::newRow("a store kind without a store takes the default")
            << QByteArray("[General]\nDatabase=9\nCardNumber=2\n")
            << QStringLiteral("\"Database\" = \"9\" rejected: not a store kind (0 none, 1 SQLite, 2 Jet); 1 "
                              "taken instead")
            << 33234 << 2;
        // The name is 254 characters long, one past the 253 the message names.
        QTest::newRow("a host name longer than any")
            << QByteArray("[General]\nHostName=") + QByteArray(254, 'h') + "\n"
            << QStringLiteral("rejected: longer than 253 characters; the "
                              "default taken instead")
            << 33234 << -1;
        // Inside the quotes, QSettings reads \x1b as the escape character. The problem line must
        // show it as the four characters \x1b, not as the raw byte.
        QTest::newRow("control characters in a value are shown escaped")
            << QByteArray("[General]\nHostPort=\"1\\x1b[2J\"\n")
            << QStringLiteral("\"HostPort\" = \"1\\x1b[2J\" rejected") << 33234 << -1;
        QTest::newRow("a rotation that is no period or size")
            << QByteArray("[General]\nLogRotate=weekly\n")
            << QStringLiteral("\"LogRotate\" = \"weekly\" rejected: not daily, hourly or a size") << 33234
            << -1;
    }
    void settingsProblemsNameTheRealCause() {
        QFETCH(QByteArray, file);
        QFETCH(QString, problem);
        QFETCH(int, hostPort);
        QFETCH(int, cardNumber);
        // The sentinel rows build the situation itself instead of writing bytes. "<fifo>" makes a
        // named pipe at the path, and "<device>" makes a symbolic link to /dev/zero there.
        if (file == "<folder>") {
            QVERIFY(QDir().mkpath(m_box->settingsFile()));
        } else if (file == "<fifo>" || file == "<device>") {
            QVERIFY(QDir().mkpath(QFileInfo(m_box->settingsFile()).path()));
            const QByteArray path = QFile::encodeName(m_box->settingsFile());
            // Both mkfifo and symlink return 0 on success, which this comparison checks before the
            // read.
            QCOMPARE(file == "<fifo>" ? ::mkfifo(path.constData(), 0644)
                                      : ::symlink("/dev/zero", path.constData()),
                     0);
        } else if (file != "<none>") {
            writeRaw(m_box->settingsFile(), file);
        }
        QStringList problems;
        const station::Settings s = station::Settings::read(kApp, &problems);
        QCOMPARE(s.hostPort, hostPort);
        QCOMPARE(int(s.cardNumber), cardNumber);
        // An empty expected problem means no problem may be reported at all. Otherwise the joined
        // list must contain the expected line, and on failure the whole list is printed.
        if (problem.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        } else {
            QVERIFY2(problems.join(QLatin1Char('\n')).contains(problem), qPrintable(problems.join(QLatin1Char('\n'))));
        }
    }

    // The settings reader over random bytes: it never fails, every value stays in its range, and
    // every problem names a key or the file.
    void randomSettingsFilesGiveDefaultsAndNamedProblems() {
        // The fixed seed makes every run draw the same 300 files, so any failure repeats.
        QRandomGenerator random(20261217);
        for (int run = 0; run < 300; ++run) {
            QByteArray bytes("[General]\n");
            // bounded excludes its upper end, so each file has one to seven lines. Each value
            // holds 0 to 23 bytes from 1 to 255, with no NUL, but newlines, '=', quotes and high
            // bytes can appear.
            const int lines = int(random.bounded(1, 8));
            const char* keys[] = {"HostName", "HostPort", "CardType", "CardNumber", "IF-Input", "IF-Freqs", "Database"};
            for (int i = 0; i < lines; ++i) {
                bytes += keys[random.bounded(7)];
                bytes += '=';
                const int length = int(random.bounded(0, 24));
                for (int j = 0; j < length; ++j) {
                    bytes += char(random.bounded(1, 256));
                }
                bytes += '\n';
            }
            writeRaw(m_box->settingsFile(), bytes);
            QStringList problems;
            const station::Settings s = station::Settings::read(kApp, &problems);
            // Of the values, only the port's range is checked here.
            QVERIFY(s.hostPort >= 1 && s.hostPort <= 65535);
            for (const QString& line : problems) {
                // Every problem must begin with a quoted key or with "settings file", and stay
                // under 300 characters, whatever bytes the value held.
                QVERIFY2(line.startsWith(QLatin1Char('"')) || line.startsWith(QStringLiteral("settings file")),
                         qPrintable(line));
                QVERIFY2(line.size() < 300, qPrintable(line));
            }
        }
    }

    void unwritableLocationReportsFalse() {
        // The organisation folder's place is taken by a plain file.
        writeRaw(QFileInfo(m_box->settingsFile()).path(), "not a folder");
        // The write must report false, and the read that follows must give the default 9, showing
        // nothing was stored.
        QVERIFY(!Registry::WriteSetting(kApp, QStringLiteral("HostPort"), std::int32_t{1}));
        QCOMPARE(Registry::ReadSetting(kApp, QStringLiteral("HostPort"), 9), 9);
    }
};

// This builds main around a QCoreApplication. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
