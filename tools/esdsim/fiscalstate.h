#pragma once

// What the simulated device remembers across restarts: its fiscal memory
// (closed days), the open day's signatures, the counters and its settings.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace seal::esdsim {

// One signature of the open day.
struct SignedDocument {
    int daily = 0;          // daily signature number, 1-based
    long long total = 0;    // total signature number
    std::string dateTime;   // "yymmddhhmm"
    std::string signature;  // 40 upper-case hexadecimal digits
    std::string eLine;      // the completed 23-field E record
};

// One closed day in fiscal memory.
struct ZReport {
    int number = 0;
    std::string dateTime;  // "yymmddhhmm"
    long long epoch = 0;   // seconds, device clock, for date ranges and the 48-hour rule
    int signatures = 0;    // documents of the day
    std::string cLine;
    std::string dLine;  // 40 upper-case hexadecimal digits
    bool delivered = false;  // its record reached a client at least once
    // The day's signatures in order; shared, as a closed day never changes, so
    // that copying the state for a change does not copy every closed day.
    // Null for days closed before the state file kept them.
    std::shared_ptr<const std::vector<SignedDocument>> documents;
};

struct HeaderLine {
    std::uint8_t attribute = 0;  // alignment * 16 + size
    std::string text;            // at most 32 characters
};

struct FiscalState {
    std::string serial;
    long long clockOffsetSeconds = 0;  // device clock minus the host's wall clock
    std::uint8_t options = 0;
    std::array<HeaderLine, 6> header{};
    int headerChanges = 0;
    long long totalSignatures = 0;
    std::string lastSignature;  // empty before the first signature
    std::vector<SignedDocument> openDay;
    long long firstSignatureEpoch = 0;  // 0 while the open day has no signature
    bool refeedSession = false;
    std::vector<ZReport> zReports;  // ordered by number, 1..n
    long long warning48Reference = 0;  // last Z, or when the memory was initialised
    std::string warning48Raised;       // "ddmmyyyyhhnn" while the warning is pending

    int openDayNumber() const { return static_cast<int>(zReports.size()) + 1; }
};

// One signed document as the device lists it: the day it belongs to, its
// numbers and its E line.
struct SignedEntry {
    int z = 0;
    int daily = 0;
    long long total = 0;
    std::string eLine;
};

// Every document in the state, closed days first, in signing order.
std::vector<SignedEntry> signedDocuments(const FiscalState& state);
// One entry as a line: "ZZZZ DDDD TTTTTTTTT " and the E line.
std::string formatSignedEntry(const SignedEntry& entry);

// A fresh device: empty fiscal memory, default header lines.
FiscalState freshState(const std::string& serial, long long nowEpoch);

// The state file: one record per line, texts escaped, so it stays readable
// with a text editor and survives any byte the E data may carry.
std::string serializeState(const FiscalState& state);
// Throws std::runtime_error naming the line that does not read.
FiscalState parseState(const std::string& text);

}  // namespace seal::esdsim
