#pragma once

// The journal of the "?", "X" and "Z" commands in flight and of the road's own
// 24-hour Z: one row per command and ESD in the table Commands of the
// station's journal file (home + "Data/journal.db"), written before the ESD is
// asked anything. A station stopped at any moment (kill, power cut) finishes
// or answers each row exactly once at its next start, and never issues a Z
// twice for one command.
//
// | state     | on disk                                   | a start                                     |
// |-----------|-------------------------------------------|---------------------------------------------|
// | Pending   | the command file; nothing asked yet       | runs the command; a 24-hour Z row goes (its |
// |           |                                           | worker asks again while the day is too old) |
// | Issuing   | X: printing may have begun; Z: zBefore,   | X: printed again, and logged; Z: the ESD's  |
// |           | the ESD's open day read just before the Z | open day past zBefore means issued: the day |
// |           | was asked for, which may have been issued | zBefore got back from the ESD and filed,    |
// |           |                                           | then answered; else issued as usual         |
// | Answering | the answer staged beside its name, or in  | publishes the staged answer, if still there |
// |           | place once the staged file is gone        |                                             |
// | Answered  | the answer in place                       | once every row of the command is answered:  |
// |           |                                           | the command file goes, then its rows        |
//
// Pending → Issuing → Answering → Answered; "?" and a failure before the
// device's work go Pending → Answering. Begin, MarkIssuing, MarkAnswering and
// RemoveCommand return once the change is on disk; MarkAnswered and Remove are
// carried by the next forced step (a crash before it brings back Answering
// with the staged file gone, or a 24-hour Z row already decided, which settle
// to the same end).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace seal::station {

// The kinds, numbered as the station's command messages pass them (and as
// the journal stores them).
enum class TestXZKind { Test = 0, X = 1, Z = 2 };

enum class CommandState { Pending = 0, Issuing = 1, Answering = 2, Answered = 3 };

struct TCommandRow {
    std::int64_t id = 0;
    std::string command;  // the command file's path; empty for the road's 24-hour Z
    TestXZKind kind = TestXZKind::Test;
    std::string esdNo;
    std::string answer;  // the answer file's path; empty for the road's 24-hour Z
    int zBefore = 0;     // the ESD's open day read before its Z was issued; 0 until then
    CommandState state = CommandState::Pending;
};

class CommandJournal {
public:
    // Opens the journal file of the home (created, mode 0600, when missing)
    // and the table Commands in it.
    explicit CommandJournal(const std::string& home);
    ~CommandJournal();
    CommandJournal(const CommandJournal&) = delete;
    CommandJournal& operator=(const CommandJournal&) = delete;

    // The rows written together, Pending; each row's id is set.
    void Begin(std::vector<TCommandRow>& rows);
    // zBefore is 0 for an X.
    void MarkIssuing(std::int64_t id, int zBefore);
    void MarkAnswering(std::int64_t id);
    void MarkAnswered(std::int64_t id);
    // Every row of the command goes.
    void RemoveCommand(const std::string& command);
    // One row goes (the road's 24-hour Z).
    void Remove(std::int64_t id);

    // True when the command file has rows.
    bool Has(const std::string& command);
    // True when every row of the command is answered.
    bool AllAnswered(const std::string& command);
    // Every row, oldest first.
    std::vector<TCommandRow> Rows();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace seal::station
