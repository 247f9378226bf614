#pragma once

// A station with its road and its HTTP API on 127.0.0.1 (a port the system
// picks), over a simulated ESD, with the home's token made: what the API's
// tests talk to through a real HTTP client.

#include <httplib.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sealdesk/api/apiserver.h"
#include "tests/sealdesk/roadstation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace seal::test {

// E data that passes the check, as a Request file carries it after its signal.
inline const std::string kApiEData = "123456789;987654321;;173;A;1;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR";

class ApiStationTest : public ::testing::Test {
protected:
    // The home with one ESD and an invoice rule, the token, then start().
    void SetUp() override;
    void TearDown() override { stop(); }

    // The station and its API on Listen=127.0.0.1:0.
    void start();
    void stop();

    // A client of the API, with the token unless told otherwise.
    httplib::Client client(bool withToken = true) const;

    TempDir temp_;
    ManualClock clock_;
    std::string serial_;
    std::unique_ptr<esdsim::Simulator> esd_;
    std::string home_;
    std::string token_;
    RecordingView view_;
    std::unique_ptr<RoadStation> running_;
    std::unique_ptr<api::ApiServer> api_;
};

}  // namespace seal::test
