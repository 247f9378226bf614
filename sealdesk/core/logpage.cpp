/*
 * Keeps log lines in memory under one mutex and writes them to files. Both add and save go through
 * saveLocked, which expects the mutex to be held. add empties the page only when a file was
 * actually written.
 */
#include "sealdesk/core/logpage.h"

#include <exception>

#include "common/pubfunc.h"
#include "platform/files.h"

namespace seal::station {
namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace

std::string LogPage::add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    // With the default limit of 20000, the 20001st line triggers the save.
    if (lines_.size() <= limit_) {
        return {};
    }
    auto saved = saveLocked();
    if (!saved.empty()) {
        lines_.clear();
    }
    return saved;
}

std::string LogPage::save() {
    std::lock_guard lock(mutex_);
    return lines_.empty() ? std::string() : saveLocked();
}

std::string LogPage::saveLocked() {
    try {
        const auto file = MakeLogFileName(home_, "Log_", ".log");
        // An empty string tells both callers that nothing was written.
        return writeFileExclusive(file, joined(lines_)) ? file : std::string();
    } catch (const std::exception&) {
        // The log folder cannot be made: the lines stay on the page.
        return {};
    }
}

bool LogPage::saveAs(const std::string& file) const {
    std::lock_guard lock(mutex_);
    // Unlike save, this writes even an empty page and replaces an existing file.
    return writeFileReplacing(file, joined(lines_));
}

void LogPage::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

std::vector<std::string> LogPage::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t LogPage::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

}  // namespace seal::station
