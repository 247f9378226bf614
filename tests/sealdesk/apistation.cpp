/*
 * Builds the fixture the API tests share. SetUp makes a home with one simulated ESD, an invoice
 * rule and the API token, then calls start(). start() puts an ApiServer on a fresh RoadStation
 * over that home. stop() takes them down API first, so the server never outlives the station it
 * serves.
 */
#include "tests/sealdesk/apistation.h"

#include "sealdesk/api/apitoken.h"
#include "sealdesk/core/config.h"

namespace seal::test {

void ApiStationTest::SetUp() {
    serial_ = FreshSerial();
    esd_ = StartEsd(serial_);
    home_ = temp_.folder() + "home/";
    PrepareHome(home_, {EsdRow(serial_, esd_->port())});
    ASSERT_TRUE(station::WriteConfigValue(home_, "Options", "flgManageDocs", "0"));
    AddInvoiceRule(home_);
    token_ = api::EnsureApiToken(home_, false).value_or("");
    // An empty token fails setup before any station is started, so no test runs against an API it
    // cannot reach.
    ASSERT_FALSE(token_.empty());
    start();
}

void ApiStationTest::start() {
    running_ = std::make_unique<RoadStation>(home_, view_, clock_);
    api_ = std::make_unique<api::ApiServer>(running_->station(), api::TApiSettings{api::TListenAddress{"127.0.0.1", 0}});
}

// The API is reset before the station it was built over, the reverse of the order start() builds
// them in.
void ApiStationTest::stop() {
    api_.reset();
    running_.reset();
}

httplib::Client ApiStationTest::client(bool withToken) const {
    httplib::Client client("127.0.0.1", api_->port());
    // A 60-second read timeout, so a post that waits for its signature is not cut short by the
    // client.
    client.set_read_timeout(60, 0);
    if (withToken) {
        client.set_bearer_token_auth(token_.c_str());
    }
    return client;
}

}  // namespace seal::test
