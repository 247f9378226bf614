/*
 * Reads an INI file through a SimpleIni document and writes it by editing its raw lines. Every
 * read (readString, sections, keys, hasSection, a snapshot) loads a fresh CSimpleIniA with Unicode
 * and multi-key off, and readInt and readBool parse the string read with leadingInteger. Every
 * write and erase goes through modify, which holds one process-wide mutex while the bytes become
 * IniLines, the change edits only the lines it must, and writeFileReplacing puts the result in
 * place with the mode chosen by modeOfRewrite. writeString first refuses anything writable
 * rejects.
 */
#include "platform/ini.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <optional>

#include <sys/stat.h>

#include "platform/files.h"

namespace seal {
namespace {

// Read-modify-write of one file must not interleave between threads.
std::mutex& writeMutex() {
    // A function-local static, made on first use: there is one mutex for all files, so writes to
    // different files also wait for each other.
    static std::mutex mutex;
    return mutex;
}

// Loads the file into a fresh document; a missing or unreadable file gives an
// empty document, which is what the profile functions see too.
bool load(const std::filesystem::path& file, CSimpleIniA& ini) {
    ini.SetUnicode(false);
    ini.SetMultiKey(false);
    // SimpleIni reports failure with a negative code; every caller ignores the result and reads
    // whatever the document holds.
    return ini.LoadFile(file.c_str()) >= 0;
}

// Blanks and one '+' are skipped because from_chars accepts only a '-' sign; digits are read up to
// the first non-digit, so " +42abc" gives 42 and "-7" gives -7. No digits, or a number beyond long
// long (from_chars reports out of range), gives nothing, and callers then use their default.
std::optional<long long> leadingInteger(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

// The text between the first and last character that is no space or tab, so "  a b \t" gives "a
// b"; an empty or all-blank text gives an empty view.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sameName(std::string_view a, std::string_view b) {
    // The lengths are compared first so std::equal never reads past b; the unsigned char cast
    // keeps tolower defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The file as lines, edited in place the way the profile functions do: only
// the line that changes is touched, so every other value keeps its bytes
// (trailing blanks included), comments stay, and the line ends stay those of
// the file (CR LF for a new one).
class IniLines {
public:
    explicit IniLines(const std::string& bytes) {
        // One CR LF anywhere makes every line end CR LF on write; an empty file also starts as CR
        // LF.
        crlf_ = bytes.empty() || bytes.find("\r\n") != std::string::npos;
        std::size_t start = 0;
        while (start < bytes.size()) {
            auto end = bytes.find('\n', start);
            if (end == std::string::npos) {
                end = bytes.size();
            }
            std::string line = bytes.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines_.push_back(std::move(line));
            // A file ending in '\n' gives no empty last line, because start then equals the size
            // and the loop ends.
            start = end + 1;
        }
    }

    std::string bytes() const {
        std::string out;
        for (const auto& line : lines_) {
            out += line;
            // Every line gets a break, the last one too, so "a\r\nb" is written back as
            // "a\r\nb\r\n".
            out += crlf_ ? "\r\n" : "\n";
        }
        return out;
    }

    // Only the first line of the section whose key matches is replaced, and it is rewritten whole
    // as key=value with the caller's spelling of the key. A missing section is appended at the
    // end, after one blank line when the file's last line is not blank.
    void set(std::string_view section, std::string_view key, std::string_view value) {
        std::string line = std::string(key) + "=" + std::string(value);
        const auto range = sectionRange(section);
        if (!range) {
            if (!lines_.empty() && !trim(lines_.back()).empty()) {
                lines_.emplace_back();
            }
            lines_.push_back("[" + std::string(section) + "]");
            lines_.push_back(std::move(line));
            return;
        }
        if (const auto at = keyLine(*range, key)) {
            lines_[*at] = std::move(line);
            return;
        }
        // After the section's last non-empty line, so a blank separator stays below it.
        std::size_t insertAt = range->first + 1;
        // Example: header at 2, "a=1" at 3, blank at 4, next header at 5: insertAt ends at 4, so
        // the new key comes before the blank line.
        for (std::size_t i = range->first + 1; i < range->second; ++i) {
            if (!trim(lines_[i]).empty()) {
                insertAt = i + 1;
            }
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    }

    // Removes only the first line with that key; a missing section or key leaves the lines as they
    // are.
    void eraseKey(std::string_view section, std::string_view key) {
        if (const auto range = sectionRange(section)) {
            if (const auto at = keyLine(*range, key)) {
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
            }
        }
    }

    // Everything from the header up to the next header goes, blank lines and comments under it
    // included.
    void eraseSection(std::string_view section) {
        if (const auto range = sectionRange(section)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->first),
                         lines_.begin() + static_cast<std::ptrdiff_t>(range->second));
        }
    }

private:
    // Text after the ']' is ignored and the name is trimmed, so "  [ Keys ] ;x" names "Keys".
    static std::optional<std::string_view> sectionName(std::string_view line) {
        line = trim(line);
        if (line.size() < 2 || line.front() != '[') {
            return std::nullopt;
        }
        const auto close = line.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        return trim(line.substr(1, close - 1));
    }

    // [header line, first line of the next section)
    std::optional<std::pair<std::size_t, std::size_t>> sectionRange(std::string_view section) const {
        // Only the first header with a matching name is used; its range runs to the next header
        // line or the end of the file.
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const auto name = sectionName(lines_[i]);
            if (!name || !sameName(*name, section)) {
                continue;
            }
            std::size_t end = i + 1;
            while (end < lines_.size() && !sectionName(lines_[end])) {
                ++end;
            }
            return std::pair{i, end};
        }
        return std::nullopt;
    }

    std::optional<std::size_t> keyLine(std::pair<std::size_t, std::size_t> range, std::string_view key) const {
        // Starts below the header; the key is the trimmed text before the first '=', and a line
        // without '=' is skipped.
        for (std::size_t i = range.first + 1; i < range.second; ++i) {
            const std::string_view line = lines_[i];
            const auto equals = line.find('=');
            if (equals != std::string_view::npos && sameName(trim(line.substr(0, equals)), key)) {
                return i;
            }
        }
        return std::nullopt;
    }

    // Lines without their line-end characters; bytes() adds them back.
    std::vector<std::string> lines_;
    bool crlf_ = true;
};

// A line break or a misplaced delimiter in a name or value would write
// further keys or sections into the file; such writes are refused.
bool writable(std::string_view section, std::string_view key, std::string_view value) {
    const auto hasBreak = [](std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; };
    // A value may hold '=' or ']'; only names must not. Example: key "a\nb", section "x]" or a
    // blank key are refused.
    return !hasBreak(section) && !hasBreak(key) && !hasBreak(value) && !trim(section).empty() &&
           section.find(']') == std::string_view::npos && !trim(key).empty() &&
           key.find('=') == std::string_view::npos;
}

// The rewrite replaces the file, so it takes over the permissions of the one
// it replaces: a file someone made owner-only (it holds keys) stays so, whoever
// edits it. Only a file made new gets the writer's choice.
unsigned modeOfRewrite(const std::filesystem::path& file, bool privateFile) {
    // stat follows a link, so the mode is that of the file it points to; the mask keeps the
    // setuid, setgid and sticky bits as well as the permissions.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        return static_cast<unsigned>(info.st_mode) & 07777u;
    }
    return privateFile ? 0600u : 0644u;
}

template <typename Change>
bool modify(const std::filesystem::path& file, bool privateFile, Change change) {
    // The lock spans read, change and write, so two threads never both edit the old content and
    // lose one change; other processes are not held off by it.
    std::lock_guard lock(writeMutex());
    // A missing or unreadable file starts as no lines, and the file is written back even when the
    // change altered nothing.
    IniLines lines(readFileBytes(file).value_or(std::string()));
    change(lines);
    return writeFileReplacing(file, lines.bytes(), modeOfRewrite(file, privateFile));
}

}  // namespace

// Keeps the SimpleIni type inside this file, so the header need not include SimpleIni.
struct IniSnapshot::Document {
    CSimpleIniA ini;
};

IniSnapshot::IniSnapshot(const std::filesystem::path& file) : document_(std::make_unique<Document>()) {
    // The file is read once here; later look-ups never touch it again.
    load(file, document_->ini);
}

// Defined here, where Document is complete, because unique_ptr must see the full type to destroy
// it.
IniSnapshot::~IniSnapshot() = default;
IniSnapshot::IniSnapshot(IniSnapshot&&) noexcept = default;
IniSnapshot& IniSnapshot::operator=(IniSnapshot&&) noexcept = default;

std::string IniSnapshot::readString(std::string_view section, std::string_view key, std::string_view def) const {
    // Asking with a null default tells a missing key from an empty one: "k=" gives "" rather than
    // def.
    const char* value = document_->ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), nullptr);
    return value != nullptr ? std::string(value) : std::string(def);
}

// Each call reads the file anew.
IniSnapshot IniFile::snapshot() const { return IniSnapshot(file_); }

// A snapshot per call, so every readString opens and reads the whole file.
std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    return snapshot().readString(section, key, def);
}

long long IniFile::readInt(std::string_view section, std::string_view key, long long def) const {
    // The string is read with an empty default, so a missing key parses as nothing and yields def.
    return leadingInteger(readString(section, key)).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    // "0" gives false, "-3" true, "yes" or a missing key gives def.
    const auto value = leadingInteger(readString(section, key));
    return value ? *value != 0 : def;
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) const {
    if (!writable(section, key, value)) {
        return false;
    }
    return modify(file_, private_, [&](IniLines& lines) { lines.set(section, key, value); });
}

bool IniFile::writeInt(std::string_view section, std::string_view key, long long value) const {
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(std::string_view section, std::string_view key, bool value) const {
    // Written as "1" or "0", which readBool reads back.
    return writeString(section, key, value ? "1" : "0");
}

std::vector<std::string> IniFile::sections() const {
    CSimpleIniA ini;
    load(file_, ini);
    CSimpleIniA::TNamesDepend names;
    ini.GetAllSections(names);
    // SimpleIni's lists are not in file order; sorting by load order restores it.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> result;
    for (const auto& name : names) {
        result.emplace_back(name.pItem);
    }
    return result;
}

// A missing file or section gives an empty list, since the loaded document then has no such keys.
std::vector<std::string> IniFile::keys(std::string_view section) const {
    CSimpleIniA ini;
    load(file_, ini);
    CSimpleIniA::TNamesDepend names;
    ini.GetAllKeys(std::string(section).c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> result;
    for (const auto& name : names) {
        result.emplace_back(name.pItem);
    }
    return result;
}

bool IniFile::hasSection(std::string_view section) const {
    CSimpleIniA ini;
    load(file_, ini);
    return ini.GetSection(std::string(section).c_str()) != nullptr;
}

bool IniFile::eraseSection(std::string_view section) const {
    return modify(file_, private_, [&](IniLines& lines) { lines.eraseSection(section); });
}

bool IniFile::eraseKey(std::string_view section, std::string_view key) const {
    return modify(file_, private_, [&](IniLines& lines) { lines.eraseKey(section, key); });
}

}  // namespace seal
