#pragma once

// What the windows that search the record tree or read a report share: the
// labelled range fields, the group of search types, the print button with its
// "Designer Report" entry, the column of buttons and the fields shown only
// for the chosen type.

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>
#include <utility>

namespace seal::gui {

QLabel* NamedLabel(const char* name, const char* text, QWidget* buddy);

// A search type captioned by a message text of the language (textName), not
// by the window's own section: the same choices read alike in every window.
QRadioButton* TypeChoice(const char* textName);

// A Z number, 1 to 9999, starting at 1.
QSpinBox* ZField(const char* name);

// A day, starting today, with its calendar.
QDateEdit* DateField(const char* name);

// The types one under the other; onChange runs when another one is chosen.
QGroupBox* TypeGroup(const char* name, const char* title, std::initializer_list<QRadioButton*> types,
                     const std::function<void()>& onChange);

// A button that prints, whose pop-up menu holds "Designer Report" (actDesignerReport).
QToolButton* PrintButton(const char* name, const char* text, const std::function<void()>& onPrint,
                         const std::function<void()>& onDesigner);

// The buttons one under the other, none narrower than its caption.
QVBoxLayout* ButtonColumn(std::initializer_list<QWidget*> buttons);

// Shows or hides the window's children of these names.
void ShowNamed(QWidget& window, std::initializer_list<std::pair<const char*, bool>> shown);

}  // namespace seal::gui
