#pragma once
// Every app test runs with its own settings folder and its own current directory, both temporary,
// so that the user's settings and files are never touched and each test starts from nothing.

#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

namespace testenv {

class Sandbox {
public:
    Sandbox() {
        QVERIFY2(m_root.isValid(), "temporary directory");
        QDir(m_root.path()).mkpath(QStringLiteral("config"));
        QDir(m_root.path()).mkpath(QStringLiteral("cwd"));
        qputenv("XDG_CONFIG_HOME", configDir().toLocal8Bit());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configDir());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(workDir());
    }
    ~Sandbox() { QDir::setCurrent(m_oldCwd); }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QString configDir() const { return m_root.filePath(QStringLiteral("config")); }
    QString workDir() const { return m_root.filePath(QStringLiteral("cwd")); }
    QString settingsFile() const { return configDir() + QStringLiteral("/Tollaris Software/Zarvex.ini"); }

private:
    QTemporaryDir m_root;
    QString m_oldCwd;
};

} // namespace testenv
