#pragma once

// Answer files: text lines ended by CR LF that the business program reads and
// deletes. An answer never replaces another: the writer waits until the
// previous file of the same name is gone, and it puts the file in place whole,
// so a business program never reads half an answer.

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sealdesk/device/esdstate.h"

namespace seal::station {

inline constexpr std::chrono::milliseconds kAnswerWaitStep{500};

// Line 1 with its first blank-separated token replaced by the fleet code:
// the rules "3" any ESD out of paper, "4" any blocked, "5" every ESD in
// trouble, "6" every ESD out of paper are read in this order and the last true
// one wins; with none true the token stays. When line 1 had more than one
// token the code is followed by a blank and the second token. Applied only
// when more than one ESD is configured and at least one ESD has an exception
// entry; otherwise the lines come back unchanged.
std::vector<std::string> ApplyFleetCode(std::vector<std::string> lines, int esdCount, bool anyException,
                                        const TFleetSummary& fleet);

// While a file of that name exists: logs "Waiting... File alread exist: %s"
// (sWaitFileExists) and waits 500 ms on the clock. False when stop was
// requested first.
bool WaitForFreeAnswer(const std::string& AnswerPath, Clock& clock, const std::stop_token& stop);

// Writes the lines to answerPath, each ended by CR LF, with the fleet code of
// the ESDs' state applied, once WaitForFreeAnswer lets it. False when stop was
// requested before the file could be written, or when the write failed.
bool WriteAnswer(const std::vector<std::string>& Lines, const std::string& AnswerPath, const EsdState& esds,
                 Clock& clock = systemClock(), std::stop_token stop = {});

// An answer that must reach the business program exactly once, whatever
// stops the station when, goes in two steps with the journal between them:
// staged (written whole and durable under a hidden name beside the answer),
// then published (moved into place in one step, never over another file).
// The staged file exists exactly until the answer is in place. Its name is
// the answer's, shortened when the two would not fit in a file name.
std::string StagedAnswerPath(const std::string& AnswerPath);

// Who reads an answer: a business program, or the station's API, which also
// reports line 1 as the document had it before the fleet code and so gets it
// as one more, last, line.
enum class AnswerReader { BusinessProgram, StationApi };

// Waits until the answer's name is free, then writes the lines, with the
// fleet code of the ESDs' state applied, to the staged name (replacing what an
// earlier try left there). False when stop was requested first or the write
// failed.
bool StageAnswer(const std::vector<std::string>& Lines, const std::string& AnswerPath, const EsdState& esds,
                 Clock& clock = systemClock(), std::stop_token stop = {},
                 AnswerReader reader = AnswerReader::BusinessProgram);

// Moves the staged answer into place, waiting while a file of the answer's
// name exists. False when stop was requested first, or when there is no
// staged answer or it cannot be moved.
bool PublishAnswer(const std::string& AnswerPath, Clock& clock = systemClock(), std::stop_token stop = {});

}  // namespace seal::station
