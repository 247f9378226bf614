#pragma once

// The station's log page: every log line of the station and the device
// library, kept in memory and saved to Log/yyyymmdd/Log_hhmmsszzz.log under
// the home when it grows past its limit (then emptied) and at exit.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace seal::station {

inline constexpr std::size_t kLogPageLimit = 20000;

class LogPage {
public:
    explicit LogPage(std::string home, std::size_t limit = kLogPageLimit) : home_(std::move(home)), limit_(limit) {}

    // Appends a line. When the page then holds more than the limit, its lines
    // go to a new log file and the page is emptied; the file's path is
    // returned (empty otherwise). A failed save keeps the lines.
    std::string add(std::string line);
    // Saves the lines to a new log file when there is at least one; the path,
    // or empty when nothing was saved. The page keeps its lines.
    std::string save();
    // "Save Log": the lines into the file the user chose.
    bool saveAs(const std::string& file) const;
    void clear();
    std::vector<std::string> lines() const;
    std::size_t size() const;

private:
    std::string saveLocked();

    const std::string home_;
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace seal::station
