/*
 * Encrypts an S file with AES-256-CBC, posts it with its vector to the tax server as a multipart
 * form through libcurl, and can then set the ESD's clock from the reply's Date header. SendSFile
 * sets the order of steps: it checks the file name, encrypts into the temporary folder, calls
 * PostForm, then SyncEsdClock. PostForm builds the form and hands it to postBody, whose callbacks
 * fill one Exchange with the status line, the Date and a bounded body while they report progress.
 * Key bytes live in WipedBytes and are zeroed when they leave scope, and RemoveOnExit deletes the
 * encrypted copy on every return path.
 */
#include "common/sendhttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "common/blanks.h"
#include "common/hexdigit.h"
#include "common/locale.h"
#include "common/multipartformdata.h"
#include "common/pubfunc.h"
#include "common/uploadreply.h"
#include "cryptbridge/cryptbridge.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace seal {
namespace {

constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr std::string_view kFileContentType = "multipart/form-data";
constexpr long kMaxRedirects = 5;

// ---------------------------------------------------------------- secrets

// Overwrites memory that held key bytes so they do not linger in freed pages.
void wipe(void* data, std::size_t size) {
    // The writes go through a volatile pointer so the compiler cannot drop them as dead stores,
    // even though the memory is about to be freed.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = 0;
    }
}

// Holds N secret bytes and zeroes them in its destructor; copying is deleted so that no second,
// unwiped copy can exist.
template <std::size_t N>
struct WipedBytes {
    std::array<unsigned char, N> bytes{};
    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { wipe(bytes.data(), bytes.size()); }
};

// A text of N bytes as pairs of digits: its length / 2, rounded down, is N.
template <std::size_t N>
bool hexBytes(std::string_view text, std::array<unsigned char, N>& out) {
    // An odd last digit is ignored: 65 digits give 65 / 2 = 32 bytes and pass for N = 32, while 63
    // digits give 31 and fail.
    if (text.size() / 2 != N) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// ---------------------------------------------------------------- libcurl

void initCurlOnce() {
    // If curl_global_init fails, the exception leaves call_once without setting the flag, so a
    // later call tries again; the exception itself ends in PostForm's catch.
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl could not be initialised");
        }
    });
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// State shared by one transfer's header, body and progress callbacks. options points at the
// caller's PostOptions and must outlive the transfer; total is the form's size as the progress
// display shows it.
struct Exchange {
    const PostOptions* options = nullptr;
    std::string body;
    bool bodyTooLong = false;
    std::string statusLine;
    std::optional<std::chrono::system_clock::time_point> date;
    std::uint64_t total = 0;
    bool receivingShown = false;
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (startsWithNoCase(line, "HTTP/")) {
        // A new response (after a redirect): its own headers count.
        exchange.statusLine = std::string(TrimBlanks(line));
        exchange.date.reset();
    } else if (startsWithNoCase(line, "Date:")) {
        // substr(5) drops "Date:". curl_getdate gives -1 for text it cannot read, and date then
        // stays empty.
        const std::string value(TrimBlanks(line.substr(5)));
        const time_t when = curl_getdate(value.c_str(), nullptr);
        if (when != -1) {
            exchange.date = std::chrono::system_clock::from_time_t(when);
        }
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    // The check comes before the append, so the body never grows past maxReplyBytes; bodyTooLong
    // lets postBody replace libcurl's write-error text.
    if (exchange.body.size() + bytes > exchange.options->maxReplyBytes) {
        exchange.bodyTooLong = true;
        return 0;  // ends the transfer with a write error
    }
    exchange.body.append(data, bytes);
    return bytes;
}

// The last argument is the count of bytes uploaded so far; the download counts are ignored. It is
// clamped at zero before the unsigned cast.
int onTransfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto& exchange = *static_cast<Exchange*>(user);
    const auto& progress = exchange.options->progress;
    const auto done = static_cast<std::uint64_t>(std::max<curl_off_t>(sent, 0));
    if (progress.transfer && !progress.transfer(done, exchange.total)) {
        return 1;  // Cancel
    }
    // kStatusReceiving is shown once only, the first time the sent count reaches the form's size.
    if (!exchange.receivingShown && done >= exchange.total) {
        exchange.receivingShown = true;
        if (progress.status) {
            progress.status(kStatusReceiving);
        }
    }
    return 0;
}

long wholeSecondsAtLeastOne(std::chrono::milliseconds duration) {
    // Rounds up to whole seconds, with a floor of one: 1500 ms gives 2, 30000 ms gives 30 and 0 ms
    // gives 1.
    const auto seconds = (duration.count() + 999) / 1000;
    return static_cast<long>(std::max<long long>(seconds, 1));
}

bool isHttps(std::string_view url) { return startsWithNoCase(url, "https://"); }

// One POST of the body; fills the exchange. Returns the libcurl result and
// the final HTTP status through `status`.
CURLcode postBody(const std::string& url, const TMultipartFormData& form, Exchange& exchange, long& status,
                  std::string& error) {
    initCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        error = "libcurl handle";
        return CURLE_FAILED_INIT;
    }
    CURL* curl = handle.get();
    const PostOptions& options = *exchange.options;

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    // curl_slist_append returns the head of the grown list, which is the old head when a list
    // already exists. Releasing first keeps reset from freeing the list it is about to own. On
    // failure the old list is still owned, and bad_alloc reaches PostForm's catch.
    auto addHeader = [&headers](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        static_cast<void>(headers.release());
        headers.reset(grown);
    };
    addHeader("Content-Type: " + form.contentType());
    addHeader("Accept: text/html, */*");
    // Above 1 MiB libcurl would ask for 100-continue and wait for it.
    addHeader("Expect:");

    // libcurl writes its error text here during the transfer; the buffer starts empty so that an
    // unwritten buffer can be told apart below.
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer.data());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect from an https URL may only go to https; a plain http URL may be redirected to
    // either scheme.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(url) ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The environment's proxy variables must not reroute a fiscal upload.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // Our own bytes exactly, with their size: the body may hold NUL bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.body().data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // POSTREDIR keeps the request a POST, with its body, across 301, 302 and 303 redirects instead
    // of switching to GET.
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    // An empty COOKIEFILE turns on the cookie engine without reading a file, so cookies set by a
    // redirecting response go with the next request.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_HTTP09_ALLOWED, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.replyTimeout.count()));
    // With a limit of one byte per second, LOW_SPEED_TIME seconds in which less than one byte
    // moves ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, wholeSecondsAtLeastOne(options.stallTimeout));
    // MAXFILESIZE refuses a reply whose announced size is too large; onBody bounds the replies
    // that announce no size.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxReplyBytes));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onTransfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(curl);
    // The status is read even after a failure, but PostForm uses it only when the result is OK;
    // after redirects it is the last response's code.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK) {
        // Uses libcurl's detailed text when it wrote one, else the generic text of the code; a
        // reply cut off by onBody is reported by its size instead.
        error = errorBuffer[0] != '\0' ? std::string(errorBuffer.data()) : std::string(curl_easy_strerror(result));
        if (exchange.bodyTooLong) {
            error = "reply longer than " + std::to_string(options.maxReplyBytes) + " bytes";
        }
    }
    return result;
}

void showStatus(const PostOptions& options, std::string_view text) {
    if (options.progress.status) {
        options.progress.status(text);
    }
}

// Exactly five characters in any case: "field" and "FIELD" are plain fields, while "FIELDS" is a
// file.
bool isPlainField(std::string_view kind) {
    if (kind.size() != 5) {
        return false;
    }
    return startsWithNoCase(kind, "FIELD");
}

// ---------------------------------------------------------------- clock

std::chrono::seconds wholeSecondsBetween(std::chrono::system_clock::time_point a,
                                         std::chrono::system_clock::time_point b) {
    // The difference is absolute, so the order of the arguments does not matter; duration_cast
    // truncates toward zero.
    const auto difference = std::chrono::duration_cast<std::chrono::seconds>(a > b ? a - b : b - a);
    return difference;
}

// Removes the encrypted copy however SendSFile leaves.
class RemoveOnExit {
public:
    // The path may not exist. A failed removal is ignored, so the destructor never throws.
    explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;
    ~RemoveOnExit() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

private:
    std::string path_;
};

}  // namespace

int PostForm(TTaskDescRec& task, const PostOptions& options) {
    // Cleared first, so that a failure anywhere below leaves no reply or date from an earlier use
    // of the task.
    task.reply.clear();
    task.replyDate.reset();
    showStatus(options, task.fileName);
    try {
        Clock& clock = options.clock != nullptr ? *options.clock : systemClock();
        // The boundary is made from the clock's wall time, which options.clock lets a caller fix.
        TMultipartFormData form(MakeBoundary(clock.wallNow()));
        for (const auto& field : task.fields) {
            if (isPlainField(field.kind)) {
                form.addField(field.name, field.value);
            } else {
                form.addFileFromPath(field.name, field.value, kFileContentType);
            }
        }
        form.finish();

        Exchange exchange;
        exchange.options = &options;
        // The whole form's size is the total that the transfer callback reports against.
        exchange.total = form.size();
        long status = 0;
        std::string error;
        const CURLcode result = postBody(task.url, form, exchange, status, error);
        if (result != CURLE_OK) {
            LogLine("HTTP.Error:" + error);
            return kPostFailed;
        }
        // Only a 2xx final status carries a reply; the logged statusLine is that of the last
        // response.
        if (status < 200 || status > 299) {
            LogLine("HTTP.Error:" + exchange.statusLine);
            return kPostFailed;
        }

        const auto lines = ReplyLines(exchange.body);
        task.reply = ReplyText(lines);
        task.replyDate = exchange.date;
        LogLine("HTTP.ResponseDate:" + (exchange.date ? formatDateTime(DateTimeFormat::LogStamp, *exchange.date) : ""));
        LogLine("HTTP.ResponseText:" + exchange.statusLine);
        LogLine("Http Response:");
        for (const auto& line : lines) {
            LogLine(line);
        }
        showStatus(options, kStatusDone);
        // kStatusDone is shown for accepted and refused replies alike; a refusal then also shows
        // the server's message.
        if (IsAcceptedReply(task.reply)) {
            return kPostAccepted;
        }
        showStatus(options, ServerMessage(task.reply));
        return kPostRefused;
    } catch (const std::exception& error) {
        task.reply.clear();
        task.replyDate.reset();
        LogLine(std::string("HTTP.Error:") + error.what());
        return kPostFailed;
    }
}

std::string_view EncryptResultTextName(EncryptResult result) {
    switch (result) {
    case EncryptResult::Done:
        return {};
    case EncryptResult::BadIv:
        return "sErrAesIvLength";
    case EncryptResult::BadKey:
        return "sErrAesKeyLength";
    case EncryptResult::BadSource:
        return "sErrAesInFile";
    case EncryptResult::WriteFailed:
        return "sErrsFileAesEncrypt";
    }
    return {};
}

EncryptResult EncryptSFileResult(const std::string& source, const std::string& target, std::string_view keyHex,
                                 std::string_view ivHex) {
    // The vector is checked before the key, so when both are wrong the result is BadIv; both are
    // wiped on every return.
    WipedBytes<16> iv;
    if (!hexBytes(ivHex, iv.bytes)) {
        return EncryptResult::BadIv;
    }
    WipedBytes<32> key;
    if (!hexBytes(keyHex, key.bytes)) {
        return EncryptResult::BadKey;
    }
    auto plain = readFileBytes(source);
    if (!plain || plain->empty()) {
        return EncryptResult::BadSource;
    }
    // The server decrypts whole blocks; the missing bytes of the last are zeros.
    const std::size_t length = (plain->size() + 15) / 16 * 16;
    // The encryption call takes an int32_t length, so a padded size beyond INT32_MAX is refused
    // rather than cut short.
    if (length > static_cast<std::size_t>(INT32_MAX)) {
        return EncryptResult::BadSource;
    }
    // For example, 33 bytes are padded to 48, while 32 bytes stay 32.
    plain->resize(length, '\0');
    std::string cipher(length, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(plain->data());
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    // A return value of 1 means the cipher text was produced; any other value is treated like a
    // failed write.
    const bool encrypted =
        AES256CBCNoPaddingEncrypt(key.bytes.data(), iv.bytes.data(), out, in, static_cast<int32_t>(length)) == 1;
    if (!encrypted || !writeFileReplacing(target, cipher)) {
        return EncryptResult::WriteFailed;
    }
    return EncryptResult::Done;
}

bool EncryptSFile(const std::string& source, const std::string& target, std::string_view keyHex,
                  std::string_view ivHex) {
    return EncryptSFileResult(source, target, keyHex, ivHex) == EncryptResult::Done;
}

bool EsdClockNeedsSetting(const LocalDateTime& esdTime, std::chrono::system_clock::time_point serverTime) {
    // Both times are cut to whole seconds first: a difference of exactly 60 seconds needs no
    // setting, while 61 seconds does.
    const auto esd = std::chrono::time_point_cast<std::chrono::seconds>(fromLocal(esdTime));
    const auto server = std::chrono::time_point_cast<std::chrono::seconds>(serverTime);
    return wholeSecondsBetween(esd, server) > std::chrono::seconds(60);
}

ClockSyncResult SyncEsdClock(std::chrono::system_clock::time_point serverTime, const EsdClockAccess& esd,
                             UploadHost host) {
    // A missing read callback counts as an unreadable clock, as does text that is not in the ESD
    // clock format.
    const auto text = esd.read ? esd.read() : std::nullopt;
    const auto esdTime = text ? parseDateTime(DateTimeFormat::EsdClock, *text) : std::nullopt;
    if (!esdTime) {
        LogLine(Text("sGetEsdDateTimeFail"));
        return ClockSyncResult::ReadFailed;
    }
    if (!EsdClockNeedsSetting(*esdTime, serverTime)) {
        return ClockSyncResult::NotNeeded;
    }
    // A missing set callback counts as a failed set; the ESD is given the server's time formatted
    // as its own clock text.
    const bool set = esd.set && esd.set(formatDateTime(DateTimeFormat::EsdClock, serverTime));
    if (host == UploadHost::Station) {
        LogLine(Text(set ? "sSetEsdDateTimeOK" : "sSetEsdDateTimeFail"));
    }
    return set ? ClockSyncResult::Set : ClockSyncResult::SetFailed;
}

bool SendSFile(TSRptRec& rec, const SendSFileSetup& setup) {
    rec.Reply.clear();
    const bool station = setup.host == UploadHost::Station;
    const std::string name = std::filesystem::path(rec.sFile).filename().string();
    // The S file's own name is reused in the temporary folder, so it must be one plain path
    // component that cannot leave that folder.
    if (!isSafePathComponent(name)) {
        if (station) LogLine(Text("sErrsFileAesEncrypt"));
        return false;
    }
    const std::string target = withTrailingSlash(setup.tempFolder) + name;
    // Made before the encryption, so a partly written copy is removed as well; a file of that name
    // already in the temporary folder is removed too.
    RemoveOnExit removeCopy(target);

    const EncryptResult encrypted = EncryptSFileResult(rec.sFile, target, setup.aesKey, rec.iv);
    if (encrypted != EncryptResult::Done) {
        if (station) {
            // The text name of WriteFailed is sErrsFileAesEncrypt, which is logged next in any
            // case, so it is not logged twice.
            if (encrypted != EncryptResult::WriteFailed) {
                LogLine(Text(EncryptResultTextName(encrypted)));
            }
            LogLine(Text("sErrsFileAesEncrypt"));
        }
        return false;
    }

    TTaskDescRec task;
    task.url = setup.url;
    task.fileName = name;
    // The IV field carries the hexadecimal text as given; the file field sends the encrypted copy,
    // not the S file itself.
    task.fields = {{"FIELD", "IV", rec.iv}, {"FILE", "S_TXT_FILE", target}};
    const int posted = PostForm(task, setup.post);
    rec.Reply = task.reply;

    // posted != kPostFailed means a reply arrived, whether accepted or refused; a missing Date
    // header skips the sync for either host.
    const bool syncNow = setup.syncClock && task.replyDate &&
                         (station ? posted != kPostFailed : posted == kPostAccepted);
    if (syncNow) {
        SyncEsdClock(*task.replyDate, setup.esdClock, setup.host);
    }
    // Only kPostAccepted is positive, so a refusal returns false even when the clock was set.
    return posted > 0;
}

}  // namespace seal
