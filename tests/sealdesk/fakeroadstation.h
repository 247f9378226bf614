#pragma once

// A real station with its document road over fake ESDs, for the tests of the
// road's decisions and of its threads: the home, the business program's side
// (invoices dropped into the Request folder, answers awaited) and a bounded
// wait for calls that must end.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sealdesk/core/station.h"
#include "sealdesk/road/documentroad.h"
#include "tests/sealdesk/fakeesddevice.h"
#include "tests/support/eventually.h"

namespace seal::test {

// The text of invoice number n: a body, the separator and E data the check
// passes (type 173, net A 10,00 with VAT 2,40, total 12,40). The number makes
// each invoice a document of its own for the ESD.
std::string InvoiceText(int number);

// An ESD row only the fake talks to: TCP on 127.0.0.1 where nothing listens.
station::TCommInfoRec FakeTcpRow(const std::string& serial);
// An ESD row on a USB device name.
station::TCommInfoRec FakeUsbRow(const std::string& serial, const std::string& device);

// The home made ready: seeded, the ESDs in EsdSet, the invoices' text rule,
// going on without an ESD switched off, THDCOUNT workers per TCP ESD.
void PrepareFakeHome(const std::string& home, const std::vector<station::TCommInfoRec>& esds, int threadCount = 1);

class FakeRoadStation {
public:
    // Started at once; activityPeriod is the real-time period of the
    // station's own activity timer.
    FakeRoadStation(const std::string& home, station::StationView& view, Clock& clock,
                    std::shared_ptr<FakeEsds> esds,
                    std::chrono::milliseconds activityPeriod = std::chrono::milliseconds{8000});
    // Shuts the station down (when still running), then the road goes.
    ~FakeRoadStation();
    FakeRoadStation(const FakeRoadStation&) = delete;
    FakeRoadStation& operator=(const FakeRoadStation&) = delete;

    station::Station& station() { return *station_; }
    station::DocumentRoad& road() { return *road_; }

    // The invoice first, the command last, as a business program should.
    void drop(const std::string& id, const std::string& invoice);
    std::string answerPath(const std::string& id) const;
    // The answer's lines once it is there; empty when none came within the limit.
    std::vector<std::string> awaitAnswer(const std::string& id,
                                         std::chrono::milliseconds limit = std::chrono::seconds{20});

private:
    std::unique_ptr<station::Station> station_;
    std::unique_ptr<station::DocumentRoad> road_;
    station::TConfigRec config_;
};

// Runs the call on a thread of its own and waits up to limit for it: a hang
// check, not a speed check. A call still running then fails the test and ends
// the program, since a station stuck in the middle of its own ending cannot be
// taken down safely.
void ExpectEndsWithin(const std::string& what, std::chrono::seconds limit, const std::function<void()>& call);

}  // namespace seal::test
