#pragma once

// The journal of documents in flight: what the station was about to sign,
// what the ESD answered, and the answer staged for it, kept in its own SQLite
// file (home + "Data/journal.db") and on disk before any step that relies on
// it goes on. A station that dies at any moment (power cut, kill, crash) finds
// in it, at its next start, every document it may have left half done, and
// settles each one with the ESD before any worker runs: a document is never
// signed twice and a signature the ESD gave is never lost.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Statement;
}

namespace seal::station {

// Stored as these numbers: never renumber one.
enum class JournalState {
    Signing = 0,    // about to ask the ESD; it may or may not have signed
    Signed = 1,     // the ESD's reply is kept; records or answer may be missing
    Answering = 2,  // the answer waits beside its name (StagedAnswerPath); the
                    // command's files may be gone; once the staged file is gone
                    // the answer is in place
};

struct TJournalEntry {
    std::int64_t id = 0;
    std::string command;  // the command file's path
    std::string invoice;
    std::string answer;
    std::string esdNo;
    int zNo = 0;         // the ESD's open fiscal day before signing
    int dailyCount = 0;  // the ESD's signatures of that day before signing
    std::string eData;   // the E data sent with the document (22 fields)
    std::string body;    // the A working file: the document as sent
    JournalState state = JournalState::Signing;
    std::string reply;  // the ESD's signature text, once received
    // Held: the last try could not settle it. Why, in words for a person
    // (empty when it is not held), since when (seconds since the epoch), and
    // how many tries failed in a row.
    std::string heldReason;
    std::int64_t heldSince = 0;
    int attempts = 0;
};

class SignJournal {
public:
    // Opens (or creates, mode 0600) the journal of the home.
    explicit SignJournal(const std::string& home);
    ~SignJournal();
    SignJournal(const SignJournal&) = delete;
    SignJournal& operator=(const SignJournal&) = delete;

    // BeginSigning, BeginAnswering and MarkAnswering return only once the
    // change is on disk; MarkSigned and Remove are carried to disk by the next
    // of those (a crash before that brings back the earlier state, which
    // settles to the same end).
    std::int64_t BeginSigning(const TJournalEntry& entry);
    // A final answer without signature, staged: only command, invoice, answer
    // and esdNo of the entry count.
    std::int64_t BeginAnswering(const TJournalEntry& entry);
    void MarkSigned(std::int64_t id, const std::string& reply);
    void MarkAnswering(std::int64_t id);
    // The document is done (or was never signed): its entry goes.
    void Remove(std::int64_t id);
    // The entry could not be settled: why (kept with the time it was first
    // held) and one more failed try. Carried to disk by the next forced change.
    void Hold(std::int64_t id, const std::string& reason, std::int64_t now);

    // The entries left by an earlier run, oldest first.
    std::vector<TJournalEntry> Unfinished();
    // The entry of a command file, when it has one.
    std::optional<TJournalEntry> Find(const std::string& commandPath);
    // The entry of this ID, when it still exists.
    std::optional<TJournalEntry> Get(std::int64_t id);
    // The held entries, oldest first.
    std::vector<TJournalEntry> Held();

private:
    std::vector<TJournalEntry> select(const std::string& where, const std::function<void(SQLite::Statement&)>& bind);
    std::int64_t insert(const TJournalEntry& entry, JournalState state);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace seal::station
