#pragma once

// The Operation page's refresh of one ESD: is it reachable, and what are its
// identity and counters, asked in one conversation with it. An ESD found
// unreachable gets an exception entry, clean when it is the only ESD, blocked
// when others can take its documents.

#include "common/esdinfo.h"
#include "sealdesk/core/station.h"

namespace seal::station {

enum class EsdRefresh {
    Unreachable,
    InfoFailed,  // reachable, but the information could not be read (also in TEST mode); logged
    Done,        // info filled
};

EsdRefresh RefreshEsdForDisplay(Station& station, const TCommInfoRec& esd, TEsdInformation& info);

}  // namespace seal::station
