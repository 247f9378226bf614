/*
 * Tests InstanceClaim, which lets one holder at a time claim a home folder. A second claim on the
 * same home gets nullptr, even when the path is spelt differently. Requests sent to a claimed home
 * reach the holder's handler in the order they were sent. Each reply code shows whether a station
 * or a job holds the home. Releasing the claim frees the home for a new holder.
 */
#include "platform/instance.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

using seal::InstanceClaim;
using seal::test::TempDir;

struct Requests {
    std::mutex mutex;
    std::vector<std::string> seen;
    // The handler may run on another thread than the test, so each request is recorded under the
    // mutex. Only "ask" gets text back; every other request gets an empty string.
    InstanceClaim::RequestHandler handler() {
        return [this](const std::string& request) {
            std::lock_guard lock(mutex);
            seen.push_back(request);
            return request == "ask" ? std::string("line 1\nline 2\n") : std::string();
        };
    }
};

TEST(InstanceClaim, OneStationPerHomeAndTheSecondStartReachesTheFirst) {
    TempDir temp;
    const std::string home = temp.folder() + "home/";
    Requests requests;
    auto first = InstanceClaim::claim(home, requests.handler());
    ASSERT_NE(first, nullptr);

    // The same home spelt another way is still the same home.
    EXPECT_EQ(InstanceClaim::claim(temp.folder() + "home//", nullptr), nullptr);
    EXPECT_EQ(InstanceClaim::claim(temp.folder() + "./home", nullptr), nullptr);
    // A claim made without a reply argument answers with kStationReply.
    EXPECT_EQ(seal::sendInstanceRequest(home, "show"), seal::kStationReply);
    EXPECT_EQ(seal::sendInstanceRequest(home, "reload"), seal::kStationReply);
    const auto answer = seal::askInstance(home, "ask");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->reply, seal::kStationReply);
    EXPECT_EQ(answer->text, "line 1\nline 2\n");
    {
        // The vector is read under the same mutex the handler writes under.
        std::lock_guard lock(requests.mutex);
        EXPECT_EQ(requests.seen, (std::vector<std::string>{"show", "reload", "ask"}));
    }

    // Another home is another station; a job holding it says so.
    auto other = InstanceClaim::claim(temp.folder() + "other/", nullptr, seal::kJobReply);
    EXPECT_NE(other, nullptr);
    // A claim made with kJobReply answers every request with that code instead.
    EXPECT_EQ(seal::sendInstanceRequest(temp.folder() + "other/", "show"), seal::kJobReply);
}

TEST(InstanceClaim, TheClaimEndsWithItsHolder) {
    TempDir temp;
    const std::string home = temp.folder();
    EXPECT_FALSE(seal::sendInstanceRequest(home, "show"));
    auto claim = InstanceClaim::claim(home, nullptr);
    ASSERT_NE(claim, nullptr);
    // Resetting the holder releases the claim: requests go unanswered and the home can be claimed
    // again.
    claim.reset();
    EXPECT_FALSE(seal::sendInstanceRequest(home, "show"));
    EXPECT_NE(InstanceClaim::claim(home, nullptr), nullptr);
}

}  // namespace
