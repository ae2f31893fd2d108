#pragma once
// The store's behaviour towards the rest of the program, as one table of cases that every back
// end must pass: run it with the store kind, file name and caption tag of a back end, and a probe
// that looks into that back end's files the way another tool would (plain SQL for SQLite).
// Each case runs in a fresh temporary directory that is also the current directory, since the
// store file name has no directory part.

#include "store/open_context.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// Readable failure messages for the store's 8-bit texts (bytes above 127 as escapes).
namespace QTest {
template <> inline char* toString(const std::string& text) {
    return toPrettyCString(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace QTest

namespace storetest {

// Looks into a store file without going through the back end under test.
class StoreFileProbe {
public:
    virtual ~StoreFileProbe() = default;
    virtual int rowCount(const std::string& fileName, const std::string& table) = 0;
    virtual void clearTable(const std::string& fileName, const std::string& table) = 0;
};

// Records every call of the open sequence as a short text: "show", "busy on", "step <text>",
// "events", "busy off", "close".
class RecordingProgress final : public store::OpenProgress {
public:
    void show() override { calls << QStringLiteral("show"); }
    void setStep(const std::string& text) override {
        calls << QStringLiteral("step ") + QString::fromStdString(text);
    }
    void processPendingEvents() override { calls << QStringLiteral("events"); }
    void setBusyPointer(bool busy) override {
        calls << (busy ? QStringLiteral("busy on") : QStringLiteral("busy off"));
    }
    void close() override { calls << QStringLiteral("close"); }
    QStringList calls;
};

class FakeCaption final : public store::MainCaption {
public:
    std::string caption() const override { return text; }
    void setCaption(const std::string& caption) override { text = caption; }
    std::string text = "Zarvex";
};

// A fresh temporary directory that is the current directory while this object lives.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    [[nodiscard]] bool isValid() const { return m_entered; }
    // Names in the directory, "." and ".." left out.
    [[nodiscard]] QStringList entries() const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
    bool m_entered = false;
};

// What one DBOpen of "Zarvex" did: the name it left, the progress calls, the caption, and the
// StoreError text (empty when the open succeeded).
struct OpenResult {
    std::string name;
    QStringList calls;
    std::string caption;
    std::string error;
};
OpenResult openStore(std::int32_t dbType, acars::ReferenceTables& tables);

acars::ReferenceTables builtInTables();

// A new store of this kind, made once by DBOpen in a directory of its own, as bytes. Writing
// them under the store's name (writeStore) gives a case a new store without filling 706 rows,
// each committed by itself, again.
QByteArray newStoreBytes(std::int32_t dbType);
void writeStore(const std::string& fileName, const QByteArray& bytes);

// Tables as lists of "key|text" rows, for comparisons that show the first difference.
QStringList rowTexts(const acars::CodeTable& codes);
QStringList rowTexts(const acars::CountryTable& countries);

// The calls of an open that loads an existing store, and of one that creates a new store.
QStringList loadSequence();
QStringList createSequence();

// An instant on the UTC calendar, for the history's "today".
std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour, int minute,
                                          int second);

class StoreCases : public QObject {
    Q_OBJECT
public:
    StoreCases(std::int32_t dbType, std::string fileName, std::string captionTag, StoreFileProbe& probe);

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newStoreHoldsFiveTablesAndReferenceRows();
    void secondOpenLoadsTables();
    void emptyReferenceTableGivesBuiltInTables_data();
    void emptyReferenceTableGivesBuiltInTables();
    void historyShowsTodaysMessagesWithText();
    void historyEndsAtMidnight();
    void deleteRemovesOnlyThatAircraft();
    void addressesAreBoundAsValues_data();
    void addressesAreBoundAsValues();
    void removedFileMakesRequestsQuiet();
    void storingFailureIsReportedOnceThenItsEnd();
    void latin1TextRoundTrips();

private:
    // Opens the store "Zarvex" of this kind in the current directory, expecting no error.
    OpenResult open(acars::ReferenceTables& tables);
    void openNewStore();
    void insert(const std::string& date, const std::string& hour, const std::string& address,
                const std::string& flight, const std::string& data);

    std::int32_t m_dbType;
    std::string m_fileName;
    std::string m_captionTag;
    StoreFileProbe& m_probe;
    std::unique_ptr<ScratchDirectory> m_dir;
    QByteArray m_newStore;
};

} // namespace storetest
