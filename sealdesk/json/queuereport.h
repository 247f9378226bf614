#pragma once

// What the queue document is made of, gathered from the home: the Request
// folder's command files (oldest first) with where the signing journal has
// each, the files refused by their names, the held entries and the documents
// the station could not sign. Read from files and the database only, so the
// command line and the running station's API give the same.

#include <string>

#include "sealdesk/json/queuedocument.h"

namespace seal::station {

QueueReport GatherQueueReport(const std::string& home, TDataMod& data);

}  // namespace seal::station
