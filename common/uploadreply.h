#pragma once

// The tax server's reply to an S-file upload: the reply text made from the
// body's lines, the message shown for it, and what the sending walk does next.
//
// Replies are one line in practice ("OK", "ERR;3;12", ...). A body of several
// lines becomes one text: each line followed by one blank, then trimmed at
// both ends of every byte up to and including the blank (control bytes too).
//
// Server message table, indexed by the second ";" piece of a reply:
//   0 "unknown error"          (also for a missing, non-numeric or other number)
//   1 "Wrong file name S.TXT " (the trailing blank belongs to it)
//   2 "Error of S/N ESD"
//   3 "Z has already been sent"
//   4 "Missing previous Z"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seal {

inline constexpr std::array<std::string_view, 5> kServerMessages = {
    "unknown error", "Wrong file name S.TXT ", "Error of S/N ESD", "Z has already been sent", "Missing previous Z"};

// The body split into text lines at CR LF, LF or CR; a last line without a
// line end counts, an empty body has no lines.
std::vector<std::string> ReplyLines(std::string_view body);

// Every line followed by one blank, concatenated, trimmed.
std::string ReplyText(const std::vector<std::string>& lines);

// True when the reply in upper case is "OK" ("ok" and "Ok" are accepted too).
bool IsAcceptedReply(std::string_view reply);

// The second ";" piece read as a decimal integer (blanks around it allowed);
// 0 when there is no second piece or it is not a number that fits an int.
int ServerReplyCode(std::string_view reply);

// The message for a reply that is not accepted: the table entry of its code,
// the entry 0 for a code outside 0-4.
std::string_view ServerMessage(std::string_view reply);

// What a reply means for the sending walk.
enum class ReplyKind {
    Accepted,     // "OK" in any case
    AlreadyHeld,  // ERR;3;n: the server holds every day up to n (heldUpTo)
    KeyError,     // ERR;99: the file did not decrypt with the ESD's key
    Unknown,      // anything else, also fewer than two pieces
};

struct ReplyVerdict {
    ReplyKind kind = ReplyKind::Unknown;
    // Set for AlreadyHeld only: 1 to 9999.
    std::optional<int> heldUpTo;
};

// Pieces are split at ";" and compared with blanks around them removed.
// ERR;3 with a third piece that is not 1 to 4 decimal digits giving 1-9999
// (missing, signed, "12a", "0", "12345") is Unknown: the walk cannot know how
// far the server got, so it stops rather than skip or resend days on a guess.
ReplyVerdict ClassifyReply(std::string_view reply);

}  // namespace seal
