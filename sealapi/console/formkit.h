#pragma once

// What every window of the library shares: its texts from the language file,
// the tool-window frame, the "Information" box and the number rule.

#include <QString>

#include <functional>
#include <initializer_list>
#include <vector>

class QCheckBox;
class QDialog;
class QFormLayout;
class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace seal::console {

// The caption (key CaptionB) and the caption of every named button, check
// box, label, group box and tab page (key name + ".Caption") from the form's
// section of the library's language file; data fields keep their text.
void Localize(QWidget* form, const char* formName);

// A modal tool window, centred over its parent, with the caption given.
void PrepareToolDialog(QDialog* dialog, const QString& caption);

// The outcome of an action in a box captioned by the library's "Information" text.
void ShowInfo(QWidget* parent, const QString& text);
// The same with a named text of the library.
void ShowInfoText(QWidget* parent, const char* name);

// Named parts of a dialog: an edit with its label (named "lbl" + the edit's
// name without its "edt"), a button, a check box.
QLineEdit* AddField(QDialog* dialog, QFormLayout* form, const char* name, const char* label, const QString& value);
QPushButton* AddButton(QDialog* dialog, QLayout* layout, const char* name, const char* caption);
QCheckBox* AddCheck(QDialog* dialog, QLayout* layout, const char* name, const char* caption, bool checked);
// A row of action buttons, returned in order, and last the one that closes the dialog.
struct ButtonSpec {
    const char* name;
    const char* caption;
};
std::vector<QPushButton*> AddButtonRow(QDialog* dialog, QVBoxLayout* layout, std::initializer_list<ButtonSpec> actions,
                                       ButtonSpec close = {"btnClose", "Close"});
// OK (btnOk) runs the action, which closes the dialog when it wants to; Cancel (btnCancel) closes it.
void AddOkCancel(QDialog* dialog, QVBoxLayout* layout, const std::function<void()>& onOk);

// A whole decimal number (blanks around allowed); 1 for anything else.
int NumberOrOne(const QString& text);

}  // namespace seal::console
