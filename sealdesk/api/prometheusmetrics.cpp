/*
 * Renders the station's metrics as Prometheus text. PrometheusMetrics takes one copy of the
 * settings and one snapshot of the counters, works out the ESD serials once, and hands them to
 * five writers in a fixed order. Each writer appends whole families, a HELP and TYPE header and
 * then its samples, to one Exposition buffer, so every sample follows its own family's header.
 * Label values are escaped on the way in, and the text is moved out of the buffer at the end.
 */
#include "sealdesk/api/prometheusmetrics.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "sealdesk/json/jsontext.h"

namespace seal::api {
namespace {

using station::EsdMetrics;
using station::MetricsSnapshot;

// Label values are part of the metrics' contract: a dashboard or an alert
// selects on them, so they never change with the words of a log line.
constexpr std::array<std::string_view, station::kNotSignedReasons> kNotSignedLabels = {
    "unusable_invoice", "no_text_rule", "bad_e_data",  "unreachable", "no_status",
    "sign_failed",      "without_esd",  "test_mode",   "released",    "failed"};
// Like kNotSignedLabels, indexed by the reason's number in the station's enumeration; both arrays
// are sized by the station's count, so a longer list fails to compile and a shorter one leaves
// empty labels at the end.
constexpr std::array<std::string_view, station::kUploadFailures> kUploadFailureLabels = {
    "not_configured", "day_missing", "no_reply", "rejected", "key_refused", "failed", "library"};

using Label = std::pair<std::string_view, std::string>;

// A label value in UTF-8 (a serial from the settings may hold CP1253 bytes),
// with backslash, double quote and line feed escaped.
std::string labelValue(std::string_view text) {
    // Conversion to UTF-8 comes first and escaping second, so the escapes apply to the bytes that
    // are sent; for example, the serial A"1 becomes A\"1.
    std::string escaped;
    for (const char c : station::Utf8Text(text)) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '"':
                escaped += "\\\"";
                break;
            case '\n':
                escaped += "\\n";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// With no precision, to_chars writes the shortest text that reads back to the same double, so a
// bound of 0.5 becomes "0.5" and not "0.500000".
std::string number(double value, std::chars_format format = std::chars_format::general, int precision = -1) {
    std::array<char, 64> text{};
    const auto result = precision < 0 ? std::to_chars(text.data(), text.data() + text.size(), value, format)
                                       : std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    // The result's ptr marks the end of what to_chars wrote; the buffer's zeros after it are not
    // part of the text.
    return std::string(text.data(), result.ptr);
}

std::string unixSeconds(std::chrono::system_clock::time_point time) {
    const double seconds = std::chrono::duration<double>(time.time_since_epoch()).count();
    // Seconds with exactly three decimals; for example, 12.3456 seconds after the epoch gives
    // "12.346".
    return number(seconds, std::chars_format::fixed, 3);
}

// An append-only text buffer: a caller must write a family's header before that family's samples,
// because nothing here checks names against headers.
class Exposition {
public:
    void family(std::string_view name, std::string_view type, std::string_view help) {
        text_ += "# HELP ";
        text_ += name;
        text_ += ' ';
        text_ += help;  // our own words: no backslash, no line break
        text_ += "\n# TYPE ";
        text_ += name;
        text_ += ' ';
        text_ += type;
        text_ += '\n';
    }

    void sample(std::string_view name, std::initializer_list<Label> labels, std::string_view value) {
        text_ += name;
        if (labels.size() > 0) {
            // The first label opens the brace and every later one is preceded by a comma.
            // {{"esd","X"},{"reason","r"}} with value 3 gives name{esd="X",reason="r"} 3, and no
            // labels gives just name 3.
            char separator = '{';
            for (const auto& [label, labelText] : labels) {
                text_ += separator;
                text_ += label;
                text_ += "=\"";
                text_ += labelValue(labelText);
                text_ += '"';
                separator = ',';
            }
            text_ += '}';
        }
        text_ += ' ';
        text_ += value;
        text_ += '\n';
    }

    // Moves the text out, leaving the buffer with no guaranteed contents, so it is called once,
    // after the last family.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// The configured ESDs in list order, then any other the counts name (one
// taken out of the list since the station started).
std::vector<std::string> esdsOf(const station::TConfigRec& config, const MetricsSnapshot& counts) {
    std::vector<std::string> serials;
    for (const auto& esd : config.esdList) {
        serials.push_back(esd.EsdNo);
    }
    // Serials that appear only in the counts are added after the configured ones, once each, so
    // their series keep being reported.
    for (const auto& [serial, metrics] : counts.esds) {
        if (std::find(serials.begin(), serials.end(), serial) == serials.end()) {
            serials.push_back(serial);
        }
    }
    return serials;
}

const EsdMetrics& countsOf(const MetricsSnapshot& counts, const std::string& serial) {
    // A default-constructed EsdMetrics, returned for a serial with no counts; it is static so the
    // returned reference stays valid after the call.
    static const EsdMetrics kNothing;
    const auto found = counts.esds.find(serial);
    return found != counts.esds.end() ? found->second : kNothing;
}

void documents(Exposition& out, const std::vector<std::string>& serials, const MetricsSnapshot& counts) {
    out.family("sealdesk_documents_signed_total", "counter", "Documents the ESD signed and the station answered.");
    for (const auto& serial : serials) {
        out.sample("sealdesk_documents_signed_total", {{"esd", serial}},
                   std::to_string(countsOf(counts, serial).signedDocuments));
    }
    // The same reasons are walked twice: IsRefusal puts each reason in exactly one of the two
    // families, and every serial gets a sample for each reason in that family.
    for (const bool refused : {true, false}) {
        const std::string_view name = refused ? "sealdesk_documents_refused_total" : "sealdesk_documents_unsigned_total";
        out.family(name, "counter",
                   refused ? "Documents answered unsigned because of what they hold (the invoice, its rule, its E data)."
                           : "Documents answered or left unsigned for the ESD's or the station's sake.");
        for (const auto& serial : serials) {
            const EsdMetrics& esd = countsOf(counts, serial);
            for (std::size_t reason = 0; reason < station::kNotSignedReasons; ++reason) {
                // The cast relies on the reasons being numbered from 0 up to kNotSignedReasons
                // minus 1.
                if (station::IsRefusal(static_cast<station::NotSignedReason>(reason)) == refused) {
                    out.sample(name, {{"esd", serial}, {"reason", std::string(kNotSignedLabels[reason])}},
                               std::to_string(esd.notSigned[reason]));
                }
            }
        }
    }
}

void latency(Exposition& out, const station::LatencyHistogram& histogram) {
    constexpr std::string_view kBucket = "sealdesk_road_latency_seconds_bucket";
    out.family("sealdesk_road_latency_seconds", "histogram",
               "From a worker taking a document's command to its answer in place.");
    // The buckets hold counts per bucket, and Prometheus wants running totals up to each bound.
    // Buckets 2, 3, 1 give le samples 2, 5, 6; a count of 7 then makes +Inf 7, one above the last
    // bound.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < station::kLatencyBounds.size(); ++i) {
        cumulative += histogram.buckets[i];
        out.sample(kBucket, {{"le", number(station::kLatencyBounds[i])}}, std::to_string(cumulative));
    }
    out.sample(kBucket, {{"le", "+Inf"}}, std::to_string(histogram.count));
    out.sample("sealdesk_road_latency_seconds_sum", {}, number(histogram.sumSeconds));
    out.sample("sealdesk_road_latency_seconds_count", {}, std::to_string(histogram.count));
}

void queue(Exposition& out, const station::RoadQueueDepth& depth) {
    out.family("sealdesk_road_commands_queued", "gauge", "Commands waiting for a worker or being worked on.");
    out.sample("sealdesk_road_commands_queued", {}, std::to_string(depth.queued));
    out.family("sealdesk_road_commands_held", "gauge",
               "Commands parked because their documents are held (sealdesk queue lists them).");
    out.sample("sealdesk_road_commands_held", {}, std::to_string(depth.held));
}

void esdState(Exposition& out, const station::TConfigRec& config, const station::EsdState& state) {
    out.family("sealdesk_esd_reachable", "gauge", "1 when the ESD answered its last reachability check.");
    // Only configured ESDs get a reachability sample; a serial known only from the counts gets
    // none.
    for (const auto& esd : config.esdList) {
        out.sample("sealdesk_esd_reachable", {{"esd", esd.EsdNo}}, state.IsEsdReachable(esd.EsdNo) ? "1" : "0");
    }
    // Collected once, so the three status families list the same ESDs in the same order; an ESD
    // with no reported status is left out of all three.
    std::vector<std::pair<std::string, station::TEsdExceptRec>> reported;
    for (const auto& esd : config.esdList) {
        if (auto status = state.GetEsdException(esd.EsdNo)) {
            reported.emplace_back(esd.EsdNo, *status);
        }
    }
    out.family("sealdesk_esd_status_byte", "gauge", "The status bytes (1 to 3) the ESD last reported, 0 to 255.");
    for (const auto& [serial, status] : reported) {
        // The byte label is the position plus one, so the samples are labelled 1, 2 and 3.
        const std::array<std::uint8_t, 3> bytes = {status.Sta1, status.Sta2, status.Sta3};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            out.sample("sealdesk_esd_status_byte", {{"esd", serial}, {"byte", std::to_string(i + 1)}},
                       std::to_string(bytes[i]));
        }
    }
    out.family("sealdesk_esd_blocked", "gauge", "1 when the ESD's status bytes stop it from signing.");
    for (const auto& [serial, status] : reported) {
        out.sample("sealdesk_esd_blocked", {{"esd", serial}}, status.blocked ? "1" : "0");
    }
    out.family("sealdesk_esd_paper_out", "gauge", "1 when the ESD's printer is out of paper.");
    for (const auto& [serial, status] : reported) {
        out.sample("sealdesk_esd_paper_out", {{"esd", serial}}, status.paper ? "1" : "0");
    }
}

void closings(Exposition& out, const std::vector<std::string>& serials, const MetricsSnapshot& counts) {
    out.family("sealdesk_last_z_timestamp_seconds", "gauge",
               "When the station last filed a Z report of the ESD (Unix time; none yet in this run: no sample).");
    for (const auto& serial : serials) {
        // The if tests the optional itself: an ESD with no Z report so far gets no sample in this
        // family.
        if (const auto& time = countsOf(counts, serial).lastZ) {
            out.sample("sealdesk_last_z_timestamp_seconds", {{"esd", serial}}, unixSeconds(*time));
        }
    }
    out.family("sealdesk_last_upload_success_timestamp_seconds", "gauge",
               "When the tax server last took an S file of the ESD (Unix time; none yet in this run: no sample).");
    for (const auto& serial : serials) {
        if (const auto& time = countsOf(counts, serial).lastUpload) {
            out.sample("sealdesk_last_upload_success_timestamp_seconds", {{"esd", serial}}, unixSeconds(*time));
        }
    }
    out.family("sealdesk_upload_failures_total", "counter", "Days of the S-file upload walk that did not reach the tax server.");
    for (const auto& serial : serials) {
        const EsdMetrics& esd = countsOf(counts, serial);
        // Unlike the timestamps, every serial gets a sample for every failure reason, zero
        // included.
        for (std::size_t reason = 0; reason < station::kUploadFailures; ++reason) {
            out.sample("sealdesk_upload_failures_total", {{"esd", serial}, {"reason", std::string(kUploadFailureLabels[reason])}},
                       std::to_string(esd.uploadFailures[reason]));
        }
    }
}

}  // namespace

std::string PrometheusMetrics(station::Station& station) {
    const station::TConfigRec config = station.config();
    // One snapshot serves every counter family, so the families agree with one another within a
    // scrape.
    const MetricsSnapshot counts = station.metrics().snapshot();
    const std::vector<std::string> serials = esdsOf(config, counts);
    Exposition out;
    documents(out, serials, counts);
    latency(out, counts.latency);
    // The queue depth and the ESD state are read here, in separate calls after the snapshot, so
    // they can be a moment apart from the counters.
    queue(out, station.queueDepth());
    esdState(out, config, station.state());
    closings(out, serials, counts);
    return out.take();
}

}  // namespace seal::api
