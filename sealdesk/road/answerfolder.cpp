/*
 * Works out why an answer's folder cannot take files and logs each change in that state once.
 * AnswerFolderProblem checks, in order, that the folder exists, that it is a folder, that it
 * allows writing and searching, and that it has free blocks. NoteAnswerFolder feeds each write
 * result into one process-wide map from folder (with a trailing "/") to the last problem logged,
 * under a single mutex. FailingAnswerFolders reads the same map. A folder stays in the map from a
 * failure until the next success.
 */
#include "sealdesk/road/answerfolder.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "common/pubfunc.h"

namespace seal::station {
namespace {

namespace fs = std::filesystem;

// The last problem told per folder, shared by every thread that answers.
struct Told {
    std::mutex mutex;
    std::map<std::string, std::string> problems;
};

// A function-local static, built on first use; its initialisation is thread-safe.
Told& told() {
    static Told instance;
    return instance;
}

std::string folderOf(const std::string& answerPath) { return fs::path(answerPath).parent_path().string() + "/"; }

}  // namespace

std::string AnswerFolderProblem(const std::string& answerPath) {
    const std::string folder = folderOf(answerPath);
    std::error_code error;
    // Without the trailing "/": a plain file of the folder's name is then seen as one.
    const auto status = fs::status(fs::path(answerPath).parent_path(), error);
    if (status.type() == fs::file_type::not_found) {
        return "is missing";
    }
    if (error) {
        return error.message();
    }
    if (status.type() != fs::file_type::directory) {
        return "is not a folder";
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    struct statvfs space {};
    // f_bavail counts the blocks free to unprivileged users. A statvfs call that fails is not
    // reported as a problem.
    if (::statvfs(folder.c_str(), &space) == 0 && space.f_bavail == 0) {
        return "is full";
    }
    return {};
}

std::optional<std::string> NoteAnswerFolder(const std::string& answerPath, bool written) {
    const std::string folder = folderOf(answerPath);
    std::string problem;
    if (!written) {
        problem = AnswerFolderProblem(answerPath);
        // A failed write with no visible cause still gets a non-empty reason, because the map
        // stores the reason and compares against it.
        if (problem.empty()) {
            problem = "an answer cannot be written there";
        }
    }
    std::optional<std::string> line;
    {
        const std::lock_guard lock(told().mutex);
        auto& problems = told().problems;
        const auto last = problems.find(folder);
        if (written && last != problems.end()) {
            problems.erase(last);
            line = "The Answer folder " + folder + " takes answers again";
        } else if (!written && (last == problems.end() || last->second != problem)) {
            problems[folder] = problem;
            line = "The Answer folder " + folder + ": " + problem + "; answers wait until it takes them";
        }
    }
    // LogLine runs after the lock is released, so logging never holds up other threads noting
    // their folders.
    if (line) {
        LogLine(*line);
    }
    return line;
}

std::vector<std::string> FailingAnswerFolders() {
    const std::lock_guard lock(told().mutex);
    std::vector<std::string> failing;
    for (const auto& [folder, problem] : told().problems) {
        failing.push_back("The Answer folder " + folder + ": " + problem + "; answers wait until it takes them");
    }
    return failing;
}

}  // namespace seal::station
