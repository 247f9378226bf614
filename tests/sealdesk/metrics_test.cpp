// The station's metrics as Prometheus scrapes them: the documents counted
// under their ESD and reason where the road answers them, the road's latency
// histogram, the queue, the ESDs' state, the Z and upload times and failures,
// serials escaped as label values, GET /metrics, and the example alert rules
// naming only metrics the station gives.

#include <httplib.h>

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "sealdesk/api/metricsroute.h"
#include "sealdesk/api/prometheusmetrics.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/road/signjournal.h"
#include "tests/sealdesk/fakeroadstation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/sealdesk/zstationkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

using namespace seal::station;
using seal::test::Eventually;
using seal::test::FakeEsds;
using std::chrono::milliseconds;

// The value of one series ("name{labels}" exactly as rendered); none when absent.
std::optional<std::string> valueOf(const std::string& text, const std::string& series) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(series + " ")) {
            return line.substr(series.size() + 1);
        }
    }
    return std::nullopt;
}

double numberOf(const std::string& text, const std::string& series) {
    const auto value = valueOf(text, series);
    double number = -1;
    if (value) {
        std::from_chars(value->data(), value->data() + value->size(), number);
    }
    return number;
}

// What a Prometheus server checks of the text: every sample's family named
// once with # HELP and # TYPE before its samples, a histogram's samples being
// its _bucket, _sum and _count, every value a number.
void ExpectWellFormed(const std::string& text) {
    std::map<std::string, std::string> types;
    std::set<std::string> helped;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        std::istringstream words(line);
        std::string first, name, rest;
        words >> first;
        if (first == "#") {
            words >> rest >> name;
            EXPECT_TRUE(name.starts_with("sealdesk_"));
            if (rest == "HELP") {
                EXPECT_TRUE(helped.insert(name).second) << "HELP given twice";
            } else {
                ASSERT_EQ(rest, "TYPE");
                EXPECT_TRUE(helped.contains(name)) << "TYPE before HELP";
                words >> rest;
                EXPECT_TRUE(types.emplace(name, rest).second) << "TYPE given twice";
            }
            continue;
        }
        name = first.substr(0, first.find('{'));
        std::string family = name;
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            const std::string base = name.substr(0, name.size() - std::string(suffix).size());
            if (name.ends_with(suffix) && types.contains(base) && types[base] == "histogram") {
                family = base;
            }
        }
        EXPECT_TRUE(types.contains(family)) << "a sample before its family's TYPE";
        const std::string value = line.substr(line.rfind(' ') + 1);
        double number = 0;
        const auto read = std::from_chars(value.data(), value.data() + value.size(), number);
        EXPECT_TRUE(read.ec == std::errc() && read.ptr == value.data() + value.size()) << "value " << value;
    }
}

// A station over one fake ESD that answers at once; the activity timer
// stays out of the way.
class MetricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        serial_ = seal::test::FreshSerial();
        home_ = temp_.folder() + "home/";
        seal::test::PrepareFakeHome(home_, {seal::test::FakeTcpRow(serial_)});
    }
    void TearDown() override { running_.reset(); }

    void start() {
        running_ = std::make_unique<seal::test::FakeRoadStation>(home_, view_, clock_, esds_, std::chrono::hours(1));
    }
    std::string scrape() { return seal::api::PrometheusMetrics(running_->station()); }
    std::string esdLabel() const { return "esd=\"" + serial_ + "\""; }

    seal::test::TempDir temp_;
    seal::test::ManualClock clock_;
    seal::test::RecordingView view_;
    std::shared_ptr<FakeEsds> esds_ = std::make_shared<FakeEsds>();
    std::string serial_;
    std::string home_;
    std::unique_ptr<seal::test::FakeRoadStation> running_;
};

// One document signed, one refused for its E data, one left unsigned with
// its ESD unreachable: each counted once under its reason, every other
// reason at zero, and each answer timed.
TEST_F(MetricsTest, EachDocumentIsCountedUnderItsEsdAndReason) {
    start();
    running_->drop("0001", seal::test::InvoiceText(1));
    ASSERT_EQ(running_->awaitAnswer("0001").front(), "0");
    running_->drop("0002", "INVOICE 2\r\n#E#123456789;987654321;;173;A;2;10,00;0;0;0;0;2,40;0;0;0;13,40;EUR");
    ASSERT_EQ(running_->awaitAnswer("0002").front(), "1");
    esds_->setReachable(serial_, false);
    clock_.advance(kEsdWordFresh + milliseconds(1));  // so that it is asked again
    running_->drop("0003", seal::test::InvoiceText(3));
    ASSERT_EQ(running_->awaitAnswer("0003").front(), "2");

    // The counts follow the answers' moves into place.
    std::string text;
    ASSERT_TRUE(Eventually([&] {
        text = scrape();
        return valueOf(text, "sealdesk_road_latency_seconds_count") == "3";
    })) << text;
    ExpectWellFormed(text);
    const std::string esd = esdLabel();
    const std::pair<std::string, std::string> expected[] = {
        {"sealdesk_documents_signed_total{" + esd + "}", "1"},
        {"sealdesk_documents_refused_total{" + esd + ",reason=\"bad_e_data\"}", "1"},
        {"sealdesk_documents_refused_total{" + esd + ",reason=\"no_text_rule\"}", "0"},
        {"sealdesk_documents_unsigned_total{" + esd + ",reason=\"unreachable\"}", "1"},
        {"sealdesk_documents_unsigned_total{" + esd + ",reason=\"sign_failed\"}", "0"},
        {"sealdesk_road_commands_queued", "0"},
        {"sealdesk_road_commands_held", "0"},
        {"sealdesk_esd_reachable{" + esd + "}", "0"},
        {"sealdesk_esd_status_byte{" + esd + ",byte=\"1\"}", "0"},
        {"sealdesk_upload_failures_total{" + esd + ",reason=\"no_reply\"}", "0"},
    };
    for (const auto& [series, value] : expected) {
        EXPECT_EQ(valueOf(text, series), value) << series;
    }
    EXPECT_FALSE(valueOf(text, "sealdesk_documents_unsigned_total{" + esd + ",reason=\"bad_e_data\"}"))
        << "a refusal among the unsigned";
    EXPECT_FALSE(valueOf(text, "sealdesk_documents_refused_total{" + esd + ",reason=\"unreachable\"}"))
        << "the ESD's trouble among the refusals";
    EXPECT_FALSE(valueOf(text, "sealdesk_last_z_timestamp_seconds{" + esd + "}")) << "no Z in this run";
}

// The buckets count every observation up to their bound (the +Inf bucket all
// of them); a command taken again keeps its first time, and one that ended
// without an answer is not timed.
TEST_F(MetricsTest, TheLatencyHistogramIsCumulativeFromEachCommandsFirstTake) {
    start();
    StationMetrics& metrics = running_->station().metrics();
    const auto answerAfter = [&](const std::string& command, milliseconds wait) {
        metrics.commandTaken(command);
        clock_.advance(wait);
        metrics.commandAnswered(command);
    };
    answerAfter("fast", milliseconds(30));
    answerAfter("edge", milliseconds(100));  // on a bound: in that bucket
    answerAfter("slow", milliseconds(2000));
    answerAfter("stuck", milliseconds(45000));
    metrics.commandTaken("requeued");
    clock_.advance(milliseconds(400));
    metrics.commandTaken("requeued");
    clock_.advance(milliseconds(200));
    metrics.commandAnswered("requeued");  // 0.6 s
    metrics.commandTaken("vanished");
    metrics.commandDropped("vanished");
    metrics.commandAnswered("vanished");

    const std::string text = scrape();
    ExpectWellFormed(text);
    const std::pair<const char*, const char*> buckets[] = {
        {"0.05", "1"}, {"0.1", "2"}, {"0.25", "2"}, {"0.5", "2"}, {"1", "3"}, {"2.5", "4"},
        {"5", "4"},    {"10", "4"},  {"20", "4"},   {"30", "4"},  {"+Inf", "5"},
    };
    for (const auto& [bound, count] : buckets) {
        EXPECT_EQ(valueOf(text, std::string("sealdesk_road_latency_seconds_bucket{le=\"") + bound + "\"}"), count)
            << bound;
    }
    EXPECT_EQ(valueOf(text, "sealdesk_road_latency_seconds_count"), "5");
    EXPECT_NEAR(numberOf(text, "sealdesk_road_latency_seconds_sum"), 0.03 + 0.1 + 2 + 45 + 0.6, 1e-9);
}

// A command parked with its held document and one waiting for a busy ESD;
// the held one given up by a person is counted as released.
TEST_F(MetricsTest, TheQueueGaugesShowWaitingAndHeldCommandsAndAReleaseIsCounted) {
    const seal::station::TConfigRec config = ReadConfig(home_);
    std::filesystem::create_directories(config.RequestFile);
    ASSERT_TRUE(seal::writeFileReplacing(config.RequestFile + "Invoice0007.txt", seal::test::InvoiceText(7)));
    ASSERT_TRUE(seal::writeFileReplacing(config.RequestFile + "Command0007.txt", "I\r\n"));
    std::int64_t id = 0;
    {
        // Left by a station that stopped while the ESD signed it; the ESD's
        // day was closed outside the station since, so nobody can tell.
        TJournalEntry entry;
        entry.command = config.RequestFile + "Command0007.txt";
        entry.invoice = config.RequestFile + "Invoice0007.txt";
        entry.answer = config.AnswerFile + "Answer0007.txt";
        entry.esdNo = serial_;
        entry.zNo = 1;
        entry.body = "INVOICE 7\r\nItem 10,00\r\n";
        id = SignJournal(home_).BeginSigning(entry);
    }
    esds_->closeDay(serial_);
    esds_->setSigning(serial_, seal::test::FakeSign::Busy);
    start();
    running_->drop("0008", seal::test::InvoiceText(8));
    std::string text;
    EXPECT_TRUE(Eventually([&] {
        text = scrape();
        return valueOf(text, "sealdesk_road_commands_held") == "1" &&
               valueOf(text, "sealdesk_road_commands_queued") == "1";
    })) << text;

    ASSERT_TRUE(Eventually(
        [&] { return running_->station().releaseHeld(id, "tester", true) == ReleaseOutcome::Released; }));
    ASSERT_EQ(running_->awaitAnswer("0007").front(), "1");
    text = scrape();
    EXPECT_EQ(valueOf(text, "sealdesk_documents_unsigned_total{" + esdLabel() + ",reason=\"released\"}"), "1");
    EXPECT_EQ(valueOf(text, "sealdesk_road_commands_held"), "0");
}

// Serials come from the settings: a quote, a backslash or a CP1253 letter
// in one still gives a label value Prometheus reads back as the serial.
TEST_F(MetricsTest, SerialsAreEscapedAsLabelValues) {
    const std::string base = seal::test::FreshSerial();
    const std::pair<std::string, std::string> serials[] = {
        {base + "\"Q", base + "\\\"Q"},
        {base + "\\B", base + "\\\\B"},
        {base + "\xC1", base + "\xCE\x91"},  // CP1253 Alpha as UTF-8
    };
    std::vector<TCommInfoRec> rows;
    for (const auto& [serial, label] : serials) {
        rows.push_back(seal::test::FakeTcpRow(serial));
    }
    home_ = temp_.folder() + "odd/";
    seal::test::PrepareFakeHome(home_, rows);
    start();
    const std::string text = scrape();
    ExpectWellFormed(text);
    for (const auto& [serial, label] : serials) {
        EXPECT_TRUE(valueOf(text, "sealdesk_esd_reachable{esd=\"" + label + "\"}")) << label << "\n" << text;
        EXPECT_TRUE(valueOf(text, "sealdesk_documents_signed_total{esd=\"" + label + "\"}")) << label;
    }
}

// GET /metrics on a server of its own: the text format's content type and
// the station's families.
TEST_F(MetricsTest, TheRouteServesTheTextFormat) {
    start();
    httplib::Server server;
    seal::api::RouteMetrics(server, running_->station());
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    EXPECT_TRUE(Eventually([&] { return server.is_running(); }));
    httplib::Client client("127.0.0.1", port);
    const auto response = client.Get("/metrics");
    server.stop();
    serving.join();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type"), "text/plain; version=0.0.4");
    EXPECT_TRUE(valueOf(response->body, "sealdesk_esd_reachable{" + esdLabel() + "}")) << response->body;
}

// Every metric the example alert rules name is one the station gives: the
// rules and the metrics cannot drift apart unnoticed.
TEST_F(MetricsTest, TheExampleAlertRulesNameOnlyMetricsTheStationGives) {
    start();
    const std::string text = scrape();
    const auto rules = seal::readFileBytes(SEAL_ALERT_RULES);
    ASSERT_TRUE(rules) << SEAL_ALERT_RULES;
    const std::regex metric("sealdesk_[a-z_]+");
    int named = 0;
    for (auto match = std::sregex_iterator(rules->begin(), rules->end(), metric); match != std::sregex_iterator();
         ++match) {
        ++named;
        EXPECT_NE(text.find("# TYPE " + match->str() + " "), std::string::npos) << match->str();
    }
    EXPECT_GE(named, 3);
}

// After a Z the station issued and filed, its S file sent or refused for the
// key: the Z's time, the upload's time or its failure under the ESD.
struct UploadCase {
    const char* name;
    std::string serverKey;
    bool accepted;
};

class ZMetricsTest : public ::testing::TestWithParam<UploadCase> {};

TEST_P(ZMetricsTest, AZAndItsUploadAreStampedOrCountedPerEsd) {
    seal::test::ZStation z(GetParam().serverKey);
    z.view.lastZAnswer = 0;
    z.start();
    const auto before = std::chrono::duration<double>(z.clock.wallNow().time_since_epoch()).count();
    EXPECT_TRUE(IssueAndFileZReport(z.station(), z.serial));
    const auto after = std::chrono::duration<double>(z.clock.wallNow().time_since_epoch()).count();
    const std::string text = seal::api::PrometheusMetrics(z.station());
    ExpectWellFormed(text);

    const std::string esd = "{esd=\"" + z.serial + "\"}";
    const double filed = numberOf(text, "sealdesk_last_z_timestamp_seconds" + esd);
    EXPECT_GE(filed, before - 0.001);
    EXPECT_LE(filed, after + 0.001);
    const auto uploaded = valueOf(text, "sealdesk_last_upload_success_timestamp_seconds" + esd);
    const auto keyRefused =
        valueOf(text, "sealdesk_upload_failures_total{esd=\"" + z.serial + "\",reason=\"key_refused\"}");
    if (GetParam().accepted) {
        EXPECT_GE(numberOf(text, "sealdesk_last_upload_success_timestamp_seconds" + esd), filed);
        EXPECT_EQ(keyRefused, "0");
    } else {
        EXPECT_FALSE(uploaded);
        EXPECT_EQ(keyRefused, "1");
    }
}

INSTANTIATE_TEST_SUITE_P(Uploads, ZMetricsTest,
                         ::testing::Values(UploadCase{"accepted", seal::test::kZStationKey, true},
                                           UploadCase{"keyRefused", std::string(64, 'B'), false}),
                         [](const ::testing::TestParamInfo<UploadCase>& tested) { return std::string(tested.param.name); });

}  // namespace
