#pragma once

// What GET /v1/status answers: the ESDs as the running station last heard
// them, in the fields of `sealdesk status --json`, and what the station says
// of itself. Nothing is asked of an ESD: a monitor that polls must never
// take a device's time from the documents.

#include "sealdesk/core/station.h"
#include "sealdesk/json/jsontext.h"

namespace seal::api {

station::Json PublishedStatus(station::Station& station);

}  // namespace seal::api
