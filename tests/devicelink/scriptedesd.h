#pragma once

// A tiny ESD that answers one connection from a script, for the client's
// reply handling. It listens on 127.0.0.1 (port 0), reads one request frame
// (or a raw document body) per step, records it and answers as the step says.
// "Silent" steps answer nothing and move the test clock an hour on, so the
// client's wait ends at once; requests beyond the script are treated alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/manualclock.h"

namespace seal::test {

class ScriptedEsd {
public:
    struct Step {
        enum class Action { Reply, Silent, HangUp };
        std::size_t rawBody = 0;  // read this many raw bytes instead of a frame
        Action action = Action::Reply;
        std::string reply;  // the whole reply frame
        bool hangUpAfter = false;
    };

    // A reply frame: head 02 01 00 00, L = data + 4, 00 00 00 code, then data.
    static std::string frame(std::uint8_t code, const std::string& data, std::uint8_t byte6 = 0);
    static Step reply(std::uint8_t code, const std::string& data = {});
    static Step rawReply(std::string bytes);
    static Step silent();
    static Step hangUp();
    // The step reads a raw body of size bytes instead of a frame.
    static Step afterBody(std::size_t size, Step step);
    // The connection is closed right after the step's reply.
    static Step thenHangUp(Step step);

    ScriptedEsd(ManualClock& clock, std::vector<Step> steps);
    ~ScriptedEsd();
    ScriptedEsd(const ScriptedEsd&) = delete;
    ScriptedEsd& operator=(const ScriptedEsd&) = delete;

    int port() const { return port_; }
    // Every request read, in order; waits until the client has closed.
    const std::vector<std::string>& received();

private:
    void serve();

    ManualClock& clock_;
    std::vector<Step> steps_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<std::string> received_;
    std::thread thread_;
};

// The same frame as the client sends, written out here from the wire layout.
std::string requestFrame(std::uint32_t command, const std::string& data);

}  // namespace seal::test
