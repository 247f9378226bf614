/*
 * Hands one "?", "X" or "Z" command to the road by writing a uniquely named command file into the
 * API folder, then polls every 100 ms for one answer file per ESD until all are in or the deadline
 * passes. Each answer that is read is split into CRLF lines and its file removed. Only answers
 * that no request took remain, and each call sweeps those away once they are more than a day old.
 */
#include "sealdesk/api/commanddesk.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealdesk/road/apidocuments.h"

namespace seal::api {
namespace {

constexpr std::chrono::milliseconds kAnswerPoll{100};
constexpr std::chrono::hours kUnclaimedAnswerAge{24};

std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find("\r\n", start);
        // A trailing CRLF leaves no empty last line: "A\r\nB\r\n" gives A and B, while
        // "A\r\n\r\nB" keeps an empty middle line.
        lines.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? bytes.size() : end + 2;
    }
    return lines;
}

// A name no other command of this or an earlier run has had.
std::string freshId() {
    static std::atomic<unsigned> counter{0};
    // The counter keeps ids apart within a run; the random part keeps them apart from an earlier
    // run's.
    return "C" + RandomHex(6) + std::to_string(counter.fetch_add(1));
}

// Answers of commands whose clients went away.
void removeUnclaimedAnswers(const std::string& folder) {
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Only files whose names start with AnswerC and contain an underscore are considered.
        if (name.starts_with("AnswerC") && name.find('_') != std::string::npos &&
            now - entry.last_write_time(error) > kUnclaimedAnswerAge) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

}  // namespace

std::optional<TCommandOutcome> RunApiCommand(const std::string& home, std::string_view verb, const std::string& esd,
                                             const std::vector<std::string>& esds,
                                             std::chrono::steady_clock::time_point deadline) {
    const auto folders = station::ApiCommandFolders(home);
    removeUnclaimedAnswers(folders.AnswerFolder);
    const std::string id = freshId();
    const auto files = station::ApiCommandRec(home, id);
    // Exclusive creation never overwrites an existing file of that name; a failure is logged and
    // gives no outcome.
    if (!writeFileExclusive(files.Path, station::ApiTestXZCommandText(verb, esd), kOwnerOnlyMode)) {
        LogLine("The API cannot hand the command " + files.Path + " to the road");
        return std::nullopt;
    }
    TCommandOutcome outcome;
    std::vector<std::string> waiting = esds;
    while (!waiting.empty()) {
        // Each pass drops the ESDs whose answer file exists, so answers are listed in the order
        // they were found, not in the order of esds.
        std::erase_if(waiting, [&](const std::string& esdNo) {
            const std::string path = station::ApiTestXZAnswerPath(home, id, esdNo);
            const auto bytes = readFileBytes(path);
            if (!bytes) {
                return false;
            }
            outcome.answers.push_back({esdNo, linesOf(*bytes)});
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            return true;
        });
        // The deadline is checked after a pass, so even a deadline already past reads each answer
        // file once.
        if (waiting.empty() || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(kAnswerPoll);
    }
    outcome.complete = waiting.empty();
    return outcome;
}

}  // namespace seal::api
