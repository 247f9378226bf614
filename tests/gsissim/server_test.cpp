// The in-process simulated tax server over 127.0.0.1, posted to by the HTTP
// library's own client: the answers, the order of Z numbers, the state file
// and the fault switches.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/gsissim/uploadkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"
#include "tools/gsissim/server.h"
#include "tools/gsissim/sfilecheck.h"

namespace {

using namespace seal::gsissim;
using namespace seal::gsissim::test;

class GsissimServer : public ::testing::Test {
protected:
    // The key file is written as the fixture is built, so every Server made through options()
    // reads the same two serials and keys. The state file is only a path in the same directory.
    GsissimServer() { keyFile_ = dir_.write("keys.ini", KeyFileText()); }

    Options options() {
        Options o;
        o.keyFile = keyFile_;
        o.stateFile = dir_.path() / "gsis.state";
        // The server reads its time from clock_, so tests move time with advance() instead of
        // sleeping. The Date header test and the request time limit test both rely on this.
        o.clock = &clock_;
        return o;
    }

    // Builds a well-formed upload for day z: the proper S file name and a two-document S file
    // encrypted under kIv. Passing another serial's key gives a cipher that the server refuses
    // with ERR;99.
    static PostParts day(std::string_view serial, int z, std::string_view key) {
        return {test::SFileName(serial, z), Encrypt(SFileText(serial, z, 2), key, kIv)};
    }

    // Folds every outcome into one string so a table can compare them. No response gives "no
    // answer", any status other than 200 gives "HTTP <status>" (a 500 becomes "HTTP 500"), and
    // only a 200 passes its body through.
    static std::string answer(const Server& server, const PostParts& parts) {
        const auto result = PostUpload(server.port(), parts);
        if (!result) return "no answer";
        if (result->status != 200) return "HTTP " + std::to_string(result->status);
        return result->body;
    }

    seal::test::TempDir dir_;
    std::filesystem::path keyFile_;
    seal::test::ManualClock clock_;
};

TEST_F(GsissimServer, AnswersEachUploadByItsNameKeyAndOrder) {
    Server server(options());
    server.start();
    // Each broken variant starts from a valid day 1 and changes one part, so its answer comes from
    // that part's check alone.
    PostParts badName = day(kSerial, 1, kKey);
    badName.fileName = "ER01234567824120615300001_d.txt";
    PostParts noIv = day(kSerial, 1, kKey);
    noIv.withIv = false;
    PostParts noFile = day(kSerial, 1, kKey);
    noFile.withFile = false;

    struct Step {
        const char* what;
        PostParts parts;
        std::string expected;
    };
    // The steps run in order and share the server's state. "first day again" gets ERR;3;1 only
    // because the step before it was accepted, and the number after ERR;3 is the last accepted Z,
    // which is 2 after "next day". The refusals before "first day" leave no count, which is why
    // day 2 then gets ERR;4.
    const Step steps[] = {
        {"wrong file name", badName, "ERR;1"},
        {"serial without a key", day("ER099999999", 1, kKey), "ERR;2"},
        {"another ESD's key", day(kSerial, 1, kOtherKey), "ERR;99"},
        {"day 2 before day 1", day(kSerial, 2, kKey), "ERR;4"},
        {"first day", day(kSerial, 1, kKey), "OK"},
        {"first day again", day(kSerial, 1, kKey), "ERR;3;1"},
        {"next day", day(kSerial, 2, kKey), "OK"},
        {"an older day", day(kSerial, 1, kKey), "ERR;3;2"},
        {"a gap", day(kSerial, 4, kKey), "ERR;4"},
        {"other ESD keeps its own count", day(kOtherSerial, 1, kOtherKey), "OK"},
        {"no IV", noIv, "HTTP 400"},
        {"no file", noFile, "HTTP 400"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(answer(server, step.parts), step.expected) << step.what;
    }
    // kSerial ends at 2 because only its two OK steps count. The serial missing from the key file
    // never gets a count, so lastZ gives nullopt rather than 0.
    EXPECT_EQ(server.lastZ(std::string(kSerial)), 2);
    EXPECT_EQ(server.lastZ(std::string(kOtherSerial)), 1);
    EXPECT_EQ(server.lastZ("ER099999999"), std::nullopt);
}

TEST_F(GsissimServer, AcceptsTheCipherWithOrWithoutTheStationsExtraLineEnd) {
    Server server(options());
    server.start();
    PostParts first = day(kSerial, 1, kKey);
    PostParts second = day(kSerial, 2, kKey);
    // Appending CR LF leaves the content two bytes past whole blocks. The server still accepts it,
    // and plainDigest shows that the decrypted text lacks those two bytes.
    second.content += "\r\n";
    EXPECT_EQ(answer(server, first), "OK");
    EXPECT_EQ(answer(server, second), "OK");
    const auto uploads = server.uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].plainDigest, Digest(SFileText(kSerial, 2, 2)));
}

TEST_F(GsissimServer, KeepsTheLastAcceptedZAcrossRestarts) {
    {
        // This server is destroyed when the scope ends, before the restart, so the second server
        // knows only what the state file holds.
        Server server(options());
        server.start();
        ASSERT_EQ(answer(server, day(kSerial, 1, kKey)), "OK");
    }
    Server restarted(options());
    restarted.start();
    EXPECT_EQ(restarted.lastZ(std::string(kSerial)), 1);
    EXPECT_EQ(answer(restarted, day(kSerial, 1, kKey)), "ERR;3;1");
    // setLastZ records 7 by hand, so day 8 is next in order and is accepted although days 2 to 7
    // were never sent.
    restarted.setLastZ(std::string(kSerial), 7);
    EXPECT_EQ(answer(restarted, day(kSerial, 8, kKey)), "OK");
}

TEST_F(GsissimServer, DatesEveryAnswerWithItsClock) {
    Server server(options());
    server.start();
    // The 50-hour jump makes the server's time differ from the machine's. A Date header taken from
    // the real clock would then fail the one-minute bound below.
    clock_.advance(std::chrono::hours(50));
    const auto result = PostUpload(server.port(), day(kSerial, 1, kKey));
    ASSERT_TRUE(result);
    const std::string date = result->get_header_value("Date");
    ASSERT_FALSE(date.empty());
    std::tm parsed{};
    // strptime reads the GMT form of the Date header, and timegm treats the parsed fields as UTC,
    // so the result does not depend on the machine's time zone.
    ASSERT_NE(strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parsed), nullptr) << date;
    const auto sent = std::chrono::system_clock::from_time_t(timegm(&parsed));
    const auto expected = clock_.wallNow();
    // The header carries whole seconds, so it may trail the clock by less than a second but never
    // lead it.
    EXPECT_LE(sent, expected);
    EXPECT_GT(sent, expected - std::chrono::minutes(1)) << "the server's clock, not the machine's";
}

TEST_F(GsissimServer, FaultSwitchesAnswerWithAStatusDropReplyOrHoldBack) {
    Server server(options());
    server.start();

    // The second argument counts uploads. After a single 500, the same day 1 goes through with OK,
    // which also shows that the 500 accepted nothing.
    server.setHttpStatus(500, 1);
    EXPECT_EQ(answer(server, day(kSerial, 1, kKey)), "HTTP 500");
    EXPECT_EQ(answer(server, day(kSerial, 1, kKey)), "OK") << "the switch was for one upload";

    server.setDrop(1);
    // With the drop switch set, the connection gives no HTTP response, so the Result is false and
    // day 2 stays unaccepted.
    const auto dropped = PostUpload(server.port(), day(kSerial, 2, kKey));
    EXPECT_FALSE(dropped) << "no answer at all";
    EXPECT_EQ(server.lastZ(std::string(kSerial)), 1) << "a dropped upload is not accepted";

    // The reply switch answers both day-2 posts with ERR;0 while lastZ stays 1. The switched reply
    // takes the place of the upload's processing, not just of its text.
    server.setReply("ERR;0", 2);
    EXPECT_EQ(answer(server, day(kSerial, 2, kKey)), "ERR;0");
    EXPECT_EQ(answer(server, day(kSerial, 2, kKey)), "ERR;0") << "switched for two uploads";
    EXPECT_EQ(server.lastZ(std::string(kSerial)), 1) << "a switched reply accepts nothing";
    // Both switches are set here, and the status answers first. The reply switch then still
    // answers the next post with ERR;99.
    server.setReply("ERR;99");
    server.setHttpStatus(503, 1);
    EXPECT_EQ(answer(server, day(kSerial, 2, kKey)), "HTTP 503") << "a status goes before a reply";
    EXPECT_EQ(answer(server, day(kSerial, 2, kKey)), "ERR;99");

    // A 30-second hold against a 200 ms client read timeout makes the post fail on the client
    // side. clearFaults then lets the next day-2 post answer at once with OK.
    server.setDelay(std::chrono::seconds(30));
    httplib::Client impatient("127.0.0.1", server.port());
    impatient.set_read_timeout(std::chrono::milliseconds(200));
    const PostParts held = day(kSerial, 2, kKey);
    // The post is built here rather than through PostUpload so that the read timeout can be 200 ms
    // instead of ten seconds.
    EXPECT_FALSE(impatient.Post("/", httplib::MultipartFormDataItems{{"IV", held.iv, "", ""},
                                                                      {"S_TXT_FILE", held.content, held.fileName, ""}}));
    server.clearFaults();
    EXPECT_EQ(answer(server, day(kSerial, 2, kKey)), "OK");
    // stop() wakes the held-back answer instead of waiting 30 s for it.
}

TEST_F(GsissimServer, KeepsTheAcceptedDaysAsDigestsAndOnlyTheLastRequests) {
    Server server(options());
    server.start();
    ASSERT_EQ(answer(server, day(kSerial, 1, kKey)), "OK");
    ASSERT_EQ(answer(server, day(kSerial, 2, kKey)), "OK");
    ASSERT_EQ(answer(server, day(kSerial, 2, kKey)), "ERR;3;2");
    // Day 3 under the other serial's key is refused with ERR;99, yet it is still recorded among
    // the uploads, as the checks below show.
    ASSERT_EQ(answer(server, day(kSerial, 3, kOtherKey)), "ERR;99");

    // accepted() keeps only the days answered OK, in Z order, as digests of the plain S text. The
    // repeated day 2 and the undecryptable day 3 are left out.
    const std::vector<AcceptedDay> accepted = server.accepted(std::string(kSerial));
    ASSERT_EQ(accepted.size(), 2u) << "a refused upload is not kept";
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(accepted[i].z, static_cast<int>(i) + 1);
        EXPECT_EQ(accepted[i].digest, Digest(SFileText(kSerial, accepted[i].z, 2)));
    }
    EXPECT_TRUE(server.accepted(std::string(kOtherSerial)).empty());
    const auto refused = server.uploads().back();
    EXPECT_EQ(refused.fileSize, day(kSerial, 3, kOtherKey).content.size());
    EXPECT_EQ(refused.fileDigest, Digest(day(kSerial, 3, kOtherKey).content));
    EXPECT_TRUE(refused.plainDigest.empty()) << "it did not decrypt";

    PostParts badName = day(kSerial, 4, kKey);
    // Exactly kRequestsKept more refused uploads push out every earlier record. The list then runs
    // from request0 to the last name sent, so the oldest entries are dropped first.
    for (std::size_t n = 0; n < Server::kRequestsKept; ++n) {
        badName.fileName = "request" + std::to_string(n);
        ASSERT_EQ(answer(server, badName), "ERR;1");
    }
    const auto kept = server.uploads();
    ASSERT_EQ(kept.size(), Server::kRequestsKept);
    EXPECT_EQ(kept.front().fileName, "request0");
    EXPECT_EQ(kept.back().fileName, badName.fileName);
}

TEST_F(GsissimServer, RefusesTwoDifferentContentLengths) {
    Server server(options());
    server.start();
    // The body is written by hand with the boundary BOUNDARY, because the request below needs two
    // Content-Length headers.
    const std::string body = MultipartBody(day(kSerial, 1, kKey));
    const std::string length = std::to_string(body.size());
    struct Case {
        const char* name;
        std::string lengths;
        std::string statusLine;
        std::optional<int> lastZ;
    };
    // Two differing lengths, longer or shorter, are refused with 400 and accept nothing. The same
    // length twice is taken as one, and day 1 goes through. The refusals come first, while no day
    // is accepted, so lastZ becomes 1 only in the last case.
    const std::vector<Case> cases = {
        {"a second, longer length", "Content-Length: " + length + "\r\nContent-Length: " + length + "0\r\n",
         "HTTP/1.1 400", std::nullopt},
        {"a second, shorter length", "Content-Length: " + length + "\r\nContent-Length: 10\r\n", "HTTP/1.1 400",
         std::nullopt},
        {"the same length twice", "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n",
         "HTTP/1.1 200", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: multipart/form-data; boundary=BOUNDARY\r\n" +
                                    c.lengths + "\r\n" + body));
        // readAll returns when the server closes or after two quiet seconds, and only the start of
        // the status line is compared.
        const std::string reply = connection.readAll(std::chrono::seconds(2));
        EXPECT_EQ(reply.substr(0, c.statusLine.size()), c.statusLine) << reply;
        EXPECT_EQ(server.lastZ(std::string(kSerial)), c.lastZ);
    }
}

TEST_F(GsissimServer, ClientsTricklingHeaderLinesNeitherStopUploadsNorKeepTheirConnections) {
    Server server(options());
    server.start();
    constexpr int kTricklers = 12;  // more than a small pool of threads
    std::vector<std::unique_ptr<RawConnection>> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        // Each trickler sends a request line and Host but never the blank line that ends the
        // headers, so the server keeps reading its headers.
        tricklers.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(tricklers.back()->send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    // A header line now and then, well within the server's per-read wait.
    std::atomic<bool> done{false};
    // Until done is set, the thread sends each trickler another header line every 200 ms, so only
    // the total request time limit can end these connections.
    std::thread trickle([&] {
        while (!done) {
            for (auto& t : tricklers) t->send("X-Slow: 1\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    // A normal upload still gets OK while all twelve connections are held open.
    EXPECT_EQ(answer(server, day(kSerial, 1, kKey)), "OK");

    // Moving the clock to one second short of kRequestTimeLimit must leave the first trickler
    // open.
    clock_.advance(Server::kRequestTimeLimit - std::chrono::seconds(1));
    EXPECT_FALSE(tricklers.front()->closedByServer(std::chrono::milliseconds(300))) << "closed before its time";
    // A burst of connections is accepted over a second or so: the server's
    // clock moves on until each one's time has run out.
    for (int i = 0; i < kTricklers; ++i) {
        SCOPED_TRACE(i);
        bool closed = false;
        // There are up to 20 one-second steps, each with 300 ms of real waiting, and the loop
        // stops at the first close. Each later trickler starts from wherever the clock already is.
        for (int step = 0; step < 20 && !closed; ++step) {
            clock_.advance(std::chrono::seconds(1));
            closed = tricklers[static_cast<std::size_t>(i)]->closedByServer(std::chrono::milliseconds(300));
        }
        EXPECT_TRUE(closed);
    }
    // done stops the thread before join. The tricklers outlive the thread, which uses them by
    // reference.
    done = true;
    trickle.join();
    // Day 2 is accepted after every trickler has closed, so the server still serves.
    EXPECT_EQ(answer(server, day(kSerial, 2, kKey)), "OK");
}

}  // namespace
