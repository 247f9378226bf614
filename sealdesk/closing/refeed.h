#pragma once

// Re-feed of one ESD: the ESD is put into its re-feed session, every A file of
// its current day is signed again (the new signature line appended to the
// document's B file), and the day is closed with a Z report that the station
// files as every Z (C, D and S files, SRpt row, upload).

#include <functional>
#include <string>

#include "sealdesk/core/station.h"

namespace seal::station {

enum class RefeedOutcome {
    CannotRefeed,  // SetRefeed refused: "Can not refeed."
    NoStatus,      // the status could not be read: "Can not get esd status."
    ZNotIssued,    // the documents were signed again; the Z report failed
    Done,          // signed again and the Z report issued and filed
};

// Receives (A files signed again so far, A files of the day) after each one.
using RefeedProgress = std::function<void(int done, int total)>;

// Runs on any thread; messages go to the station's message display. A day
// without A files is reported ("Fetch a file fail in directory: " + folder)
// and still closed. A document the ESD stays busy for is given up after 5
// attempts, each followed by a 3-second wait.
RefeedOutcome RefeedEsd(Station& station, const std::string& serial, const RefeedProgress& progress = {});

}  // namespace seal::station
