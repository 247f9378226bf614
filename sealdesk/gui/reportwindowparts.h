#pragma once

// What the windows that search the record tree or read a report share: the
// labelled range fields, the group of search types, the print button with its
// "Designer Report" entry, the column of buttons and the fields shown only
// for the chosen type.

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>
#include <utility>

namespace seal::gui {

QLabel* NamedLabel(const char* name, const char* text, QWidget* buddy);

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
