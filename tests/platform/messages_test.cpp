#include "platform/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <unistd.h>

namespace seal {
namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 500;

// Texts carry their thread and sequence so the receiver can check wholeness and order.
std::string textOf(int thread, int seq) {
    return std::to_string(thread) + ":" + std::to_string(seq) + ":" + std::string(static_cast<std::size_t>(seq % 97), 'x');
}

void postFromThreads(MessageSink& sink) {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < kPerThread; ++i) {
                sink.post(0x1401, textOf(t, i));
            }
        });
    }
}

// Checks that every message came whole and each thread's in its own order.
void expectWholeAndOrdered(const std::vector<std::string>& received) {
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads * kPerThread));
    std::map<int, int> next;
    for (const auto& text : received) {
        const int thread = std::stoi(text);
        const int seq = std::stoi(text.substr(text.find(':') + 1));
        ASSERT_EQ(text, textOf(thread, seq));
        ASSERT_EQ(seq, next[thread]++) << "thread " << thread;
    }
}

TEST(MessagesTest, QueueDeliversWholeAndInEachThreadsOrder) {
    std::vector<std::string> received;
    MessageQueue queue([&](MessageId msg, const std::string& text) {
        EXPECT_EQ(msg, 0x1401u);
        received.push_back(text);
    });
    postFromThreads(queue);
    queue.drain();
    expectWholeAndOrdered(received);
}

// The station's receiver ends with the program: a stop that reaches the
// consumer just before it waits must still wake it, or the end never comes.
// The window is a few instructions wide, so the test ends many queues right
// after their consumers start, some with a message still to deliver.
TEST(MessagesTest, EndingTheQueueAlwaysWakesItsConsumerAndDeliversWhatIsLeft) {
    for (int round = 0; round < 20000; ++round) {
        int handled = 0;
        {
            MessageQueue queue([&](MessageId, const std::string&) { ++handled; });
            if (round % 2 == 1) {
                queue.post(1, "last");
            }
            // Let the consumer get anywhere between starting and waiting.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round % 40);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        ASSERT_EQ(handled, round % 2) << "round " << round;
    }
}

TEST(MessagesTest, QueueSurvivesAThrowingHandler) {
    int handled = 0;
    MessageQueue queue([&](MessageId msg, const std::string&) {
        ++handled;
        if (msg == 1) {
            throw std::runtime_error("handler failed");
        }
    });
    queue.post(1, "a");
    queue.post(2, "b");
    queue.drain();
    EXPECT_EQ(handled, 2);
}

TEST(MessagesTest, PipeCarriesWholeMessagesFromManyThreads) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<std::string> received;
    std::jthread reader([&] {
        while (auto message = readPipeMessage(fds[0])) {
            received.push_back(message->text);
        }
    });
    {
        PipeMessageSink sink(fds[1]);
        postFromThreads(sink);
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);
    expectWholeAndOrdered(received);
}

TEST(MessagesTest, PipeLayoutIsIdLengthBytes) {
    EXPECT_EQ(PipeMessageSink::encode(0x1401, "ab"), std::string("\x01\x14\x00\x00\x02\x00\x00\x00" "ab", 10));
}

TEST(MessagesTest, BrokenOrOversizedPipeMessagesAreRefused) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string oversized = std::string("\x01\x14\x00\x00\xFF\xFF\xFF\x7F", 8);
    ASSERT_EQ(write(fds[1], oversized.data(), oversized.size()), 8);
    EXPECT_FALSE(readPipeMessage(fds[0], 1024));
    const std::string truncated = PipeMessageSink::encode(1, "abcdef").substr(0, 11);
    ASSERT_EQ(write(fds[1], truncated.data(), truncated.size()), 11);
    close(fds[1]);
    EXPECT_FALSE(readPipeMessage(fds[0]));
    close(fds[0]);
}

TEST(MessagesTest, PostingToAClosedPipeDoesNotKillTheProcess) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    PipeMessageSink sink(fds[1]);
    sink.post(0x1401, "nobody listens");  // would raise SIGPIPE if unguarded
    close(fds[1]);
    SUCCEED();
}

}  // namespace
}  // namespace seal
