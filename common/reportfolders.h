#pragma once

// The Z folders the e-report and the financial report read for one ESD, and
// the progress they tell while they read them. Folders are found under
// root + serial + "/"; a serial that is not a record name finds none.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace seal {

// A folder a report reads: its path, ending with "/", and its name.
struct ReportFolder {
    std::string path;
    std::string name;
};

// Every sub-folder of root + serial + "/" (one level), in name order.
std::vector<ReportFolder> AllReportFolders(const std::string& root, const std::string& serial);

// The Z folders fromZ..toZ, each named "%0.4d", in number order; nothing when
// toZ < fromZ. Only folders that exist are listed, so a range as wide as the
// integers costs no more than the folders there are.
std::vector<ReportFolder> ZRangeReportFolders(const std::string& root, const std::string& serial, int fromZ,
                                              int toZ);

// Told after each folder read: folders done, folders to read.
using ReportProgress = std::function<void(std::size_t done, std::size_t total)>;

}  // namespace seal
