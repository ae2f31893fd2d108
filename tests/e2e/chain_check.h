#pragma once
// The book of an end-to-end run: which texts of the recording the card server delivered while a
// session was up, in order, and how far each of the program's outputs has shown them. Outputs are
// checked as they come (the two published items) or read back at the end (store and log), text by
// text and in order, so that a text lost, doubled, reordered, glued to another or garbled shows as
// a problem naming the text. Nothing grows with the run beyond one entry per delivered text, so a
// soak of 100 000 texts can keep its book in memory.
//
// The rule for every run: each delivered text is published once as LiveItem; each accepted one
// is published once as LiveData, stored once with its nine values and written once to the log in
// "log all data" mode; a rejected one reaches none of the three.

#include "tests/e2e/recording_generator.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

enum class StoreRule {
    // Every accepted text stored, once, in order, nothing else.
    Exact,
    // Stored rows are accepted texts, in order, none twice and nothing else; some may be missing
    // (a store that could not be written for a while).
    InOrderSubset,
};

struct StoreReport {
    bool found = false; // the store file could be read
    int rows = 0;
    int missing = 0;         // accepted texts without a row
    QList<int> missingTexts; // their recording indices
};

class ChainCheck {
public:
    explicit ChainCheck(RecordingOptions options);

    const RecordingOptions& recordingOptions() const { return m_options; }

    // Room for the book of a run of `texts` texts, so that it does not grow during the run.
    void reserve(int texts);
    // Published items are only counted, not compared, while timing the chain; the store and the
    // log are still compared at the end. Counting may then happen on another thread.
    void setCountOnly(bool countOnly) { m_countOnly = countOnly; }
    bool countOnly() const { return m_countOnly; }

    // Text `index` of the recording was delivered: every output must show it.
    void delivered(int index);
    void deliveredRange(int first, int count);
    int deliveredCount() const { return static_cast<int>(m_delivered.size()); }
    // Memory the book holds for the delivered texts (it grows by a few bytes per text).
    std::size_t bookBytes() const {
        return m_delivered.size() * sizeof(Entry) + m_accepted.size() * sizeof(int);
    }
    int acceptedCount() const { return static_cast<int>(m_accepted.size()); }

    // Published items as the live client receives them.
    void liveItem(const QString& value);
    void liveData(const QString& value);
    int liveItemCount() const { return m_liveItems.load(); }
    int liveDataCount() const { return m_liveDatas.load(); }
    // Both published items have caught up with every delivered text.
    bool liveCaughtUp() const { return m_liveItems >= deliveredCount() && m_liveDatas >= acceptedCount(); }

    // Reads the store file with the plain sqlite3 library and compares its Planes rows.
    StoreReport checkStore(const QString& fileName, StoreRule rule);
    // Reads the log file and compares its blocks; the number of blocks read.
    int checkLog(const QString& fileName);

    void problem(const QString& text);
    quint64 problemCount() const { return m_problemCount; }
    // The first problems, for a failure message.
    QStringList problems() const { return m_problems; }
    QString summary() const;

private:
    struct Entry {
        int index;
        bool accepted;
    };

    RecordedText textAt(int index) const { return recordedText(m_options, index); }
    // One published item, number `position` of its kind, against the text due there (of `due`).
    void comparePublished(const QString& item, int position, int due, int index, const QString& value,
                          const std::function<QByteArray()>& expected);

    RecordingOptions m_options;
    QString m_startDate; // UTC yymmdd when the run began; a run may pass midnight
    std::vector<Entry> m_delivered;
    std::vector<int> m_accepted; // recording indices of the accepted delivered texts
    bool m_countOnly = false;
    std::atomic<int> m_liveItems = 0;
    std::atomic<int> m_liveDatas = 0;
    QStringList m_problems;
    quint64 m_problemCount = 0;
};

// A text for a problem report: printable ASCII as it is, every other byte as \xHH, cut short.
QString printable(const QByteArray& bytes, int max = 160);

} // namespace e2e
