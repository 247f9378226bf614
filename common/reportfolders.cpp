/*
 * Lists the sub-folders of one ESD's serial folder as the reports read them, and narrows that list
 * to a range of Z numbers. ZRangeReportFolders reads AllReportFolders, keeps each folder whose
 * name is exactly the four-digit text of a number in the range, then sorts the kept folders by
 * that number.
 */
#include "common/reportfolders.h"

#include <algorithm>
#include <filesystem>

#include "common/erulefiles.h"
#include "common/esdserial.h"
#include "common/recordfiles.h"

namespace seal {
namespace {

// Drops the trailing "/" of a folder path so that filename() gives the last folder's name, e.g.
// ".../0007/" gives "0007".
std::string folderName(const std::string& path) {
    return std::filesystem::path(path.substr(0, path.size() - 1)).filename().string();
}

}  // namespace

std::vector<ReportFolder> AllReportFolders(const std::string& root, const std::string& serial) {
    std::vector<ReportFolder> folders;
    // The serial is passed as given; when SerialFolder refuses it there is no folder, and the list
    // is empty.
    const auto serialFolder = SerialFolder(root, EsdSerial::AsGiven(serial));
    if (!serialFolder) {
        return folders;
    }
    for (auto& path : ListSubFolders(*serialFolder)) {
        std::string name = folderName(path);
        folders.push_back({std::move(path), std::move(name)});
    }
    return folders;
}

std::vector<ReportFolder> ZRangeReportFolders(const std::string& root, const std::string& serial, int fromZ,
                                              int toZ) {
    std::vector<std::pair<int, ReportFolder>> numbered;
    for (auto& folder : AllReportFolders(root, serial)) {
        const auto z = ReadInteger(folder.name);
        // Only the name the Z number itself gives ("0007", never "7" or "+0007").
        if (z && *z >= fromZ && *z <= toZ && FourDigits(*z) == folder.name) {
            numbered.emplace_back(*z, std::move(folder));
        }
    }
    std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ReportFolder> folders;
    for (auto& [z, folder] : numbered) {
        folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace seal
