// The station database's busiest services on tables of 100,000 rows:
// AppendSignRecord (a signed document filed in SignList), AddSRpt (a day's
// S file registered) and GetSRpt (the upload's look-up). Each call is one
// committed statement on a real SQLite file, as the station runs it.
// Filling the tables is outside the timing.
//
//   stationdb_bench --benchmark_filter=SRpt

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <SQLiteCpp/VariadicBind.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "common/recordfiles.h"
#include "sealdesk/core/dm.h"

namespace fs = std::filesystem;

namespace seal::station {
namespace {

// SignList gets kRows rows, and SRpt gets the same total split as kSerials serials with
// kZPerSerial Z numbers each (100 × 1000).
constexpr int kRows = 100000;
constexpr int kSerials = 100;
constexpr int kZPerSerial = kRows / kSerials;

// Pads the index to eight digits after "BEN", e.g. 7 gives "BEN00000007", so every serial has the
// same length.
std::string serialOf(int index) {
    std::string serial = std::to_string(index);
    return "BEN" + std::string(8 - serial.size(), '0') + serial;
}

// A station home of its own with 100,000 rows in SignList and in SRpt.
class FilledStation {
public:
    FilledStation() {
        std::string pattern = (fs::temp_directory_path() / "stationdb_bench.XXXXXX").string();
        // mkdtemp rewrites the XXXXXX of pattern in place, which is why the writable
        // pattern.data() is passed; the trailing slash lets later paths be built by plain
        // appending.
        home_ = std::string(::mkdtemp(pattern.data())) + "/";
        fs::create_directories(home_ + "Df");
        fs::copy_file(SEAL_TEMPLATE_DB, TemplateDatabasePath(home_));
        // The data module exists before fill() runs; fill writes through its own connection to the
        // live database file.
        data_ = std::make_unique<TDataMod>(home_);
        fill();
    }
    ~FilledStation() {
        // The data module is destroyed before its home folder is removed.
        data_.reset();
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(home_, error);
    }
    FilledStation(const FilledStation&) = delete;
    FilledStation& operator=(const FilledStation&) = delete;

    TDataMod& data() { return *data_; }

private:
    void fill() const {
        SQLite::Database db(LiveDatabasePath(home_), SQLite::OPEN_READWRITE);
        // All 200,000 inserts share one transaction, committed at the end, instead of SQLite
        // committing each insert on its own.
        SQLite::Transaction transaction(db);
        SQLite::Statement sign(db, "insert into SignList(signNo, signDate, signTime, signature, docName) "
                                   "values(?, '240105', '1012', ?, ?)");
        for (int i = 1; i <= kRows; ++i) {
            SQLite::bind(sign, i, "SIG" + std::to_string(i), "/signed/doc" + std::to_string(i) + ".txt");
            sign.exec();
            // reset lets the same prepared statement run again with the next bindings.
            sign.reset();
        }
        SQLite::Statement sRpt(db, "insert into SRpt(EsdNo, ZNo, Status, sFile, iv, kFile, sDt) "
                                   "values(?, ?, 'Unsent', ?, '00000000000000000000000000000000', '', '240105180000')");
        for (int s = 0; s < kSerials; ++s) {
            for (int z = 1; z <= kZPerSerial; ++z) {
                // The sFile path joins the serial and its Z, e.g. serial 3, Z 12 gives
                // "/abc/BEN00000003" + FourDigits(12) + "_s.txt".
                SQLite::bind(sRpt, serialOf(s), FourDigits(z), "/abc/" + serialOf(s) + FourDigits(z) + "_s.txt");
                sRpt.exec();
                sRpt.reset();
            }
        }
        transaction.commit();
    }

    std::string home_;
    std::unique_ptr<TDataMod> data_;
};

void BM_AppendSignRecord(benchmark::State& state) {
    FilledStation station;
    TSignatureRec signature;
    signature.date = "240106";
    signature.time = "0930";
    int n = 0;
    for (auto _ : state) {
        // Each iteration files a different signature: SIGN1, SIGN2 and so on.
        signature.signature = "SIGN" + std::to_string(++n);
        if (!station.data().AppendSignRecord(signature, "/signed/new.txt")) {
            state.SkipWithError("AppendSignRecord failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendSignRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AddSRpt(benchmark::State& state) {
    FilledStation station;
    int n = 0;
    for (auto _ : state) {
        // A serial the table does not hold yet: each call files a new row.
        ++n;
        // n / 9000 picks the serial and n % 9000 + 1 the Z number: n = 1 to 8999 use serial index
        // 100 with Z 2 to 9000, then n = 9000 moves to index 101 with Z 1. Every index is at least
        // kSerials, past the filled range 0 to 99.
        benchmark::DoNotOptimize(station.data().AddSRpt(serialOf(kSerials + n / 9000), FourDigits(n % 9000 + 1),
                                                        "/abc/new_s.txt"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddSRpt)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetSRpt(benchmark::State& state) {
    FilledStation station;
    // The fixed seed makes every run look up the same sequence of rows.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> serial(0, kSerials - 1);
    // These ranges match the filled serials and Z numbers, so a miss means the look-up itself
    // failed.
    std::uniform_int_distribution<int> zNo(1, kZPerSerial);
    for (auto _ : state) {
        const auto record = station.data().GetSRpt(serialOf(serial(random)), zNo(random));
        if (!record) {
            state.SkipWithError("row not found");
            break;
        }
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetSRpt)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace seal::station

// Supplies main(), which reads options such as --benchmark_filter.
BENCHMARK_MAIN();
