// How every window makes its controls and ties them to its tool's options: a control is
// named as the language files address it, and a bound control shows its option's value
// and keeps the option current on every change, so a run in progress reads the latest.
#pragma once

#include <QLatin1String>

#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace qv {

// The widget, given the objectName that language files and tests address it by.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A check box for a yes/no option.
void BindCheck(QCheckBox* box, bool& option);
// Two radio buttons for a yes/no option: on is checked while it is true, off while false.
void BindRadioPair(QRadioButton* on, QRadioButton* off, bool& option);
// A spin box for an integer option; a stored value outside the box's range is brought into
// it.
void BindSpin(QSpinBox* spin, int& option);
// A one-line text box for a text option.
void BindLineEdit(QLineEdit* edit, std::string& option);
// A memo for a multi-line text option: its lines joined with CR LF, with no break after the
// last line unless one was typed.
void BindMemo(QPlainTextEdit* memo, std::string& option);
std::string MemoText(const QPlainTextEdit* memo);

// The text box takes only the digits 0 to 9 as typed characters and refuses a paste or drop
// that holds anything else; the editing keys (Backspace, Delete, arrows, Home, End, cut,
// copy, paste, undo) work as in every text box.
void AcceptDigitsOnly(QLineEdit* edit);
// Sets the order in which Tab visits the window's controls to the order they stand in:
// top to bottom, and left to right where they stand side by side. A control wholly above
// another comes before it, and so does one beside it on its left. Hidden controls (pages
// not shown, buttons that show later) take their places too. Called once the window's
// controls stand where they will be shown, and again when controls join the window.
void OrderTabsByPlace(QWidget* window);

// A text field switched on with the normal field colour, or off with the window's colour.
void SetFieldActive(QWidget* field, bool active);

}  // namespace qv
