/*
 * Runs a program as a child process and reads its standard output line by line. The constructor
 * forks, points the child's stdout at a pipe and execs the program with the given arguments, while
 * the parent keeps the pipe's read end as a stdio stream. stop() sends a signal, reaps the child
 * and returns its exit code. The destructor kills and reaps a child not yet stopped, then closes
 * the stream. PortOf reads the number after an endpoint's first colon.
 */
#include "tests/support/childprogram.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace seal::test {

ChildProgram::ChildProgram(std::string program, std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_ = ::fork();
    // The child's branch: if execv returns, it failed, and the child exits with 127 through _exit.
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        // argv[0] is the program path itself, and the list ends with the null pointer execv
        // requires.
        argv.push_back(program.data());
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's copy of the write end was closed just above, so reads reach end of file once
    // the child's stdout closes.
    output_ = ::fdopen(out[0], "r");
}

ChildProgram::~ChildProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ != nullptr) {
        std::fclose(output_);
    }
}

std::string ChildProgram::nextLine() {
    // A whole line however long: a JSON document is one line of any length.
    char* line = nullptr;
    std::size_t capacity = 0;
    // End of output, or no stream, gives -1 and an empty string, the same result as an empty line.
    const ssize_t length = output_ == nullptr ? -1 : ::getline(&line, &capacity, output_);
    std::string text = length < 0 ? std::string() : std::string(line, static_cast<std::size_t>(length));
    std::free(line);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

int ChildProgram::stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Setting pid_ to -1 keeps the destructor from signalling and reaping this child a second
    // time.
    pid_ = -1;
    // A child ended by a signal rather than by exiting gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PortOf(const std::string& endpoint) { return std::stoi(endpoint.substr(endpoint.find(':') + 1)); }

}  // namespace seal::test
