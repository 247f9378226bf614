#pragma once

// The six receipt header lines of an ESD (the Parameter page): read from the
// ESD's information and written back with their alignment and size. Both go
// through a working information file named "htInfo..." under tempFolder,
// gone afterwards whichever way the call ends.

#include <array>
#include <cstdint>
#include <string>

#include "common/esdinfo.h"

namespace seal::station {

struct THeaderLines {
    static constexpr int kLines = TEsdInformation::kLines;
    std::array<std::string, kLines> head;          // the ESD's bytes (CP1253)
    std::array<std::uint8_t, kLines> alignment{};  // 0 centre, 1 left, 2 right
    std::array<std::uint8_t, kLines> size{};       // 0 normal, 1 bold
};

// GetEsdInfo, then head1..6, alignment1..6 and size1..6 of its file. The
// library's result: 0 done; lines is changed only then.
int ReadHeaderLines(const std::string& tempFolder, const std::string& serial, THeaderLines& lines);

// WriteHeadInfo with the lines. The library's result: 0 done; -1 without a
// library call when a line holds a line break or the file cannot be written.
int WriteHeaderLines(const std::string& tempFolder, const std::string& serial, const THeaderLines& lines);

}  // namespace seal::station
