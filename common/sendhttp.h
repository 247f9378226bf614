#pragma once

// Sending one S file to the tax server: encrypt it with the ESD's AES-256 key
// and a fresh vector, post it as a multipart form (multipartformdata.h)
// together with the vector, read the one-line reply (uploadreply.h) and, when
// asked, set the ESD's clock from the reply's Date header.
//
// Both the device library and the station call this; they differ only where
// UploadHost says so. Nothing here shows a window: the progress display is a
// pair of callbacks, the ESD's clock is reached through callbacks, and every
// wait is bounded (PostOptions).
//
// Secrets: the AES key is never logged, never put into an exception text and
// wiped from memory after use. The encrypted copy is made in the caller's
// temporary folder under the S file's own name (the server reads the serial
// from it) and removed before SendSFile returns.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/uploadrecord.h"
#include "platform/clock.h"
#include "platform/datetime.h"

namespace seal {

// One form field: kind "FIELD" (compared in upper case) is a plain field whose
// value is its text; any other kind is a file whose value is its path.
struct TTaskFieldRec {
    std::string kind;
    std::string name;
    std::string value;
};

// One upload task. reply and replyDate are written by PostForm.
struct TTaskDescRec {
    std::string url;
    std::string fileName;  // shown as the status text while sending
    std::vector<TTaskFieldRec> fields;
    std::string reply;
    // The reply's Date header; nothing when the post got no reply or the
    // header was missing or unreadable. Local time: toLocal(*replyDate).
    std::optional<std::chrono::system_clock::time_point> replyDate;
};

// PostForm results.
inline constexpr int kPostAccepted = 1;  // the server answered "OK" (any case)
inline constexpr int kPostRefused = -1;  // the server answered something else
inline constexpr int kPostFailed = -2;   // no reply: connection, time-out, HTTP error status, size, cancel

// Status texts of the progress display.
inline constexpr std::string_view kStatusReceiving = "Processing receive data ...";
inline constexpr std::string_view kStatusDone = "Done";

// What a progress window shows, as callbacks on the sending thread.
struct UploadProgress {
    // The status line: the file name at the start, kStatusReceiving once
    // every byte is sent, kStatusDone after a reply, then the server's
    // message when the reply was not "OK".
    std::function<void(std::string_view text)> status;
    // Bytes of the body sent so far and the body's size. Returning false
    // is the Cancel button: the connection is dropped and the post fails.
    std::function<bool(std::uint64_t sent, std::uint64_t total)> transfer;
};

// Time-outs. A post never waits without bound: a server that accepts and
// never answers would otherwise hold a day closure forever.
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{15'000};
// No byte moving in either direction for this long ends the post. libcurl
// counts it in whole seconds; shorter values count as one second.
inline constexpr std::chrono::milliseconds kDefaultStallTimeout{30'000};
// The whole exchange, connection to last byte of the reply.
inline constexpr std::chrono::milliseconds kDefaultReplyTimeout{120'000};
// A reply is one short line; a body beyond this is not a reply.
inline constexpr std::size_t kDefaultMaxReplyBytes = 64 * 1024;

struct PostOptions {
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout;
    std::chrono::milliseconds stallTimeout = kDefaultStallTimeout;
    std::chrono::milliseconds replyTimeout = kDefaultReplyTimeout;
    std::size_t maxReplyBytes = kDefaultMaxReplyBytes;
    // https: the server's certificate and name are always verified, against
    // the system's trusted certificates or, when set, this PEM file of CA
    // certificates. A redirect from https never goes to plain http.
    std::string caFile;
    // Source of the boundary's time stamp; systemClock() when null.
    Clock* clock = nullptr;
    UploadProgress progress;
};

// Posts the task's fields as one multipart form to its URL. Request headers:
// Content-Type "multipart/form-data; boundary=B", Accept "text/html, */*",
// User-Agent "Mozilla/3.0 (compatible; Indy Library)", Content-Length;
// redirects are followed (at most 5), cookies are kept for the post, proxy
// settings of the environment are ignored. A reply is the 2xx body read as
// lines (ReplyText); any other status counts as failed. Logs the reply date,
// the status line and the body lines. Returns kPostAccepted, kPostRefused or
// kPostFailed (reply empty, replyDate empty); never throws.
int PostForm(TTaskDescRec& task, const PostOptions& options = {});

// Why an encryption did not happen; the station logs the named text.
enum class EncryptResult {
    Done,
    BadIv,        // "sErrAesIvLength": not 16 bytes of hexadecimal pairs
    BadKey,       // "sErrAesKeyLength": not 32 bytes of hexadecimal pairs
    BadSource,    // "sErrAesInFile": unreadable or empty
    WriteFailed,  // "sErrsFileAesEncrypt": encryption or target write failed
};
std::string_view EncryptResultTextName(EncryptResult result);

// Key and vector are hexadecimal texts holding length / 2 (rounded down)
// bytes: 64 or 65 digits for the key, 32 or 33 for the vector, an odd last
// digit being ignored; every pair used must be two hexadecimal digits. The
// source is padded with zero bytes to a multiple of 16 (none when it is one)
// and encrypted with AES-256-CBC; the target gets exactly the encrypted bytes.
EncryptResult EncryptSFileResult(const std::string& source, const std::string& target, std::string_view keyHex,
                                 std::string_view ivHex);
// The same; true when the target was written.
bool EncryptSFile(const std::string& source, const std::string& target, std::string_view keyHex,
                  std::string_view ivHex);

// The ESD's clock as SendSFile reaches it.
struct EsdClockAccess {
    // The ESD's clock as "ssnnhhddmmyy"; nothing when it cannot be read.
    std::function<std::optional<std::string>()> read;
    // Sets the ESD's clock to the "ssnnhhddmmyy" text; true when done.
    std::function<bool(const std::string& esdClock)> set;
};

// The two callers of the upload.
enum class UploadHost {
    // The device library: no log lines of its own for failures; the clock is
    // synchronised after an accepted post only; nothing is logged after setting.
    Library,
    // The station: logs the failure texts; synchronises after every post that
    // got a reply, accepted or not; logs "sSetEsdDateTimeOK"/"sSetEsdDateTimeFail".
    Station,
};

// True when the ESD's time and the server's differ by more than 60 whole
// seconds, either way.
bool EsdClockNeedsSetting(const LocalDateTime& esdTime, std::chrono::system_clock::time_point serverTime);

enum class ClockSyncResult { NotNeeded, Set, SetFailed, ReadFailed };

// Reads the ESD's clock (failure: logs "sGetEsdDateTimeFail") and sets it to
// the server's time when EsdClockNeedsSetting says so. An unreadable clock
// text counts as a failed read.
ClockSyncResult SyncEsdClock(std::chrono::system_clock::time_point serverTime, const EsdClockAccess& esd,
                             UploadHost host);

// What SendSFile needs besides the record. The caller has found the ESD's
// connection (when it has none the upload fails there; the station logs
// "sErrGetConnBySN") and passes what it holds.
struct SendSFileSetup {
    UploadHost host = UploadHost::Library;
    std::string url;
    std::string aesKey;      // the connection's key, 64 hexadecimal digits
    std::string tempFolder;  // ends with "/"; the library passes TempFolder()
    bool syncClock = false;  // library: the connection's flgSyncDt; station: its flgSyncDT setting
    EsdClockAccess esdClock;
    PostOptions post;
};

// Reads rec.sFile and rec.iv (rec.EsdNo served the caller's lookup).
// Encrypts rec.sFile with the key and rec.iv into the temporary folder, posts
// it with the fields ("FIELD", "IV", iv) and ("FILE", "S_TXT_FILE", copy),
// sets rec.Reply, synchronises the clock as the host does, removes the copy.
// True when the server accepted the file. No request is sent when the
// encryption fails (key or vector of the wrong length, empty S file).
bool SendSFile(TSRptRec& rec, const SendSFileSetup& setup);

}  // namespace seal
