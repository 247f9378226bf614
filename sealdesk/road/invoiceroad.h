#pragma once

// The road of one invoice: the ESD checked, the invoice matched to its rule
// and split, signed (journalled before and after, so that nothing is signed
// twice or lost whatever stops the station), filed and answered; or copied to
// the Unsigned folder and answered with the reason.
//
// What the ESD is asked per document: the signature alone while documents
// follow each other, since each signature carries the ESD's status and its
// day's counters. A reachability probe and a status read come first when the
// ESD last spoke longer ago than kEsdWordFresh, or after an error the ESD's
// own status has not answered since (an error makes the device layer forget
// what it heard; the journal's settling after a failed signature reads the
// status again).

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

#include "sealdesk/device/esddevice.h"
#include "sealdesk/device/esdentry.h"
#include "sealdesk/core/station.h"
#include "sealdesk/road/apidocuments.h"
#include "sealdesk/road/commandnames.h"
#include "sealdesk/road/commandqueue.h"
#include "sealdesk/road/signedfiler.h"
#include "sealdesk/road/signjournal.h"
#include "sealdesk/road/textrules.h"

namespace seal::station {

// What a pass of the road ends with. Anything but Finished and Filing puts
// the command back at the end of the pending list (Held parks it until its
// next try is due).
enum class RoadResult {
    Finished = 0,
    Filing = 1,      // signed; the filer files and answers it and finishes its command
    Undecided = -1,  // nobody decided (the question was cancelled, the ESD's state unknown)
    Busy = -2,       // the ESD stayed busy through every attempt
    OtherEsd = -3,   // another ESD should take it
    Held = -4,       // its journal entry is held: the command waits for its next try
};

// How long what an ESD said stands for its state.
inline constexpr std::chrono::milliseconds kEsdWordFresh{3000};

struct TRoadContext {
    Station& station;
    EsdDevice& device;
    CommandQueue& queue;
    TTextRuleCache& rules;
    SignJournal& journal;
    SignedFiler& filer;
    // The Z report of the ESD issued and filed on the road's closing thread;
    // the worker waits for it (no connection held). True when it was.
    std::function<bool(const std::string& serial, const std::stop_token& stop)> issueZ;
    TCommInfoRec esd;  // the worker's own copy
    std::stop_token stop;
};

// The road of the command's invoice; with splitDocument, of a document handed
// over already split through the station's API (no text rule, and never
// signed without its ESD).
RoadResult ProcessInvoice(const TRoadContext& context, const TCommandRec& command,
                          std::optional<TApiCommandFields> splitDocument = std::nullopt);

// The settling context of the journal for the road's commands: finishing one
// deletes its files and takes it off the queue.
struct TSettleContext MakeSettleContext(const TRoadContext& context);

}  // namespace seal::station
