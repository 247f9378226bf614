#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace seal {

// One INI file read and written the way the system's profile functions work:
// section and key names compare without regard to case, a missing file, section
// or key yields the default, and every access opens, reads or writes, and
// closes the file, so another process editing it sees each change at once.
// Texts stay 8-bit as they are in the file. Writes to one file from several
// threads of this process are serialised.
class IniSnapshot;

class IniFile {
public:
    explicit IniFile(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& path() const { return file_; }

    std::string readString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // Leading decimal digits (with an optional sign); the default when there are none.
    long long readInt(std::string_view section, std::string_view key, long long def) const;
    // "0" is false, any other number true; the default for a missing or non-numeric value.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    // Creates the file (mode 0600 when privateFile is set, else 0644) and the
    // section when missing; a file that exists keeps its mode. Only the key's own line changes: other values keep
    // their bytes, comments and line ends stay. False when the file cannot be
    // written, or when a name or the value holds a line break (or the key an
    // "=", the section a "]"), which would smuggle further entries in.
    bool writeString(std::string_view section, std::string_view key, std::string_view value) const;
    bool writeInt(std::string_view section, std::string_view key, long long value) const;
    bool writeBool(std::string_view section, std::string_view key, bool value) const;

    // The file read once, for many look-ups that must not read it again each.
    IniSnapshot snapshot() const;

    std::vector<std::string> sections() const;
    // The key names of a section in file order; empty when it does not exist.
    std::vector<std::string> keys(std::string_view section) const;
    bool hasSection(std::string_view section) const;
    bool eraseSection(std::string_view section) const;
    bool eraseKey(std::string_view section, std::string_view key) const;

    // Files that hold secrets (AES keys) are created readable by the owner only.
    // Every write (and erase) rewrites the file with the mode of the one it
    // replaces, so the setting matters only for a file made new.
    IniFile& privateFile(bool on = true) {
        private_ = on;
        return *this;
    }

private:
    std::filesystem::path file_;
    bool private_ = false;
};

// The content of an INI file as it was when read, answering as IniFile's
// readString does (a missing file reads as empty). A loader that looks up
// hundreds of names reads the file once through it, not once per name.
class IniSnapshot {
public:
    explicit IniSnapshot(const std::filesystem::path& file);
    ~IniSnapshot();
    IniSnapshot(IniSnapshot&&) noexcept;
    IniSnapshot& operator=(IniSnapshot&&) noexcept;

    std::string readString(std::string_view section, std::string_view key, std::string_view def = {}) const;

private:
    struct Document;
    std::unique_ptr<Document> document_;
};

}  // namespace seal
