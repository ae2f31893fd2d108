// Any bytes as a message store file, put through what the station does with a store after start-up:
// load the reference tables, store two messages (one with a text long enough for the Jet file's
// long value pages), read an aircraft's history, delete the aircraft, read again. The first byte
// picks the kind (even: Jet ".mdb", odd: SQLite ".db"); the rest is the file.
//
// With ZARVEX_STORE_SEEDS set to a folder, the target writes its seed stores there and ends:
// a fresh store of each kind holding a few messages and no reference rows (those are the same
// structures many times over and only make the seeds large).

#include "store/jet/database_jet.h"
#include "store/reference/reference_data.h"
#include "store/sqlite/database_sql.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path workDirectory() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        base /= "zarvex-store-fuzz-" + std::to_string(::getpid());
        std::filesystem::create_directories(base);
        return base;
    }();
    return dir;
}

store::PlaneRow message(const std::string& address, const std::string& data) {
    return store::PlaneRow{"240301", "080000.000", "2", address, "AF1234", "H1", "3", "M12A", data};
}

const std::string kLongText(700, 'Q');

void exercise(store::StoreBackend& backend, const std::string& file) {
    acars::ReferenceTables tables;
    try {
        backend.LoadTables(file, tables);
    } catch (const store::StoreError&) {
        // A damaged store is reported at start-up; the station then runs without it. The other
        // operations must still hold up if they are called on it.
    }
    (void)backend.InsertMessage(file, message("F-GHQA", "SHORT"));
    (void)backend.InsertMessage(file, message("F-GHQA", kLongText));
    (void)backend.ReadHistory(file, "F-GHQA", "240301");
    (void)backend.ReadHistory(file, "N12345", "240301");
    backend.DeleteAircraft(file, "N12345");
    (void)backend.ReadHistory(file, "N12345", "240301");
}

void writeSeeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const bool jet : {true, false}) {
        const std::filesystem::path file = workDirectory() / (jet ? "seed.mdb" : "seed.db");
        std::filesystem::remove(file);
        store::DatabaseJet jetBackend;
        store::DatabaseSql sqlBackend;
        store::StoreBackend& backend = jet ? static_cast<store::StoreBackend&>(jetBackend) : sqlBackend;
        backend.CreateFile(file);
        backend.CreateTables(file);
        acars::ReferenceTables some;
        store::FillReferenceTables(some);
        some.labels.resize(3);
        some.codes.resize(2);
        some.countries.resize(3);
        some.airports.resize(2);
        backend.InitTables(file, some);
        (void)backend.InsertMessage(file, message("N12345", "FIRST"));
        (void)backend.InsertMessage(file, message("N12345", kLongText));
        (void)backend.InsertMessage(file, message("D-ABCD", "THIRD"));
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(folder / (jet ? "jet-store" : "sqlite-store"), std::ios::binary);
        out.put(jet ? '\0' : '\1');
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::filesystem::remove(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("ZARVEX_STORE_SEEDS")) {
        writeSeeds(folder);
        std::filesystem::remove_all(workDirectory());
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool jet = (data[0] & 1) == 0;
    const std::filesystem::path file = workDirectory() / (jet ? "store.mdb" : "store.db");
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(file.string() + "-journal", ignored);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    if (jet) {
        store::DatabaseJet backend;
        exercise(backend, file);
    } else {
        store::DatabaseSql backend(std::chrono::milliseconds(0));
        exercise(backend, file);
    }
    return 0;
}
