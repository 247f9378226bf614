// The station's HTTP API against a station with its road and a simulated
// ESD, through a real HTTP client on 127.0.0.1.

#include <httplib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "sealdesk/api/apitoken.h"
#include "sealdesk/api/documentrequest.h"
#include "sealdesk/api/idempotencykeys.h"
#include "sealdesk/core/startcheck.h"
#include "sealdesk/road/apidocuments.h"
#include "tests/sealdesk/apistation.h"
#include "tests/support/selfsignedcertificate.h"

namespace {

using nlohmann::json;
using namespace seal::station;

using seal::test::kApiEData;

// Builds a document request body from the text and the shared E data. The "esd" member is added
// only when a serial is given, so the default sends no member at all rather than an empty string.
// Bodies that must be malformed are written by hand in the tests instead.
json documentBody(const std::string& text, const std::string& esd = {}) {
    json body{{"text", text}, {"eData", kApiEData}};
    if (!esd.empty()) {
        body["esd"] = esd;
    }
    return body;
}

class ApiTest : public seal::test::ApiStationTest {
protected:
    // Posts to /v1/documents through the fixture's client, which carries the token. An empty key
    // adds no Idempotency-Key header at all, which is how the refusal of a keyless request is
    // reached. Extra headers such as Prefer travel with the key.
    httplib::Result post(const std::string& key, const std::string& body, httplib::Headers headers = {}) const {
        if (!key.empty()) {
            headers.emplace("Idempotency-Key", key);
        }
        return client().Post("/v1/documents", headers, body, "application/json");
    }
    // Dereferences the result, so callers assert the result first; a body that is not JSON throws
    // from parse.
    static json bodyOf(const httplib::Result& result) { return json::parse(result->body); }
};

TEST_F(ApiTest, ADocumentIsSignedOnceAndItsAnswerMatchesItsRecords) {
    // On a fresh home, "sale-1" is a key no earlier request used, so this post has to sign.
    const auto result = post("sale-1", documentBody("INVOICE 1\r\nItem 10,00\r\n").dump());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json answer = bodyOf(result);
    EXPECT_TRUE(answer["signed"].get<bool>());
    EXPECT_EQ(answer["result"], "0");
    EXPECT_EQ(answer["code"], "0");
    EXPECT_EQ(answer["serial"], serial_);
    // This is the first signature on the fresh simulator, so the expectations put the daily number
    // and the Z both at 0001.
    EXPECT_EQ(answer["dailyNumber"], "0001");
    EXPECT_EQ(answer["z"], "0001");
    ASSERT_EQ(answer["records"].size(), 3u);
    // The B record holds the signature line the answer's fields come from.
    const std::string bRecord = seal::readFileBytes(answer["records"][1].get<std::string>()).value_or("");
    // The B record is one line: signature, daily number, total number, date-time and serial, each
    // separated by a single space, ending in CRLF. Every field the answer reports must therefore
    // match the file byte for byte.
    EXPECT_EQ(bRecord, answer["signature"].get<std::string>() + " 0001 " + answer["totalNumber"].get<std::string>() +
                           " " + answer["dateTime"].get<std::string>() + " " + serial_ + "\r\n");
    // One document at the simulator means the post signed exactly once.
    ASSERT_EQ(esd_->signedDocuments().size(), 1u);
    // Nothing of it in the business programs' folders.
    const TConfigRec config = running_->station().config();
    EXPECT_TRUE(std::filesystem::is_empty(config.RequestFile));
    EXPECT_TRUE(std::filesystem::is_empty(config.AnswerFile));
    // The station's own folder of API documents is its user's alone.
    const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    // The mask keeps only the group and others bits. A mode of 0700 leaves none and passes; 0750
    // leaves group bits and fails.
    EXPECT_EQ(std::filesystem::status(home_ + "Api").permissions() & others, std::filesystem::perms::none);
}

TEST_F(ApiTest, ARetryWithTheKeyGetsTheFirstAnswerEvenAfterARestart) {
    const std::string body = documentBody("INVOICE 2\r\n").dump();
    const auto first = post("sale-2", body);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    // Spacing and member order are the client's: the same document is the same request.
    const auto retry = post("sale-2", json::parse(body).dump(2));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->status, 200);
    // Whole-JSON equality: the retry is answered with the stored first answer, not with a second
    // signature.
    EXPECT_EQ(bodyOf(retry), bodyOf(first));
    stop();
    // The new RoadStation and ApiServer share only the home with the old ones, so the answers
    // below can come only from what the first run left on disk.
    start();
    const auto afterRestart = post("sale-2", body);
    ASSERT_TRUE(afterRestart);
    EXPECT_EQ(bodyOf(afterRestart), bodyOf(first));
    const auto fetched = client().Get("/v1/documents/sale-2");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(bodyOf(fetched), bodyOf(first));
    // Three posts and a fetch under one key, and still a single signature at the simulator.
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);

    // The same key with different text gives a different request digest. It is refused with 409
    // key-reused, and nothing reaches the ESD.
    const auto other = post("sale-2", documentBody("INVOICE 3\r\n").dump());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 409);
    EXPECT_EQ(bodyOf(other)["type"], "urn:sealdesk:problem:key-reused");
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);
}

TEST_F(ApiTest, AnAsynchronousRequestIsAnsweredAtItsUrl) {
    // The key holds a slash and a question mark, which must be escaped to form a URL path. Prefer:
    // respond-async asks for 202 Accepted rather than waiting for the signature.
    const auto accepted = post("sale/4?x", documentBody("INVOICE 4\r\n").dump(), {{"Prefer", "respond-async"}});
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->status, 202);
    // The client hands the Location header over decoded.
    EXPECT_EQ(accepted->get_header_value("Location"), "/v1/documents/sale/4?x");
    // In the JSON body the key stays percent-encoded: "/" is %2F and "?" is %3F.
    EXPECT_EQ(bodyOf(accepted)["location"], "/v1/documents/sale%2F4%3Fx");
    int status = 0;
    std::string answer;
    // Polls every 50 ms, at most 600 times (about 30 seconds), until the status is 200. The last
    // status and body are kept so a failure can show what came back.
    for (int i = 0; i < 600 && status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto fetched = client().Get("/v1/documents/sale%2F4%3Fx");
        ASSERT_TRUE(fetched);
        status = fetched->status;
        answer = fetched->body;
    }
    ASSERT_EQ(status, 200) << answer;
    EXPECT_TRUE(json::parse(answer)["signed"].get<bool>());
    const auto unknown = client().Get("/v1/documents/never-sent");
    ASSERT_TRUE(unknown);
    // A key that was never posted has no document, so the fetch gets 404.
    EXPECT_EQ(unknown->status, 404);
}

TEST_F(ApiTest, AKeyEnteredJustBeforeAStopHasItsDocumentSignedOnceAfterTheStart) {
    // The station stopped after the key was on disk and before its document
    // reached the road: before its files were written, or between its
    // invoice and its command (a stale invoice of a cut-short hand-over).
    const struct {
        // Names the stop point, for SCOPED_TRACE.
        const char* stop;
        // Whether a leftover invoice file sits in the row's command files when the station starts.
        bool invoiceWritten;
    } cases[] = {{"before its files", false}, {"between its invoice and its command", true}};
    // Counts signatures over both cases, because the simulator's signed list spans the restarts: 1
    // after the first case, 2 after the second.
    int signatures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        // The key is entered while no station runs, so the row is on disk before any station reads
        // the store.
        stop();
        // A separate key per case, sale-6-a and sale-6-b, so the second case does not find the
        // first one's finished answer.
        const std::string key = std::string("sale-6-") + (c.invoiceWritten ? "b" : "a");
        const std::string text = "INVOICE " + key + "\r\n";
        {
            // The inner block destroys this IdempotencyKeys object before start() opens the same
            // home.
            seal::api::IdempotencyKeys keys(home_);
            seal::api::TApiKeyRow row;
            row.key = key;
            // Digested from the same text, E data and empty ESD that documentBody(text) sends
            // later. The post below therefore matches this row instead of being refused as a
            // reused key.
            row.digest = seal::api::RequestDigest({text, kApiEData, {}});
            row.text = text;
            row.eData = kApiEData;
            // Created time is the simulated clock's wall time in whole seconds since the epoch.
            row.created = std::chrono::duration_cast<std::chrono::seconds>(clock_.wallNow().time_since_epoch()).count();
            // Enter returns a pair; its first member is the entered row, whose id names the
            // command files.
            const auto entered = keys.Enter(row).first;
            if (c.invoiceWritten) {
                const auto files = seal::station::ApiCommandRec(home_, std::to_string(entered.id));
                // Junk written at mode 0600 where the row's invoice goes stands for a hand-over
                // cut short after its invoice.
                ASSERT_TRUE(seal::writeFileReplacing(files.InvoicePath, "half of an earlier write", 0600));
            }
        }
        start();
        const auto result = post(key, documentBody(text).dump());
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << result->body;
        const json answer = bodyOf(result);
        EXPECT_TRUE(answer["signed"].get<bool>());
        EXPECT_EQ(esd_->signedDocuments().size(), static_cast<std::size_t>(++signatures));
        const std::string aRecord = seal::readFileBytes(answer["records"][0].get<std::string>()).value_or("");
        // The A record is the first of the records. The key appears in the posted text, so finding
        // it there shows the signed invoice was the document sent; the junk file does not contain
        // it.
        EXPECT_NE(aRecord.find(key), std::string::npos) << "the document sent, not the stale file: " << aRecord;
    }
}

TEST_F(ApiTest, StatusQueueAndReportsAreTheCommandLinesDocumentsWithoutAskingTheEsd) {
    ASSERT_EQ(post("sale-7", documentBody("INVOICE 7\r\n").dump())->status, 200);
    // The signature count after sale-7, so the end can show that the reads below added none.
    const auto signedBefore = esd_->signedDocuments().size();
    const auto status = client().Get("/v1/status");
    ASSERT_TRUE(status);
    ASSERT_EQ(status->status, 200);
    const json esds = bodyOf(status)["esds"];
    ASSERT_EQ(esds.size(), 1u);
    EXPECT_EQ(esds[0]["esdNo"], serial_);
    EXPECT_EQ(esds[0]["reachable"], true);
    // One signature so far, and the status reports it as that ESD's daily count.
    EXPECT_EQ(esds[0]["dailySignatures"], 1) << "the counters the signature carried";
    EXPECT_EQ(bodyOf(status)["station"]["running"], true);

    const auto queue = client().Get("/v1/queue");
    ASSERT_TRUE(queue);
    // sale-7 has already been answered, so the queue lists no commands.
    EXPECT_EQ(bodyOf(queue)["commands"], json::array());
    EXPECT_EQ(bodyOf(queue)["requestFolder"], running_->station().config().RequestFile);
    const auto reports = client().Get("/v1/reports/s");
    ASSERT_TRUE(reports);
    EXPECT_EQ(bodyOf(reports), (json{{"reports", json::array()}}));
    // Status, queue and reports together left the simulator's signed count where it was.
    EXPECT_EQ(esd_->signedDocuments().size(), signedBefore);
}

TEST_F(ApiTest, ACommandIsAnsweredInTheResponseNotInTheAnswerFolder) {
    // No body names an ESD, and the answers hold one entry: the only ESD this home has.
    const auto test = client().Post("/v1/commands/test", "", "application/json");
    ASSERT_TRUE(test);
    ASSERT_EQ(test->status, 200) << test->body;
    const json answers = bodyOf(test)["answers"];
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["esd"], serial_);
    EXPECT_EQ(answers[0]["code"], "0");
    // The test command's answer has more than one line.
    EXPECT_GT(answers[0]["lines"].size(), 1u);
    const auto named = client().Post("/v1/commands/x", json{{"esd", serial_}}.dump(), "application/json");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->status, 200) << named->body;
    // A serial the home does not hold is refused with 400 unknown-esd.
    const auto unknown = client().Post("/v1/commands/z", json{{"esd", "NOSUCHESD01"}}.dump(), "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 400);
    EXPECT_EQ(bodyOf(unknown)["type"], "urn:sealdesk:problem:unknown-esd");
    // Both answers came back in their responses; nothing was written to the folders the business
    // programs read and write.
    EXPECT_TRUE(std::filesystem::is_empty(running_->station().config().AnswerFile));
    EXPECT_TRUE(std::filesystem::is_empty(running_->station().config().RequestFile));
}

TEST_F(ApiTest, MetricsNeedTheTokenExceptOnTheirOwnAddress) {
    stop();
    // The station is rebuilt by hand so the API can take settings that add a metrics listener on a
    // second port, also picked by the system.
    running_ = std::make_unique<seal::test::RoadStation>(home_, view_, clock_);
    seal::api::TApiSettings settings{seal::api::TListenAddress{"127.0.0.1", 0}};
    settings.metricsListen = seal::api::TListenAddress{"127.0.0.1", 0};
    api_ = std::make_unique<seal::api::ApiServer>(running_->station(), settings);
    // client() carries the token, so the main port serves the metrics.
    const auto scraped = client().Get("/metrics");
    ASSERT_TRUE(scraped);
    EXPECT_EQ(scraped->status, 200);
    EXPECT_NE(scraped->body.find("sealdesk_esd_reachable{esd=\"" + serial_ + "\"}"), std::string::npos) << scraped->body;
    // A client without the token on the main port gets 401 for the same path.
    httplib::Client bare("127.0.0.1", api_->port());
    EXPECT_EQ(bare.Get("/metrics")->status, 401);
    // The metrics port answers without any token.
    httplib::Client monitor("127.0.0.1", api_->metricsPort());
    const auto open = monitor.Get("/metrics");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->status, 200);
    EXPECT_EQ(monitor.Get("/v1/status")->status, 404) << "the metrics address serves the metrics alone";
}

TEST_F(ApiTest, WithASecondEsdOutOfPaperASignedDocumentCarriesTheFleetCode) {
    stop();
    // A second simulator with a fresh serial, set out of paper. It is saved into the home's ESD
    // table while no station runs, so start() loads both ESDs.
    const std::string serial2 = seal::test::FreshSerial();
    const auto esd2 = seal::test::StartEsd(serial2);
    esd2->setPaperOut(true);
    TDataMod(home_).SaveEsd(seal::test::EsdRow(serial2, esd2->port()));
    start();
    // What the ESDs' status checks leave: the first ready, the second out of paper.
    running_->station().state().SetEsdException(serial_, 0, 0, 0);
    running_->station().state().SetEsdException(serial2, 0, 2, 0);
    const auto result = post("sale-8", documentBody("INVOICE 8\r\n").dump());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json answer = bodyOf(result);
    EXPECT_TRUE(answer["signed"].get<bool>());
    EXPECT_EQ(answer["result"], "0") << "the document's own code";
    EXPECT_EQ(answer["code"], "3") << "the fleet code, as the Answer file has it";
    EXPECT_NE(answer["message"].get<std::string>().find("out of paper"), std::string::npos);
    // The document was signed by the first ESD, the one that is ready.
    EXPECT_EQ(answer["serial"], serial_);

    // A document for the ESD out of paper is its alone: it is not handed to the other.
    const auto pinned = post("sale-9", documentBody("INVOICE 9\r\n", serial2).dump(), {{"Prefer", "wait=2"}});
    ASSERT_TRUE(pinned);
    EXPECT_EQ(esd_->signedDocuments().size(), 1u);
}

TEST_F(ApiTest, WithACertificateTheApiSpeaksOnlyHttps) {
    stop();
    running_ = std::make_unique<seal::test::RoadStation>(home_, view_, clock_);
    // A self-signed certificate and key, written under the test's temporary folder.
    const auto certificate = seal::test::MakeSelfSignedCertificate(temp_);
    seal::api::TApiSettings settings{seal::api::TListenAddress{"127.0.0.1", 0}};
    settings.certificate = certificate.certFile;
    settings.privateKey = certificate.keyFile;
    api_ = std::make_unique<seal::api::ApiServer>(running_->station(), settings);

    httplib::SSLClient secure("127.0.0.1", api_->port());
    // Trusts that certificate as its CA and verifies the server against it, so the request
    // succeeds only if TLS with this certificate succeeds.
    secure.set_ca_cert_path(certificate.certFile.c_str());
    secure.enable_server_certificate_verification(true);
    secure.set_bearer_token_auth(token_.c_str());
    secure.set_read_timeout(60, 0);
    const auto result = secure.Post("/v1/documents", {{"Idempotency-Key", "sale-10"}},
                                    documentBody("INVOICE 10\r\n").dump(), "application/json");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200) << result->body;
    httplib::Client plain("127.0.0.1", api_->port());
    // A plain HTTP client on the same port gets no result at all, not an error status.
    EXPECT_FALSE(plain.Get("/v1/health")) << "no answer in the clear";

    settings.privateKey = temp_.write("not-a-key.pem", "no key here\n").string();
    // A key file that does not hold a key makes the constructor throw ConfigurationFault.
    EXPECT_THROW(seal::api::ApiServer(running_->station(), settings), seal::station::ConfigurationFault);
}

TEST_F(ApiTest, RequestsWithoutTheTokenLearnNothing) {
    // Three cases: no Authorization header, a wrong bearer token, and a Basic scheme.
    for (const char* authorization : {"", "Bearer wrong", "Basic abc"}) {
        httplib::Client bare("127.0.0.1", api_->port());
        httplib::Headers headers{{"Idempotency-Key", "k"}};
        // An empty string sends no header. This bare client has no token set, so the first case
        // really has no credentials.
        if (*authorization != '\0') {
            headers.emplace("Authorization", authorization);
        }
        const auto result = bare.Post("/v1/documents", headers, documentBody("X\r\n").dump(), "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401) << authorization;
        // Refusals come as problem+json documents with a type URN.
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/problem+json");
        EXPECT_EQ(json::parse(result->body)["type"], "urn:sealdesk:problem:unauthorized");
    }
    // Health needs no token; the station has not talked to its ESD yet.
    httplib::Client bare("127.0.0.1", api_->port());
    const auto health = bare.Get("/v1/health");
    ASSERT_TRUE(health);
    // Health needs no token. It reports 503 until the station has talked to its ESD, and 200 once
    // a signed document has been through.
    EXPECT_EQ(health->status, 503);
    ASSERT_EQ(post("sale-5", documentBody("INVOICE 5\r\n").dump())->status, 200);
    EXPECT_EQ(bare.Get("/v1/health")->status, 200);
    // Only sale-5, which carried the token, reached the simulator.
    EXPECT_EQ(esd_->signedDocuments().size(), 1u) << "no request without the token reached the road";
}

TEST_F(ApiTest, BadRequestsAreRefusedBeforeTheRoad) {
    // One byte over the limit and all spaces, so also not JSON. The expected body-too-large shows
    // the size is judged before the body is parsed.
    const std::string large(seal::api::kDocumentBodyLimit + 1, ' ');
    const struct {
        const char* name;
        std::string key;
        std::string body;
        // The problem type's suffix after urn:sealdesk:problem:.
        const char* type;
    } cases[] = {
        {"not JSON", "b1", "{\"text\": ", "malformed-body"},
        {"not an object", "b2", "[1, 2]", "malformed-body"},
        {"a number for text", "b3", R"({"text": 5, "eData": "x"})", "malformed-body"},
        {"an unknown member", "b4", R"({"text": "a", "eData": "x", "copies": "2"})", "malformed-body"},
        {"no E data", "b5", R"({"text": "a"})", "malformed-body"},
        {"two lines of E data", "b6", R"({"text": "a", "eData": "x\ny"})", "malformed-body"},
        {"a character outside CP1253", "b7", documentBody("Ж 10,00\r\n").dump(), "character-outside-cp1253"},
        {"a body over the limit", "b8", large, "body-too-large"},
        {"an unknown ESD", "b9", documentBody("a\r\n", "NOSUCHESD01").dump(), "unknown-esd"},
        {"no idempotency key", "", documentBody("a\r\n").dump(), "idempotency-key"},
    };
    for (const auto& c : cases) {
        // The empty key of the last case makes post send no Idempotency-Key header.
        const auto result = post(c.key, c.body);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 400) << c.name << ": " << result->body;
        EXPECT_EQ(bodyOf(result)["type"], std::string("urn:sealdesk:problem:") + c.type) << c.name;
    }
    // No refused request produced a signature.
    EXPECT_TRUE(esd_->signedDocuments().empty());
}

TEST(ApiDocumentRequest, GreekTextGoesToTheEsdInCp1253) {
    const auto read = seal::api::ReadDocumentRequest(
        json{{"text", "ΑΠΟΔΕΙΞΗ €"}, {"eData", kApiEData}, {"esd", "ABC01234567"}}.dump());
    const auto* request = std::get_if<seal::api::TDocumentRequest>(&read);
    ASSERT_NE(request, nullptr);
    // Each character of the UTF-8 text comes out as a single byte in CP1253, the code page the ESD
    // is sent.
    EXPECT_EQ(request->text, "\xC1\xD0\xCF\xC4\xC5\xC9\xCE\xC7 \x80");
    // The "esd" member comes through the parse unchanged.
    EXPECT_EQ(request->esd, "ABC01234567");
}

}  // namespace
