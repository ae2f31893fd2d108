#include "tests/store/jet/mdb_tools.h"

#include <QProcess>
#include <QStandardPaths>

namespace jettest {

bool mdbToolsPresent() {
    for (const char* tool : {"mdb-ver", "mdb-tables", "mdb-schema", "mdb-export", "mdb-count"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            return false;
        }
    }
    return true;
}

ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        run.err = "did not finish: " + program.toUtf8();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

ExportedTable exportTable(const std::string& fileName, const std::string& table) {
    const ToolRun run =
        runTool(QStringLiteral("mdb-export"),
                {QStringLiteral("-H"), QStringLiteral("-Q"), QStringLiteral("-e"), QStringLiteral("-d"),
                 QStringLiteral("\t"), QString::fromStdString(fileName), QString::fromStdString(table)});
    ExportedTable result;
    result.err = run.err;
    result.ok = run.exitCode == 0;
    QString text = QString::fromUtf8(run.out);
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    if (!text.isEmpty()) {
        result.rows = text.split(QLatin1Char('\n'));
    }
    return result;
}

int countRows(const std::string& fileName, const std::string& table) {
    const ToolRun run = runTool(QStringLiteral("mdb-count"),
                                {QString::fromStdString(fileName), QString::fromStdString(table)});
    bool ok = false;
    const int count = QString::fromUtf8(run.out).trimmed().toInt(&ok);
    return run.exitCode == 0 && run.err.isEmpty() && ok ? count : -1;
}

QString exportedText(const std::string& latin1) {
    QString out;
    for (char c : latin1) {
        switch (c) {
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        default:
            out += QChar(static_cast<unsigned char>(c));
        }
    }
    return out;
}

} // namespace jettest
