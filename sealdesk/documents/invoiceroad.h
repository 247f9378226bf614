#pragma once

// The road of one invoice: the ESD checked, the invoice matched to its rule
// and split, signed (journalled before and after, so that nothing is signed
// twice or lost whatever stops the station), filed and answered; or copied to
// the Unsigned folder and answered with the reason.

#include <stop_token>

#include "sealdesk/core/esdentry.h"
#include "sealdesk/core/station.h"
#include "sealdesk/documents/commandnames.h"
#include "sealdesk/documents/commandqueue.h"
#include "sealdesk/documents/signedfiler.h"
#include "sealdesk/documents/signjournal.h"
#include "sealdesk/documents/textrules.h"

namespace seal::station {

// What a pass of the road ends with. Anything but Finished and Filing puts
// the command back at the end of the pending list.
enum class RoadResult {
    Finished = 0,
    Filing = 1,      // signed; the filer files and answers it and finishes its command
    Undecided = -1,  // nobody decided (the question was cancelled, the ESD's state unknown)
    Busy = -2,       // the ESD stayed busy through every attempt
    OtherEsd = -3,   // another ESD should take it
};

struct TRoadContext {
    Station& station;
    CommandQueue& queue;
    TTextRuleCache& rules;
    SignJournal& journal;
    SignedFiler& filer;
    TCommInfoRec esd;  // the worker's own copy
    std::stop_token stop;
};

RoadResult ProcessInvoice(const TRoadContext& context, const TCommandRec& command);

// The settling context of the journal for the road's commands: finishing one
// deletes its files and takes it off the queue.
struct TSettleContext MakeSettleContext(const TRoadContext& context);

}  // namespace seal::station
