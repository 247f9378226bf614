/*
 * Joins the idempotency key store to the road's API folder. Submit enters a key row and stages the
 * document under the row's ID, both under mutex_. The collector thread waits on watch_ and then
 * takes each Answer<id>.txt file into the row with that ID, removes the file and notifies
 * answered_, which WaitForAnswer sleeps on. When it starts, the collector collects once and then
 * hands over again every unanswered row that is neither with the road nor answered.
 */
#include "sealdesk/api/documentdesk.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealdesk/road/apidocuments.h"

namespace seal::api {
namespace {

// The timeout passed to watch_.wait between two collections.
constexpr std::chrono::milliseconds kCollectInterval{500};
constexpr std::string_view kAnswerPrefix = "Answer";
constexpr std::string_view kAnswerSuffix = ".txt";

// The row's ID in decimal names its command files; the collector reads the same number back from
// Answer<id>.txt.
std::string fileId(std::int64_t id) { return std::to_string(id); }

// The ID of an answer file's name; none for any other name.
std::optional<std::int64_t> answerId(std::string_view name) {
    if (!name.starts_with(kAnswerPrefix) || !name.ends_with(kAnswerSuffix)) {
        return std::nullopt;
    }
    name.remove_prefix(kAnswerPrefix.size());
    name.remove_suffix(kAnswerSuffix.size());
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // "Answer42.txt" and "Answer042.txt" give 42; "Answer.txt", "Answer4x.txt", "Answer0.txt" and
    // "Answer-3.txt" give none.
    if (error != std::errc() || end != name.data() + name.size() || id <= 0) {
        return std::nullopt;
    }
    return id;
}

bool exists(const std::string& path) {
    std::error_code error;
    // symlink_status makes a dangling link count as present; an error counts as absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Whole seconds since the clock's epoch, truncated; this is the unit of TApiKeyRow::created.
std::int64_t secondsOf(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace

// Members are built in declaration order, so keys_, journal_ and watch_ exist before run starts on
// collector_.
DocumentDesk::DocumentDesk(const std::string& home, Clock& clock)
    : home_(home),
      clock_(clock),
      keys_(home),
      journal_(home),
      watch_(station::EnsureApiFolders(home).AnswerFolder),
      collector_([this](std::stop_token stop) { run(stop); }) {}

// The stop ends run's loop and also makes WaitForAnswer return; the interrupt cuts a pending wait
// short. collector_ is destroyed first and joins before the other members go.
DocumentDesk::~DocumentDesk() {
    collector_.request_stop();
    watch_.interrupt();
    answered_.notify_all();
}

std::variant<TApiKeyRow, TApiProblem> DocumentDesk::Submit(const std::string& key, const TDocumentRequest& request) {
    TApiKeyRow row;
    row.key = key;
    row.digest = RequestDigest(request);
    row.text = request.text;
    row.eData = request.eData;
    row.esd = request.esd;
    row.created = secondsOf(clock_.wallNow());
    // The lock covers both entering the row and handing it over, so no collection runs in between.
    const std::lock_guard lock(mutex_);
    auto [entered, isNew] = keys_.Enter(row);
    // The row already stored is returned unchanged only when its digest matches; otherwise the
    // stored row stays as it is.
    if (!isNew && entered.digest != row.digest) {
        return TApiProblem{409, "key-reused", "The idempotency key was used with another request",
                           "a retry must send the same document as the first request with this key"};
    }
    if (!isNew) {
        // A retry returns the row as stored, with or without its answer.
        handOverIfLost(entered);
        return entered;
    }
    if (!handOver(entered)) {
        // The key stays: a retry hands the same document over again.
        return TApiProblem{500, "not-handed-over", "The document could not be handed to the road",
                           "the station's API folder cannot be written; see the station's log"};
    }
    return entered;
}

std::optional<TApiKeyRow> DocumentDesk::Find(const std::string& key) { return keys_.Find(key); }

std::optional<TApiKeyRow> DocumentDesk::WaitForAnswer(const std::string& key,
                                                      std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        auto row = keys_.Find(key);
        if (!row || row->answer || collector_.get_stop_token().stop_requested()) {
            return row;
        }
        // After the deadline, one last read gives whatever the row holds then.
        if (answered_.wait_until(lock, deadline) == std::cv_status::timeout) {
            return keys_.Find(key);
        }
    }
}

// collect() expects mutex_ to be held; this is the locked entry point to it.
void DocumentDesk::CollectNow() {
    const std::lock_guard lock(mutex_);
    collect();
}

bool DocumentDesk::handOver(const TApiKeyRow& row) {
    const auto files = station::ApiCommandRec(home_, fileId(row.id));
    if (!station::StageApiDocument(files, row.text, {row.eData, row.esd})) {
        LogLine("The API cannot hand document " + files.InvoicePath + " to the road");
        return false;
    }
    return true;
}

void DocumentDesk::handOverIfLost(const TApiKeyRow& row) {
    // The road removes the command file after its journal entry says how the
    // document ends, and that entry only after the answer is in place; the
    // collector keeps an answer in the row before removing its file. Looked
    // at in that order, a document with the road is always found.
    const auto files = station::ApiCommandRec(home_, fileId(row.id));
    if (row.answer || exists(files.Path) || journal_.Find(files.Path) || exists(files.AnswerPath)) {
        return;
    }
    // The row is read again by ID, and nothing is handed over if the row is gone or already has
    // its answer.
    const auto now = keys_.FindById(row.id);
    if (now && !now->answer) {
        LogLine("The API hands document " + files.InvoicePath + " to the road again: an earlier run stopped first");
        handOver(*now);
    }
}

void DocumentDesk::collect() {
    const auto folders = station::ApiCommandFolders(home_);
    bool any = false;
    for (const auto& [name, stamp] : folderStamps(folders.AnswerFolder)) {
        const auto id = answerId(name);
        // Names that are not Answer<id>.txt and entries that are not regular files stay where they
        // are.
        if (!id || stamp.type != S_IFREG) {
            continue;  // a staged answer, or no answer of the road's
        }
        const std::string path = folders.AnswerFolder + name;
        const auto bytes = readFileBytes(path);
        // A file that cannot be read is tried again at the next collection.
        if (!bytes) {
            continue;
        }
        const auto row = keys_.FindById(*id);
        if (!row) {
            LogLine("The API's answer " + path + " belongs to no idempotency key; it is removed");
        } else if (!row->answer && !keys_.SetAnswer(*id, *bytes)) {
            continue;
        }
        std::error_code ignored;
        // The file is removed only after its answer is in the row. A failed removal is found
        // again, and then only removed.
        std::filesystem::remove(path, ignored);
        any = true;
    }
    if (any) {
        answered_.notify_all();
    }
    // Age counts from the row's creation, not from its answer, and this runs on every collection.
    keys_.ForgetAnsweredBefore(secondsOf(clock_.wallNow() - kKeyRetention));
}

void DocumentDesk::run(std::stop_token stop) {
    {
        // Collecting first marks every row whose answer is already on disk, so handOverIfLost
        // skips it.
        const std::lock_guard lock(mutex_);
        collect();
        for (const auto& row : keys_.Unanswered()) {
            handOverIfLost(row);
        }
    }
    while (!stop.stop_requested()) {
        watch_.wait(kCollectInterval);
        // A throwing collection is logged, the lock is released, and the loop goes on.
        try {
            CollectNow();
        } catch (const std::exception& error) {
            LogLine(std::string("The API's answers could not be collected: ") + error.what());
        }
    }
}

}  // namespace seal::api
