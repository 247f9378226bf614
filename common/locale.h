#pragma once

// Language files and the named user texts.
//
// A language file is an INI file of 8-bit text in its own code page (the
// Greek file is CP1253): section String holds the named texts, a section per
// form holds "CaptionB" and "<component>.Caption" / "<component>.Hint", and a
// list is a section with the keys "0", "1", .... Texts are handed out as the
// bytes of the file; turning them into the display's encoding is the GUI's job.
//
// Every named text starts at its English default (texttables.h). Loading a
// table reads each name from the open file, the current value as default, so
// a missing key keeps what was there. In write mode the same calls write the
// current values instead, which makes a complete template for a translator.
//
// One language state exists per program (Language()). Its texts may be read
// from any thread while another loads a file: readers get a consistent table,
// either the old one or the new one.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/texttables.h"

namespace seal {

// A form as far as its texts go, independent of any widget toolkit. The GUI
// fills it from a window, calls LocalizeForm and applies the result.
struct FormComponent {
    enum class Kind {
        Control,      // any control whose caption or text is a label
        DataControl,  // edit boxes, combo boxes, spin edits: their text is data, never localised
        MenuItem,
    };
    std::string name;
    Kind kind = Kind::Control;
    std::string text;  // caption or text; empty when it has none
    std::string hint;  // empty when it has none
    bool enabled = true;
    bool visible = true;
};

struct FormFont {
    std::string name = "Tahoma";
    int size = 8;
    int charSet = 1;
};

struct FormDescription {
    std::string caption;                    // empty when the form has none
    std::vector<FormComponent> components;  // in creation order
    std::optional<FormFont> font;           // set by LocalizeForm from the font settings
};

// File names of the station's two language files in its program folder.
inline constexpr std::string_view kEnglishLanguageFile = "Sealdesk_en.lng";
inline constexpr std::string_view kGreekLanguageFile = "Sealdesk_gk.lng";
// The settings file whose [General] FontName, FontSize and FontCharSet give the forms' font.
inline constexpr std::string_view kFontSettingsFile = "sealdesk.ini";

class TLanguage {
public:
    // Every known text at its English default; no file open; read mode.
    TLanguage();
    TLanguage(const TLanguage&) = delete;
    TLanguage& operator=(const TLanguage&) = delete;

    // The library's entry: -1 when no file exists at the path, changing
    // nothing. Otherwise makes it the open file and loads the library's table; 0.
    int setLangFile(const std::filesystem::path& file);

    // The station's entry: closes the open file and opens programFolder +
    // "Sealdesk_en.lng" for language 0 or "Sealdesk_gk.lng" for 1, even when
    // it does not exist (reads give the defaults, write mode creates it).
    // Other values leave no file open. Texts are not loaded here.
    void selectLanguage(const std::filesystem::path& programFolder, int language);
    // Makes the file the open one, whether it exists or not.
    void openFile(const std::filesystem::path& file);
    void closeLanguage();
    std::optional<std::filesystem::path> openedFile() const;

    // The station's FlagSetLang: the load calls write instead of reading.
    void setWriteMode(bool on);
    bool writeMode() const;

    // Section String, key name: reads into variable with its value as default,
    // or in write mode writes variable. False when no file is open.
    bool loadText(std::string_view name, std::string& variable) const;
    // Keys "0" .. lastIndex of the section, one item each (items grows as needed).
    bool loadTextList(std::string_view section, std::vector<std::string>& items, int lastIndex) const;
    // Any section and key.
    bool loadSectionText(std::string_view section, std::string_view key, std::string& variable) const;

    // Loads every name of a table into the named texts (loadText per name).
    // False when no file is open; the texts are then unchanged.
    bool loadTexts(std::span<const TextDefault> table);
    bool loadTexts(std::span<const std::string_view> names);
    // The station's whole set: its names and its section texts.
    bool loadStationTexts();

    // The current value of a named text; empty for an unknown name.
    std::string text(std::string_view name) const;
    // The current value of a section text the station loads; empty when unknown.
    std::string sectionText(std::string_view section, std::string_view key) const;
    // Sets one named text (the library's SetResStr does this for two prompts).
    void setText(std::string_view name, std::string value);
    // Every text back to its English default.
    void resetTexts();

    // Localises a form: only when a file is open. Sets the font from
    // fontSettingsFolder + "sealdesk.ini" when that file exists; reads (or in
    // write mode writes) the caption as "CaptionB" and each component's text
    // and hint as "<name>.Caption" and "<name>.Hint" of the form's section.
    // Data controls are skipped. In write mode a control is written only when
    // it is enabled or visible, a menu item only when visible and not a
    // separator ("-"). False when no file is open.
    bool localizeForm(FormDescription& form, std::string_view formName,
                      const std::filesystem::path& fontSettingsFolder) const;

private:
    struct Texts;

    std::optional<std::filesystem::path> file() const;
    std::shared_ptr<const Texts> snapshot() const;
    void publish(std::shared_ptr<const Texts> texts);
    bool loadOrWrite(std::string_view section, std::string_view key, std::string& variable) const;
    // Builds the next generation of the texts with fill(next, pass) over one
    // pass of the open file and swaps it in; false when no file is open.
    template <class Fill>
    bool loadGeneration(Fill fill);

    mutable std::mutex mutex_;  // guards the members below
    std::optional<std::filesystem::path> file_;
    bool writeMode_ = false;
    std::shared_ptr<const Texts> texts_;
    std::mutex loadMutex_;  // one load at a time, so two loads never mix their results
};

// The program's language state.
TLanguage& Language();

// Shorthands over Language().
int SetLangFile(const std::string& path);
void SelectLanguage(const std::filesystem::path& programFolder, int language);
void CloseLanguage();
bool LoadText(std::string_view name, std::string& variable);
bool LoadTextList(std::string_view section, std::vector<std::string>& items, int lastIndex);
bool LoadSectionText(std::string_view section, std::string_view key, std::string& variable);
std::string Text(std::string_view name);
// The named text with its first "%s" replaced by the value.
std::string TextWith(std::string_view name, std::string_view value);
// A caption with each "%d"-like conversion replaced by the next value, in
// order. Captions come from files: they are never used as a format.
std::string WithNumbers(std::string_view caption, std::initializer_list<std::string> values);
bool LocalizeForm(FormDescription& form, std::string_view formName, const std::filesystem::path& fontSettingsFolder);

}  // namespace seal
