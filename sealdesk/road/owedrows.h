#pragma once

// The rows a document owes to the station's database (its SignList row, its
// UnsignList row, the log records of what was done with it) are part of the
// document's journal step: written before its entry is done. Another program
// that holds the database (a backup, a report tool, a person's query) makes
// the station wait for it, not drop the row.

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "platform/clock.h"
#include "sealdesk/core/dm.h"

namespace seal::station {

// How long the station waits for a busy database before it holds the
// document for a later try.
inline constexpr std::chrono::seconds kOwedRowPatience{60};

// Where a document's rows go, and what ends the wait for them.
struct TOwedRows {
    TDataMod& data;
    Clock& clock;
    std::stop_token stop;
};

// Calls write until it gives true (an exception counts as false), pausing
// between tries; the log says once that the row waits and, when it got in,
// how long it waited. False when stop was asked or the patience ran out.
bool WriteOwedRow(const TOwedRows& rows, const std::string& what, const std::function<bool(TDataMod&)>& write);

}  // namespace seal::station
