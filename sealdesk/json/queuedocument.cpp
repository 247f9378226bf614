/*
 * Builds the JSON document that describes the command queue. It holds four arrays: the waiting
 * commands, the refused files, the held journal entries and the rows that were not signed. Each
 * kind of item has its own builder, and arrayOf applies that builder over the vector. Every text
 * goes in through JsonText, so the document stays valid UTF-8. Times are written as ISO 8601 local
 * time.
 */
#include "sealdesk/json/queuedocument.h"

#include <ctime>
#include <filesystem>

namespace seal::station {
namespace {

// Seconds since the epoch as ISO 8601 local time with its offset:
// 2026-12-14T09:30:05+02:00; "?" when the time cannot be read as local time.
std::string isoLocalTime(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[40];
    // strftime gives 0 when the text does not fit, and that 0 is then caught by the check below.
    const std::size_t length = ::localtime_r(&when, &local) == nullptr
                                   ? 0
                                   : std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // With fewer than two characters there is no offset to split, so the time is given as "?".
    if (length < 2) {
        return "?";
    }
    // strftime's offset +0200 becomes +02:00.
    return std::string(text, length - 2) + ":" + std::string(text + length - 2, 2);
}

// Only the last component of the path is kept. For example, "/in/req/a.txt" gives "a.txt".
Json fileName(const std::string& path) { return JsonText(std::filesystem::path(path).filename().string()); }

Json waitingObject(const WaitingCommand& command) {
    // The stage's enum value indexes this array directly, so the order here must match
    // WaitingStage.
    static constexpr const char* kStageNames[] = {"waiting", "signing", "signed", "answering"};
    Json object;
    object["file"] = fileName(command.path);
    object["command"] = JsonText(command.verb);
    object["ageSeconds"] = JsonNumberOrNull(command.ageSeconds);
    object["state"] = JsonText(kStageNames[static_cast<int>(command.stage)]);
    // A command that is still waiting has no ESD yet, so its esdNo is null rather than a text.
    object["esdNo"] = JsonTextOrNull(command.stage == WaitingStage::Waiting ? std::nullopt
                                                                            : std::optional(command.esdNo));
    object["journalId"] = JsonNumberOrNull(command.journalId);
    // The member is set to null first so that it keeps its place in the ordered document when it
    // is replaced.
    object["held"] = nullptr;
    if (command.held) {
        Json held;
        held["reason"] = JsonText(command.held->heldReason);
        held["since"] = JsonText(isoLocalTime(command.held->heldSince));
        held["attempts"] = command.held->attempts;
        object["held"] = std::move(held);
    }
    return object;
}

Json refusedObject(const RefusedCommand& command) {
    Json object;
    object["file"] = JsonText(command.file);
    object["reason"] = JsonText(command.reason);
    return object;
}

Json heldObject(const TJournalEntry& entry) {
    // JournalState's stored numbers in order: Signing, Signed, Answering.
    static constexpr const char* kJournalStateNames[] = {"signing", "signed", "answering"};
    Json object;
    object["journalId"] = entry.id;
    object["file"] = fileName(entry.command);
    object["esdNo"] = JsonText(entry.esdNo);
    // entry.state indexes this array, so a state outside 0–2 would read past its end.
    object["state"] = JsonText(kJournalStateNames[static_cast<int>(entry.state)]);
    object["reason"] = JsonText(entry.heldReason);
    object["since"] = JsonText(isoLocalTime(entry.heldSince));
    object["attempts"] = entry.attempts;
    return object;
}

Json notSignedObject(const TUnsignedRow& row) {
    Json object;
    object["dt"] = JsonText(row.dt);
    object["docName"] = JsonText(row.docName);
    object["reason"] = JsonText(row.reason);
    return object;
}

template <typename Item, typename Build>
Json arrayOf(const std::vector<Item>& items, Build build) {
    // Starting from Json::array() makes an empty vector give [] rather than null.
    Json list = Json::array();
    for (const auto& item : items) {
        list.push_back(build(item));
    }
    return list;
}

}  // namespace

Json QueueDocument(const QueueReport& report) {
    // ordered_json keeps the members in the order written: requestFolder, commands, refused, held,
    // notSigned.
    Json document;
    document["requestFolder"] = JsonText(report.requestFolder);
    document["commands"] = arrayOf(report.commands, waitingObject);
    document["refused"] = arrayOf(report.refused, refusedObject);
    document["held"] = arrayOf(report.held, heldObject);
    document["notSigned"] = arrayOf(report.notSigned, notSignedObject);
    return document;
}

}  // namespace seal::station
