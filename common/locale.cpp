/*
 * Implements the program's language state: every named and station section text starts at its
 * English default, and each load copies the current generation, fills the copy through one
 * TextPass over the open file, and publishes it. mutex_ guards the file, the mode and the pointer
 * to the current generation; loadMutex_ lets only one load or setText build a generation at a
 * time. Readers take a shared_ptr snapshot, so they keep one whole generation even while a new one
 * is swapped in. The free functions forward to the single Language() instance, and TextWith and
 * WithNumbers put values into texts without using them as formats.
 */
#include "common/locale.h"

#include <map>
#include <optional>
#include <system_error>

#include "platform/ini.h"

namespace seal {
namespace {

constexpr std::string_view kTextSection = "String";

// The key of the sections map; sectionText builds its lookup key the same way, so both sides must
// go through this function, e.g. ("Main", "Ok") gives "Main", 0x1f, "Ok".
std::string sectionKey(std::string_view section, std::string_view key) {
    std::string joined(section);
    joined.push_back('\x1f');  // a byte no section or key name contains
    joined.append(key);
    return joined;
}

// One pass over the open language file for a table, a list or a form. Reads
// come from one reading of the file, so a load costs one parse however many
// names it looks up; in write mode each text is written to its own line.
class TextPass {
public:
    // In read mode the file is parsed once, here; every later exchange reads from that snapshot.
    // In write mode no snapshot is taken and each exchange goes straight to the file.
    TextPass(const std::filesystem::path& file, bool writing) : ini_(file), writing_(writing) {
        if (!writing_) {
            snapshot_.emplace(ini_.snapshot());
        }
    }

    void exchange(std::string_view section, std::string_view key, std::string& variable) const {
        if (writing_) {
            ini_.writeString(section, key, variable);
        } else {
            // The current value is the default, so a key missing from the file leaves the variable
            // as it was.
            variable = snapshot_->readString(section, key, variable);
        }
    }

private:
    IniFile ini_;
    bool writing_;
    std::optional<IniSnapshot> snapshot_;
};

}  // namespace

// One immutable generation of the texts; a load builds the next one and swaps
// it in, so a reader never sees a table half loaded.
struct TLanguage::Texts {
    std::map<std::string, std::string, std::less<>> named;
    std::map<std::string, std::string, std::less<>> sections;
};

TLanguage::TLanguage() { resetTexts(); }

// emplace does not overwrite, so when a table lists a name twice the first default is kept.
void TLanguage::resetTexts() {
    auto texts = std::make_shared<Texts>();
    for (const auto& text : AllTexts()) {
        texts->named.emplace(text.name, text.english);
    }
    for (const auto& text : StationSectionTexts()) {
        texts->sections.emplace(sectionKey(text.section, text.key), text.english);
    }
    publish(std::move(texts));
}

std::shared_ptr<const TLanguage::Texts> TLanguage::snapshot() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

void TLanguage::publish(std::shared_ptr<const Texts> texts) {
    std::lock_guard lock(mutex_);
    texts_ = std::move(texts);
}

std::optional<std::filesystem::path> TLanguage::file() const {
    std::lock_guard lock(mutex_);
    return file_;
}

int TLanguage::setLangFile(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing; it returns -1 and
    // leaves the open file as it was.
    if (!std::filesystem::is_regular_file(file, error)) {
        return -1;
    }
    openFile(file);
    loadTexts(LibraryTexts());
    return 0;
}

void TLanguage::selectLanguage(const std::filesystem::path& programFolder, int language) {
    // Closing first means any language other than 0 or 1 leaves no file open.
    closeLanguage();
    if (language == 0) {
        openFile(programFolder / kEnglishLanguageFile);
    } else if (language == 1) {
        openFile(programFolder / kGreekLanguageFile);
    }
}

void TLanguage::openFile(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    file_ = file;
}

void TLanguage::closeLanguage() {
    std::lock_guard lock(mutex_);
    file_.reset();
}

std::optional<std::filesystem::path> TLanguage::openedFile() const { return file(); }

void TLanguage::setWriteMode(bool on) {
    std::lock_guard lock(mutex_);
    writeMode_ = on;
}

bool TLanguage::writeMode() const {
    std::lock_guard lock(mutex_);
    return writeMode_;
}

bool TLanguage::loadOrWrite(std::string_view section, std::string_view key, std::string& variable) const {
    const auto current = file();
    if (!current) {
        return false;
    }
    // A fresh pass per call: each single text read parses the file once.
    TextPass(*current, writeMode()).exchange(section, key, variable);
    return true;
}

bool TLanguage::loadText(std::string_view name, std::string& variable) const {
    return loadOrWrite(kTextSection, name, variable);
}

bool TLanguage::loadTextList(std::string_view section, std::vector<std::string>& items, int lastIndex) const {
    const auto current = file();
    if (!current) {
        return false;
    }
    // items only grows, e.g. lastIndex 2 with one item resizes to three, for keys "0", "1" and
    // "2". A negative lastIndex exchanges nothing and still returns true.
    if (lastIndex >= 0 && items.size() < static_cast<std::size_t>(lastIndex) + 1) {
        items.resize(static_cast<std::size_t>(lastIndex) + 1);
    }
    const TextPass pass(*current, writeMode());
    for (int i = 0; i <= lastIndex; ++i) {
        pass.exchange(section, std::to_string(i), items[static_cast<std::size_t>(i)]);
    }
    return true;
}

bool TLanguage::loadSectionText(std::string_view section, std::string_view key, std::string& variable) const {
    return loadOrWrite(section, key, variable);
}

bool TLanguage::loadTexts(std::span<const TextDefault> table) {
    std::vector<std::string_view> names;
    names.reserve(table.size());
    for (const auto& text : table) {
        names.push_back(text.name);
    }
    return loadTexts(std::span<const std::string_view>(names));
}

template <class Fill>
bool TLanguage::loadGeneration(Fill fill) {
    std::lock_guard load(loadMutex_);
    const auto current = file();
    if (!current) {
        return false;
    }
    // The copy keeps names this load does not touch. Readers go on seeing the old generation until
    // publish.
    auto next = std::make_shared<Texts>(*snapshot());
    fill(*next, TextPass(*current, writeMode()));
    publish(std::move(next));
    return true;
}

bool TLanguage::loadTexts(std::span<const std::string_view> names) {
    return loadGeneration([&](Texts& next, const TextPass& pass) {
        for (const auto name : names) {
            // operator[] adds a name unknown to the defaults with an empty value, which then
            // serves as its read default.
            pass.exchange(kTextSection, name, next.named[std::string(name)]);
        }
    });
}

bool TLanguage::loadStationTexts() {
    // The named texts and the section texts are published as two generations, so between them a
    // reader can see the new names with the old section texts.
    if (!loadTexts(StationTextNames())) {
        return false;
    }
    return loadGeneration([](Texts& next, const TextPass& pass) {
        for (const auto& text : StationSectionTexts()) {
            pass.exchange(text.section, text.key, next.sections[sectionKey(text.section, text.key)]);
        }
    });
}

std::string TLanguage::text(std::string_view name) const {
    const auto texts = snapshot();
    const auto found = texts->named.find(name);
    return found != texts->named.end() ? found->second : std::string();
}

std::string TLanguage::sectionText(std::string_view section, std::string_view key) const {
    const auto texts = snapshot();
    const auto found = texts->sections.find(sectionKey(section, key));
    return found != texts->sections.end() ? found->second : std::string();
}

void TLanguage::setText(std::string_view name, std::string value) {
    // Holding loadMutex_ keeps a concurrent load from publishing a copy made before this change,
    // which would lose it.
    std::lock_guard load(loadMutex_);
    auto next = std::make_shared<Texts>(*snapshot());
    next->named[std::string(name)] = std::move(value);
    publish(std::move(next));
}

bool TLanguage::localizeForm(FormDescription& form, std::string_view formName,
                             const std::filesystem::path& fontSettingsFolder) const {
    const auto current = file();
    if (!current) {
        return false;
    }
    const auto settings = fontSettingsFolder / kFontSettingsFile;
    std::error_code error;
    // The font is read whatever the mode; a key missing from the settings file keeps the FormFont
    // default.
    if (std::filesystem::is_regular_file(settings, error)) {
        const IniFile ini(settings);
        FormFont font;
        font.name = ini.readString("General", "FontName", font.name);
        font.size = static_cast<int>(ini.readInt("General", "FontSize", font.size));
        font.charSet = static_cast<int>(ini.readInt("General", "FontCharSet", font.charSet));
        form.font = font;
    }
    const bool writing = writeMode();
    const TextPass pass(*current, writing);
    if (!form.caption.empty()) {
        pass.exchange(formName, "CaptionB", form.caption);
    }
    for (auto& component : form.components) {
        if (component.kind == FormComponent::Kind::DataControl) {
            continue;
        }
        // The visibility filter applies only to writing; in read mode every non-data component
        // with a text or hint is looked up.
        if (writing) {
            // A template holds only what a user can come across.
            const bool shown = component.kind == FormComponent::Kind::MenuItem
                                   ? component.visible && component.text != "-"
                                   : component.visible || component.enabled;
            if (!shown) {
                continue;
            }
        }
        if (!component.text.empty()) {
            pass.exchange(formName, component.name + ".Caption", component.text);
        }
        if (!component.hint.empty()) {
            pass.exchange(formName, component.name + ".Hint", component.hint);
        }
    }
    return true;
}

TLanguage& Language() {
    static TLanguage language;
    return language;
}

int SetLangFile(const std::string& path) { return Language().setLangFile(path); }

void SelectLanguage(const std::filesystem::path& programFolder, int language) {
    Language().selectLanguage(programFolder, language);
}

void CloseLanguage() { Language().closeLanguage(); }

bool LoadText(std::string_view name, std::string& variable) { return Language().loadText(name, variable); }

bool LoadTextList(std::string_view section, std::vector<std::string>& items, int lastIndex) {
    return Language().loadTextList(section, items, lastIndex);
}

bool LoadSectionText(std::string_view section, std::string_view key, std::string& variable) {
    return Language().loadSectionText(section, key, variable);
}

std::string Text(std::string_view name) { return Language().text(name); }

std::string TextWith(std::string_view name, std::string_view value) {
    std::string text = Text(name);
    // Only the first "%s" is replaced; a text without one comes back unchanged.
    if (const auto at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, value);
    }
    return text;
}

std::string WithNumbers(std::string_view caption, std::initializer_list<std::string> values) {
    std::string text;
    auto value = values.begin();
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // end is the first character after i that is not a digit, '-' or '.', e.g. at "%0.4d" it
        // lands on the 'd'.
        const auto end = caption.find_first_not_of("-0123456789.", i + 1);
        // "Z %0.4d to %d" with {"0001", "0007"} gives "Z 0001 to 0007". A conversion left over
        // once the values run out, or a '%' not followed by such a 'd', is copied as text.
        if (caption[i] == '%' && end != std::string_view::npos && caption[end] == 'd' && value != values.end()) {
            text += *value++;
            i = end;
        } else {
            text += caption[i];
        }
    }
    return text;
}

bool LocalizeForm(FormDescription& form, std::string_view formName, const std::filesystem::path& fontSettingsFolder) {
    return Language().localizeForm(form, formName, fontSettingsFolder);
}

}  // namespace seal
