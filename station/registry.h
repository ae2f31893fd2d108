#pragma once
// The program's settings store. Each program keeps its values under one key, `sAppName`
// ("Zarvex"), of the organisation "Tollaris Software". On Linux the key is an INI file in the
// user's configuration folder (XDG_CONFIG_HOME, normally ~/.config), read and written through
// QSettings: "<config>/Tollaris Software/<sAppName>.ini".
//
// Numbers are 32-bit signed integers, texts are texts. Reading never creates the file; a value
// that is missing, unreadable or not of the asked type gives the caller's default. Writing
// creates the file and its folder on first use.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QSettings;

namespace station {

class Registry {
public:
    // Organisation part of the settings path.
    static const QString kOrganisation;

    // Number setting: the stored value when it is a decimal 32-bit integer, else `def`.
    static std::int32_t ReadSetting(const QString& sAppName, const QString& name, std::int32_t def);
    // Text setting: the stored text (a trailing NUL dropped); `def` when missing or empty.
    static QString ReadSetting(const QString& sAppName, const QString& name, const QString& def);
    static QString ReadSetting(const QString& sAppName, const QString& name, const char* def) {
        return ReadSetting(sAppName, name, QString::fromLatin1(def));
    }

    // Each returns true when the value reached the file.
    static bool WriteSetting(const QString& sAppName, const QString& name, std::int32_t value);
    // A fractional number is rounded to the nearest integer, halves to the even one; a value
    // outside the 32-bit range is not written.
    static bool WriteSetting(const QString& sAppName, const QString& name, double value);
    static bool WriteSetting(const QString& sAppName, const QString& name, const QString& value);

    // Full path of the settings file of `sAppName` (it may not exist).
    static QString fileName(const QString& sAppName);
    // Why the settings file cannot be read, with the system's own words ("does not exist (No such
    // file or directory)", "cannot be read (Permission denied)", "is a folder"); empty when it
    // can be read.
    static QString fileProblem(const QString& sAppName);
    // The value of `name` as the file holds it, for reports; nullopt when nothing is stored.
    static std::optional<QString> storedText(const QString& sAppName, const QString& name);

    // Why the settings file is never handed to QSettings, which would wait on a FIFO until a writer
    // came and read a device or a huge file for ever: a FIFO, device, socket or folder in its
    // place, or a file over kMaxSettingsFileBytes. Empty when the file is absent or a regular file
    // within that bound. Every read and write here checks it first; fileProblem includes it.
    static QString openProblem(const QString& sAppName);
    // The settings for readers that take a QSettings of their own (the feed's, the web server's,
    // the archive's): the file's, or, when openProblem refuses the file (its words in `refused`),
    // settings over no file at all, where every value is absent (its default) and nothing can be
    // written.
    static std::unique_ptr<QSettings> openKey(const QString& sAppName, QString* refused = nullptr);
};

} // namespace station
