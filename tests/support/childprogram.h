#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

namespace seal::test {

// A program of ours started for a test, its standard output on a pipe. The
// simulators print their bound address first, so tests read lines from it.
// Killed when the object goes away unless stopped before.
class ChildProgram {
public:
    ChildProgram(std::string program, std::vector<std::string> args);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The next line of its output without the line end; empty at the end.
    std::string nextLine();
    // Sends the signal, waits, and returns the exit status (-1 when it did not exit).
    int stop(int signal);

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
};

// The port of an "ADDRESS:PORT" text.
int PortOf(const std::string& endpoint);

}  // namespace seal::test
