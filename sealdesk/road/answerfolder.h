#pragma once

// What goes wrong with the folder answers are written into, told once per
// change: a folder that is missing, not writable or full would otherwise fail
// every answer without a word, or see the failure blamed on another folder.

#include <optional>
#include <string>
#include <vector>

namespace seal::station {

// Why nothing can be written beside answerPath, read off its folder ("is
// missing", "Permission denied", "is full", ...); empty when the folder looks
// fine.
std::string AnswerFolderProblem(const std::string& answerPath);

// Notes whether an answer was written beside answerPath. Logs that its folder
// fails, with the reason, when the reason differs from the last one noted for
// the folder, and that it takes answers again after a failure. The line
// logged, when one was.
std::optional<std::string> NoteAnswerFolder(const std::string& answerPath, bool written);

// The folders noted as failing now, each with its reason, in words.
std::vector<std::string> FailingAnswerFolders();

}  // namespace seal::station
