#include "tests/store/jet/mdb_tools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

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

int jsonRows(const std::string& fileName, const std::string& table) {
    const ToolRun run = runTool(QStringLiteral("mdb-json"),
                                {QString::fromStdString(fileName), QString::fromStdString(table)});
    if (run.exitCode != 0) {
        return -1;
    }
    int rows = 0;
    for (const QByteArray& line : run.out.split('\n')) {
        rows += line.trimmed().startsWith('{') ? 1 : 0;
    }
    return rows;
}

ReaderRun runMdbReader(const std::string& fileName) {
    ReaderRun result;
    const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZARVEX_MDB_READER"));
    if (dir.isEmpty() || !QFile::exists(dir + QStringLiteral("/node_modules/mdb-reader/package.json"))) {
        result.error = QStringLiteral("mdb-reader is not installed in \"") + dir +
                       QStringLiteral("\" (ZARVEX_MDB_READER): run scripts/install-deps.sh");
        return result;
    }
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/read-XXXXXX.mjs"));
    if (!script.open()) {
        result.error = QStringLiteral("cannot write the reader's script");
        return result;
    }
    script.write("import { readFileSync } from 'fs';\n"
                 "const { default: MDBReader } = await import(process.argv[2]);\n"
                 "const reader = new MDBReader(readFileSync(process.argv[3]));\n"
                 "for (const name of reader.getTableNames()) {\n"
                 "  const t = reader.getTable(name);\n"
                 "  const data = t.getData();\n"
                 "  console.log(JSON.stringify({table: name, rowCount: t.rowCount, rows: data.length,\n"
                 "    planes: name === 'Planes' ? data.map(r => r.Data) : undefined}));\n"
                 "}\n");
    script.close();
    const QString module =
        QUrl::fromLocalFile(dir + QStringLiteral("/node_modules/mdb-reader/lib/node/index.js")).toString();
    const ToolRun run = runTool(QStringLiteral("node"), {script.fileName(), module, QString::fromStdString(fileName)});
    if (run.exitCode != 0) {
        result.error = QString::fromUtf8(run.err).left(400);
        return result;
    }
    for (const QByteArray& line : run.out.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty()) {
            continue;
        }
        const QString name = o.value(QStringLiteral("table")).toString();
        result.tables[name] = ReaderTable{o.value(QStringLiteral("rowCount")).toInt(-1),
                                          o.value(QStringLiteral("rows")).toInt(-1)};
        if (name == QStringLiteral("Planes")) {
            for (const QJsonValue v : o.value(QStringLiteral("planes")).toArray()) {
                result.planesData << v.toString();
            }
        }
    }
    result.ok = true;
    return result;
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
