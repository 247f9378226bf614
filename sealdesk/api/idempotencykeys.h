#pragma once

// The API's idempotency keys, in the station's journal file (table ApiKeys):
// per key the request it came with (its digest and the document itself, so
// that a start can hand the road a document it had not yet received), the
// document's file ID on the road, and its answer once in. A key is entered,
// on disk, before its document goes to the road: whatever stops the station,
// a retry with the key finds the first request and never signs twice.
// Answered keys are kept at least kKeyRetention.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace seal::api {

inline constexpr std::chrono::hours kKeyRetention{7 * 24};

struct TApiKeyRow {
    std::int64_t id = 0;  // names the document's files on the road
    std::string key;
    std::string digest;  // RequestDigest of the first request
    std::string text;    // CP1253
    std::string eData;   // CP1253
    std::string esd;
    std::int64_t created = 0;           // seconds since the epoch
    std::optional<std::string> answer;  // the answer file's bytes
};

class IdempotencyKeys {
public:
    explicit IdempotencyKeys(const std::string& home);
    ~IdempotencyKeys();
    IdempotencyKeys(const IdempotencyKeys&) = delete;
    IdempotencyKeys& operator=(const IdempotencyKeys&) = delete;

    // The key's row: the one entered before, or this one, entered now (its id
    // set). The flag is true when it was entered now.
    std::pair<TApiKeyRow, bool> Enter(TApiKeyRow row);
    std::optional<TApiKeyRow> Find(const std::string& key);
    std::optional<TApiKeyRow> FindById(std::int64_t id);
    // Keeps the answer of the document; false when no key has that ID.
    bool SetAnswer(std::int64_t id, const std::string& answer);
    // The keys still waiting for their answers, oldest first.
    std::vector<TApiKeyRow> Unanswered();
    // Answered keys entered before the time go; how many went.
    int ForgetAnsweredBefore(std::int64_t created);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace seal::api
