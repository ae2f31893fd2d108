/*
 * Front end of the message store. Every request asks chooseBackend for a new back end of the given
 * kind and passes its arguments on, returning an empty result when the kind has none. DBOpen runs
 * the start-up sequence under a progress guard: it loads the reference tables from an existing
 * file, or creates and fills a new one, and builds the lookup indexes however that ends.
 * DatabaseMessageStore wraps storeMessage for the message logic and turns per-message outcomes
 * into failing and working transitions for its listener.
 */
#include "store/database.h"

#include "acars/reference_lookup.h"
#include "store/backend_choice.h"

#include <filesystem>
#include <system_error>

namespace store {

namespace {

// The window closes and the pointer returns however the sequence ends.
class ProgressGuard {
public:
    // Showing the window and setting the busy pointer in the constructor pairs both with the
    // destructor. Every exit, including an exception thrown by a back end step, undoes them.
    explicit ProgressGuard(OpenProgress& progress) : m_progress(progress) {
        m_progress.show();
        m_progress.setBusyPointer(true);
    }
    ~ProgressGuard() {
        m_progress.setBusyPointer(false);
        m_progress.close();
    }
    ProgressGuard(const ProgressGuard&) = delete;
    ProgressGuard& operator=(const ProgressGuard&) = delete;

    // Each step is shown before it runs; the window repaints while pending events run.
    void step(const std::string& text) {
        m_progress.setStep(text);
        m_progress.processPendingEvents();
    }

private:
    OpenProgress& m_progress;
};

void runOpenSequence(StoreBackend& backend, std::string_view extension, std::string& DBName,
                     const OpenContext& context) {
    // The guard is made first, so it is destroyed as the function leaves, after any exception has
    // started to propagate.
    ProgressGuard progress(context.progress);
    // DBName is extended in place, so the caller keeps the full file name: "acars" with ".db"
    // becomes "acars.db".
    DBName += extension;

    // A plain existence test on the name: whatever lies there is taken for a store and loaded.
    std::error_code error;
    // With the error_code overload, a path that cannot be checked does not throw. It counts as
    // missing, and the create path runs.
    if (std::filesystem::exists(DBName, error)) {
        progress.step("Get data from tables");
        backend.LoadTables(DBName, context.tables);
        return;
    }

    progress.step("Create database");
    // CreateFile lies outside the try, so if it throws, no removal is attempted.
    backend.CreateFile(DBName);
    try {
        progress.step("Create tables");
        backend.CreateTables(DBName);
        progress.step("Initialize tables");
        backend.InitTables(DBName, context.tables);
    } catch (...) {
        // A file left half filled would be taken for a store and loaded at the next start; it
        // holds no messages yet, so it goes, and the next start creates it anew.
        std::filesystem::remove(DBName, error);
        // The removal uses the error_code form, so a failed removal cannot replace the exception
        // rethrown here.
        throw;
    }
}

} // namespace

void DBOpen(std::int32_t DBType, std::string& DBName, const OpenContext& context) {
    // Here the back end gets the default LockWait. For a kind without a back end, the caption and
    // DBName stay unchanged and only the indexes are built.
    if (auto choice = chooseBackend(DBType)) {
        context.caption.setCaption(context.caption.caption() + std::string(choice->captionTag));
        try {
            runOpenSequence(*choice->backend, choice->extension, DBName, context);
        } catch (...) {
            // The airport table never comes from a store, so its index is sound whatever failed.
            acars::BuildLookupIndexes(context.tables);
            throw;
        }
    }
    // This line is also reached for kinds without a back end, so the index is built on every path
    // that returns.
    acars::BuildLookupIndexes(context.tables);
}

void DBInsert(std::int32_t DBType, const std::string& DBName, const std::string& Date,
              const std::string& Hour, const std::string& Mode, const std::string& Address,
              const std::string& Flight, const std::string& Label, const std::string& Bloc,
              const std::string& Msn, const std::string& Data) {
    // The reason from storeMessage is discarded here.
    storeMessage(DBType, DBName, PlaneRow{Date, Hour, Mode, Address, Flight, Label, Bloc, Msn, Data});
}

std::optional<std::string> storeMessage(std::int32_t DBType, const std::string& DBName, const PlaneRow& row,
                                        const LockWait& lockWait) {
    if (auto choice = chooseBackend(DBType, lockWait)) {
        // A nullopt from the back end means the message was stored, and a text gives the reason it
        // was not.
        return choice->backend->InsertMessage(DBName, row);
    }
    return std::nullopt;
}

std::optional<bool> storeHolds(std::int32_t DBType, const std::string& DBName, const PlaneRow& row) {
    if (auto choice = chooseBackend(DBType)) {
        return choice->backend->HoldsMessage(DBName, row);
    }
    return std::nullopt;
}

std::string DBHistory(std::int32_t DBType, const std::string& DBName, const std::string& address,
                      std::chrono::system_clock::time_point now) {
    if (auto choice = chooseBackend(DBType)) {
        // The date key is today's UTC date in yymmdd form, so only rows written under that date
        // match.
        return choice->backend->ReadHistory(DBName, address, storeDate(now));
    }
    return {};
}

std::optional<std::vector<PlaneRow>> DBHistoryRows(std::int32_t DBType, const std::string& DBName,
                                                   const std::string& address,
                                                   std::chrono::system_clock::time_point now) {
    if (auto choice = chooseBackend(DBType)) {
        return choice->backend->ReadHistoryRows(DBName, address, storeDate(now));
    }
    return std::nullopt;
}

void DBDelete(std::int32_t DBType, const std::string& DBName, const std::string& address) {
    if (auto choice = chooseBackend(DBType)) {
        choice->backend->DeleteAircraft(DBName, address);
    }
}

std::string storeDate(std::chrono::system_clock::time_point now) {
    // Flooring to days of system_clock gives the UTC calendar date.
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(now)};
    const int values[3] = {static_cast<int>(date.year()) % 100,
                           static_cast<int>(static_cast<unsigned>(date.month())),
                           static_cast<int>(static_cast<unsigned>(date.day()))};
    std::string text;
    // Each part has two digits: year modulo 100, month 1 to 12, day 1 to 31. value / 10 is
    // therefore one digit, and month 3 gives "03".
    for (int value : values) {
        text += static_cast<char>('0' + value / 10);
        text += static_cast<char>('0' + value % 10);
    }
    return text;
}

void DatabaseMessageStore::DBInsert(std::int32_t DBType, const std::string& DBName, const std::string& Date,
                                    const std::string& Hour, const std::string& Mode,
                                    const std::string& Address, const std::string& Flight,
                                    const std::string& Label, const std::string& Bloc, const std::string& Msn,
                                    const acars::SharedText& Data) {
    const std::optional<std::string> failure =
        storeMessage(DBType, DBName, PlaneRow{Date, Hour, Mode, Address, Flight, Label, Bloc, Msn, Data});
    if (failure) {
        // Every failed message is counted, including those in a run of failures that the listener
        // hears about only once.
        ++m_dropped;
    }
    // Only a change of state reaches the listener: a failure after success, with its reason, or a
    // success after failure. Equal outcomes in a row return here.
    if (failure.has_value() == m_failing) {
        return;
    }
    m_failing = failure.has_value();
    if (m_listener) {
        // value_or gives the empty text that signals storing works again.
        m_listener(failure.value_or(std::string()));
    }
}

} // namespace store
