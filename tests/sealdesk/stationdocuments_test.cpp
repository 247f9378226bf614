// The documents monitoring reads (status, queue, S reports): each field in
// its place and order, texts in UTF-8 whatever the station holds, null where a
// value is unknown, and an empty list as an empty array.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "sealdesk/json/queuedocument.h"
#include "sealdesk/json/srptdocument.h"
#include "sealdesk/json/statusdocument.h"

namespace {

using seal::station::EsdReach;
using seal::station::EsdStatusReport;
using seal::station::Json;
using seal::station::JsonLine;

// Every byte but zero, the last ones not UTF-8.
std::string everyByte() {
    // Yields 255 bytes, 1 through 255 in ascending order, so each text built from it holds control
    // characters as well as bytes above 127.
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte) {
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// Local time two hours east of UTC while a test runs, so held times read the
// same on every machine.
class FixedZone {
public:
    // Keeps TZ as it was, or nullopt when unset, so the destructor can put the environment back
    // exactly; tzset makes the C library reread TZ at once.
    FixedZone() {
        const char* zone = std::getenv("TZ");
        saved_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "EET-2", 1);
        ::tzset();
    }
    // Restores the saved zone or removes TZ again, then rereads it, so later tests see the
    // machine's own local time.
    ~FixedZone() {
        saved_ ? ::setenv("TZ", saved_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }
    FixedZone(const FixedZone&) = delete;
    FixedZone& operator=(const FixedZone&) = delete;

private:
    std::optional<std::string> saved_;
};

// A read ESD: counters are zero-padded digit texts that the document shows as numbers, as "0003"
// becomes 3, and the name holds one byte above 127 that the document expects as a two-byte UTF-8
// sequence.
EsdStatusReport readEsd() {
    EsdStatusReport esd;
    esd.esdNo = "ES000000001";
    esd.name = "Till \xC1";
    esd.connection = "tcp 127.0.0.1:5001";
    esd.reach = EsdReach::Read;
    esd.statusBytes = "000100";
    esd.statusText = "000 001 000";
    esd.activeStatusTexts = {"Paper low", "Z due"};
    esd.clock = "2026-12-14 09:30";
    esd.dailySignatures = "0003";
    esd.totalSignatures = "00000012";
    esd.totalZReports = "0001";
    return esd;
}

TEST(StatusDocumentTest, AReadEsdHasEveryFieldAndOneNotReadHasNulls) {
    EsdStatusReport unread;
    unread.esdNo = "ES000000002";
    unread.connection = "usb hid0";
    unread.reach = EsdReach::StatusUnread;
    // statusReply and the left-over totalZReports are held but do not appear: outside the "read"
    // state every read field is null and activeStatusTexts is an empty array, while the unset name
    // is an empty text, not null.
    unread.statusReply = "-1";
    unread.totalZReports = "0004";  // left from an earlier read: not shown
    EsdStatusReport away = unread;
    // The copy differs only in reach, so only reachable and state differ in its object.
    away.reach = EsdReach::NotReachable;

    EXPECT_EQ(JsonLine(seal::station::StatusDocument({readEsd(), unread, away})),
              "{\"esds\":["
              "{\"esdNo\":\"ES000000001\",\"name\":\"Till \xCE\x91\",\"connection\":\"tcp 127.0.0.1:5001\","
              "\"reachable\":true,\"state\":\"read\",\"statusBytes\":\"000100\",\"statusText\":\"000 001 000\","
              "\"activeStatusTexts\":[\"Paper low\",\"Z due\"],\"clock\":\"2026-12-14 09:30\","
              "\"dailySignatures\":3,\"totalSignatures\":12,\"totalZReports\":1},"
              "{\"esdNo\":\"ES000000002\",\"name\":\"\",\"connection\":\"usb hid0\",\"reachable\":true,"
              "\"state\":\"statusUnread\",\"statusBytes\":null,\"statusText\":null,\"activeStatusTexts\":[],"
              "\"clock\":null,\"dailySignatures\":null,\"totalSignatures\":null,\"totalZReports\":null},"
              "{\"esdNo\":\"ES000000002\",\"name\":\"\",\"connection\":\"usb hid0\",\"reachable\":false,"
              "\"state\":\"notReachable\",\"statusBytes\":null,\"statusText\":null,\"activeStatusTexts\":[],"
              "\"clock\":null,\"dailySignatures\":null,\"totalSignatures\":null,\"totalZReports\":null}"
              "]}\n");
    EXPECT_EQ(JsonLine(seal::station::StatusDocument({})), "{\"esds\":[]}\n");
}

TEST(StatusDocumentTest, ACounterThatIsNoDigitTextIsNull) {
    EsdStatusReport esd = readEsd();
    // Neither an empty text nor one with a letter is all digits, so both counters become null
    // while "0001" in the same object still reads as 1.
    esd.dailySignatures = "";
    esd.totalSignatures = "12a";
    const Json document = seal::station::StatusDocument({esd});
    EXPECT_TRUE(document["esds"][0]["dailySignatures"].is_null());
    EXPECT_TRUE(document["esds"][0]["totalSignatures"].is_null());
    EXPECT_EQ(document["esds"][0]["totalZReports"], 1);
}

seal::station::TJournalEntry heldEntry(std::int64_t id, const std::string& command, seal::station::JournalState state,
                                       const std::string& reason, int attempts) {
    seal::station::TJournalEntry entry;
    entry.id = id;
    entry.command = command;
    entry.esdNo = "ES000000001";
    entry.state = state;
    entry.heldReason = reason;
    // A fixed instant, so each "since" text below depends only on the zone FixedZone sets.
    entry.heldSince = 1797240605;  // 2026-12-14 09:30:05 UTC
    entry.attempts = attempts;
    return entry;
}

TEST(QueueDocumentTest, EveryListInOrderWithItsFields) {
    using seal::station::JournalState;
    using seal::station::WaitingStage;
    // Must live across the JsonLine call, where held times become local times with the +02:00
    // offset.
    const FixedZone zone;
    seal::station::QueueReport report;
    report.requestFolder = "/shop/Request/";
    seal::station::WaitingCommand waiting;
    waiting.path = "/shop/Request/Command0001.txt";
    waiting.verb = "I";
    // Only this command sets ageSeconds; the signing command leaves it unset and gets null.
    waiting.ageSeconds = 5;
    waiting.esdNo = "ES000000001";  // an ESD without a journal entry is not shown
    seal::station::WaitingCommand signing;
    signing.path = "/shop/Request/Command0002.txt";
    signing.verb = "?";
    signing.stage = WaitingStage::Signing;
    signing.esdNo = "ES000000001";
    signing.journalId = 7;
    // The same held entry goes into the command and into report.held, so it is written twice:
    // under the command without id, file and state, and in the held list with them.
    signing.held = heldEntry(7, signing.path, JournalState::Signing, "the ESD does not answer", 3);
    report.commands = {waiting, signing};
    report.refused = {{"Command\x1B" "1.txt", "a control character in the name"}};
    report.held = {*signing.held,
                   heldEntry(9, "/shop/Request/Command0009.txt", JournalState::Signed, "the disk is full", 1)};
    // Given as time, reason, document name; the document writes dt, docName, reason, and the
    // name's three bytes above 127 become two-byte UTF-8 sequences.
    report.notSigned = {{"2026-12-14 09:31:02", "Invalid txt document file.", "\xD4\xE9\xEC.txt"}};

    // Each file is its path with the request folder stripped, and every field is present, null
    // where the report has no value.
    EXPECT_EQ(JsonLine(seal::station::QueueDocument(report)),
              "{\"requestFolder\":\"/shop/Request/\",\"commands\":["
              "{\"file\":\"Command0001.txt\",\"command\":\"I\",\"ageSeconds\":5,\"state\":\"waiting\","
              "\"esdNo\":null,\"journalId\":null,\"held\":null},"
              "{\"file\":\"Command0002.txt\",\"command\":\"?\",\"ageSeconds\":null,\"state\":\"signing\","
              "\"esdNo\":\"ES000000001\",\"journalId\":7,\"held\":{\"reason\":\"the ESD does not answer\","
              "\"since\":\"2026-12-14T11:30:05+02:00\",\"attempts\":3}}],"
              "\"refused\":[{\"file\":\"Command\\u001b1.txt\",\"reason\":\"a control character in the name\"}],"
              "\"held\":["
              "{\"journalId\":7,\"file\":\"Command0002.txt\",\"esdNo\":\"ES000000001\",\"state\":\"signing\","
              "\"reason\":\"the ESD does not answer\",\"since\":\"2026-12-14T11:30:05+02:00\",\"attempts\":3},"
              "{\"journalId\":9,\"file\":\"Command0009.txt\",\"esdNo\":\"ES000000001\",\"state\":\"signed\","
              "\"reason\":\"the disk is full\",\"since\":\"2026-12-14T11:30:05+02:00\",\"attempts\":1}],"
              "\"notSigned\":[{\"dt\":\"2026-12-14 09:31:02\",\"docName\":\"\xCE\xA4\xCE\xB9\xCE\xBC.txt\","
              "\"reason\":\"Invalid txt document file.\"}]}\n");
}

// With only the folder set, all four lists are written as empty arrays rather than left out.
TEST(QueueDocumentTest, AnEmptyQueueHasEveryListEmpty) {
    seal::station::QueueReport report;
    report.requestFolder = "/shop/Request/";
    EXPECT_EQ(JsonLine(seal::station::QueueDocument(report)),
              "{\"requestFolder\":\"/shop/Request/\",\"commands\":[],\"refused\":[],\"held\":[],\"notSigned\":[]}\n");
}

TEST(SrptListDocumentTest, RowsWithoutTheUploadsVectorAndZAsANumber) {
    // The fifth and sixth values do not appear in the document; zNo "0012" becomes 12 and an empty
    // zNo null, while empty sFile and sDt stay empty texts.
    const std::vector<seal::TSRptRec> rows = {
        {"ES000000001", "0012", "Send OK", "/shop/ABC/ES000000001/0012/s.txt", "00112233445566778899AABBCCDDEEFF",
         "", "261214093000", "OK"},
        {"ES000000001", "", "Unsent", "", "", "", "", "\xC1\xE1"},
    };
    EXPECT_EQ(JsonLine(seal::station::SrptListDocument(rows)),
              "{\"reports\":["
              "{\"esdNo\":\"ES000000001\",\"zNo\":12,\"status\":\"Send OK\","
              "\"sFile\":\"/shop/ABC/ES000000001/0012/s.txt\",\"sDt\":\"261214093000\",\"reply\":\"OK\"},"
              "{\"esdNo\":\"ES000000001\",\"zNo\":null,\"status\":\"Unsent\",\"sFile\":\"\",\"sDt\":\"\","
              "\"reply\":\"\xCE\x91\xCE\xB1\"}]}\n");
    EXPECT_EQ(JsonLine(seal::station::SrptListDocument({})), "{\"reports\":[]}\n");
}

// Whatever bytes a text holds, each document is written by the strict writer
// (which throws on bytes that are not UTF-8) and reads back.
TEST(StationDocumentsTest, EveryTextOfEveryDocumentIsValidUtf8) {
    const std::string odd = everyByte();
    // Braces fill fields in declaration order; reach is the one non-text field, so every text the
    // status document writes gets the odd bytes.
    EsdStatusReport esd{odd, odd, odd, EsdReach::Read, odd, odd, odd, {odd}, odd, odd, odd, odd};
    seal::station::TJournalEntry entry;
    entry.command = odd;
    entry.esdNo = odd;
    entry.heldReason = odd;
    // After the folder come commands, refused, held and notSigned, each with one entry made of the
    // odd bytes, so no list is empty.
    seal::station::QueueReport queue{odd, {{odd, odd, 1, seal::station::WaitingStage::Signed, odd, 1, entry}},
                                     {{odd, odd}}, {entry}, {{odd, odd, odd}}};
    const std::vector<Json> documents = {seal::station::StatusDocument({esd}), seal::station::QueueDocument(queue),
                                         seal::station::SrptListDocument({{odd, odd, odd, odd, odd, odd, odd, odd}})};
    for (const auto& document : documents) {
        std::string written;
        // dump throws on bytes that are not UTF-8; ASSERT_NO_THROW then ends the test instead of
        // comparing an empty text.
        ASSERT_NO_THROW(written = document.dump());
        EXPECT_EQ(Json::parse(written), document);
    }
}

}  // namespace
