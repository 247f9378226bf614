#pragma once

// A window's texts through the language layer: its caption, the text and hint
// of each named child (labels, buttons, group boxes, check boxes, menus and
// their actions, tab sheets) and its font, read under the window's form key.
// Edit boxes, lists and tables hold data and keep their text. Each pass starts
// from the window's built-in English texts, so switching back to a language
// whose file lacks a key shows the English text again.

#include <QWidget>

#include <string>
#include <string_view>

namespace seal::gui {

// home: the station home, whose sealdesk.ini gives the font.
void LocalizeWindow(QWidget& window, std::string_view formName, const std::string& home);

}  // namespace seal::gui
