// zarvex's command line, read before the application exists, and the data folder the desktop
// entry's --data-home keeps the store and the log in.
#include "app/command_line.h"
#include "app/data_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <sys/stat.h>

using app::CommandLine;

class TstCommandLine : public QObject {
    Q_OBJECT

private slots:
    void readsTheCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<bool>("dataHome");
        QTest::addColumn<QString>("error");

        using A = CommandLine::Action;
        QTest::newRow("nothing runs in the current folder") << QStringList{} << A::Run << false << "";
        QTest::newRow("data home") << QStringList{"--data-home"} << A::Run << true << "";
        QTest::newRow("help") << QStringList{"--help"} << A::ShowHelp << false << "";
        QTest::newRow("short help wins over a bad option after it")
            << QStringList{"-h", "--bogus"} << A::ShowHelp << false << "";
        QTest::newRow("version") << QStringList{"--version"} << A::ShowVersion << false << "";
        QTest::newRow("short version") << QStringList{"-v"} << A::ShowVersion << false << "";
        QTest::newRow("Qt option with its value passes")
            << QStringList{"-platform", "offscreen", "--data-home"} << A::Run << true << "";
        QTest::newRow("Qt option with two dashes passes")
            << QStringList{"--style", "Fusion"} << A::Run << false << "";
        QTest::newRow("Qt option without a value passes") << QStringList{"-reverse"} << A::Run << false << "";
        QTest::newRow("Qt option missing its value")
            << QStringList{"-platform"} << A::Fail << false << "missing value after '-platform'";
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << A::Fail << false << "unknown option '--bogus'";
        QTest::newRow("unknown option after a good one")
            << QStringList{"--data-home", "-x"} << A::Fail << false << "unknown option '-x'";
        QTest::newRow("stray argument")
            << QStringList{"file.db"} << A::Fail << false << "unexpected argument 'file.db'";
        QTest::newRow("a lone dash") << QStringList{"-"} << A::Fail << false << "unexpected argument '-'";
        QTest::newRow("value of a Qt option is not read as an option")
            << QStringList{"-style", "--bogus"} << A::Run << false << "";
    }

    void readsTheCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(bool, dataHome);
        QFETCH(QString, error);
        arguments.prepend(QStringLiteral("zarvex"));
        const CommandLine line = app::parseCommandLine(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.dataHome, dataHome);
        QCOMPARE(line.error, error);
    }

    void helpListsEveryOption() {
        const QString help = app::helpText();
        QVERIFY(help.startsWith(QStringLiteral("Usage: zarvex")));
        for (const app::ProgramOption& option : app::programOptions()) {
            QVERIFY2(help.contains(QString::fromUtf8(option.names.data(), qsizetype(option.names.size()))),
                     option.names.data());
        }
        QVERIFY(app::usageLine().startsWith(QStringLiteral("Usage: zarvex ")));
        QVERIFY(!app::usageLine().contains(QLatin1Char('\n')));
    }

    void findsTheDataFolder_data() {
        QTest::addColumn<QString>("xdgDataHome");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("folder");

        QTest::newRow("XDG_DATA_HOME") << "/srv/data"
                                       << "/home/op"
                                       << "/srv/data/zarvex";
        QTest::newRow("XDG_DATA_HOME with a trailing slash") << "/srv/data/"
                                                             << "/home/op"
                                                             << "/srv/data/zarvex";
        QTest::newRow("unset: under HOME") << ""
                                           << "/home/op"
                                           << "/home/op/.local/share/zarvex";
        QTest::newRow("relative XDG_DATA_HOME is ignored") << "data"
                                                           << "/home/op"
                                                           << "/home/op/.local/share/zarvex";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
        QTest::newRow("relative HOME") << ""
                                       << "op"
                                       << "";
    }

    void findsTheDataFolder() {
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, home);
        QFETCH(QString, folder);
        const std::optional<QString> found = app::dataHomeFolder(xdgDataHome, home);
        QCOMPARE(found.value_or(QString()), folder);
    }

    void entersTheDataFolderMakingItPrivate() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString previous = QDir::currentPath();
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("share")).toLocal8Bit());
        QString folder;
        QString error;
        const bool entered = app::enterDataHome(&folder, &error);
        const QString current = QDir::currentPath();
        QDir::setCurrent(previous);
        QVERIFY2(entered, qPrintable(error));
        QCOMPARE(folder, root.filePath(QStringLiteral("share/zarvex")));
        QCOMPARE(current, folder);
        for (const QString& made : {folder, root.filePath(QStringLiteral("share"))}) {
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(made).constData(), &status), 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
        }
        // A second start finds it there.
        QVERIFY2(app::enterDataHome(&folder, &error), qPrintable(error));
        QDir::setCurrent(previous);
    }

    void saysWhyItCannotMakeTheDataFolder() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QFile blocker(root.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString previous = QDir::currentPath();
        qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
        QString folder;
        QString error;
        QVERIFY(!app::enterDataHome(&folder, &error));
        QCOMPARE(QDir::currentPath(), previous);
        QVERIFY2(error.startsWith(blocker.fileName() + QStringLiteral("/zarvex: ")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
