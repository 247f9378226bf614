#pragma once

// The named user texts of both programs and their built-in English defaults.
// A language file (section String, key = name) replaces them; see locale.h.

#include <optional>
#include <span>
#include <string_view>

namespace seal {

struct TextDefault {
    std::string_view name;
    std::string_view english;
};

struct SectionTextDefault {
    std::string_view section;
    std::string_view key;
    std::string_view english;
};

// Every named text either program knows, each once.
std::span<const TextDefault> AllTexts();

// The device library's table: 286 names in their fixed order.
std::span<const TextDefault> LibraryTexts();

// The station's texts in the order it loads them: its message texts, the
// display labels of its database columns and SInvalidIntegerValue.
std::span<const std::string_view> StationTextNames();

// Texts the station reads from other sections (the ESD status bit texts).
std::span<const SectionTextDefault> StationSectionTexts();

// The English default of a named text; nothing for an unknown name.
std::optional<std::string_view> DefaultText(std::string_view name);

}  // namespace seal
