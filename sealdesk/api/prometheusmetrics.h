#pragma once

// The station's metrics in the Prometheus text exposition format 0.0.4: every
// family with its # HELP and # TYPE, names prefixed sealdesk_ and carrying
// their unit, label values escaped and in UTF-8. What the road and the
// closing counted comes from the station's StationMetrics; the ESDs'
// reachability and status bytes and the road's queue are read at the scrape,
// from what the station already holds, so a scrape never calls a device.
//
// | family                                            | type      | labels       |
// |---------------------------------------------------|-----------|--------------|
// | sealdesk_documents_signed_total                   | counter   | esd          |
// | sealdesk_documents_refused_total                  | counter   | esd, reason  |
// | sealdesk_documents_unsigned_total                 | counter   | esd, reason  |
// | sealdesk_road_latency_seconds                     | histogram |              |
// | sealdesk_road_commands_queued                     | gauge     |              |
// | sealdesk_road_commands_held                       | gauge     |              |
// | sealdesk_esd_reachable                            | gauge     | esd          |
// | sealdesk_esd_status_byte                          | gauge     | esd, byte    |
// | sealdesk_esd_blocked, sealdesk_esd_paper_out      | gauge     | esd          |
// | sealdesk_last_z_timestamp_seconds                 | gauge     | esd          |
// | sealdesk_last_upload_success_timestamp_seconds    | gauge     | esd          |
// | sealdesk_upload_failures_total                    | counter   | esd, reason  |
//
// Counters are given for every configured ESD and every reason, zero or not,
// so that a rate has a series from the first scrape on; the status bytes only
// once the ESD has reported them, the two timestamps only once they happened
// in this run of the station.

#include <string>

#include "sealdesk/core/station.h"

namespace seal::api {

inline constexpr const char* kPrometheusContentType = "text/plain; version=0.0.4";

std::string PrometheusMetrics(station::Station& station);

}  // namespace seal::api
