// The window "Cleaner & Replacer": the three passes with their options, kept current in
// the tool's options struct so a pass in progress sees every change, on the shared frame.
#pragma once

#include "gui/ToolWindow.h"
#include "tools/text/CleanRepl.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace qv {

class TCleanRepl1 : public ToolWindow {
    Q_OBJECT
  public:
    explicit TCleanRepl1(QWidget* parent = nullptr);

    CleanReplOptions& options() { return static_cast<CleanRepl&>(tool()).options; }

  public slots:
    // Applies the chosen pass: its group and controls enabled, the other two disabled.
    void SetRb();

  private:
    void UpdateMemos();

    QRadioButton* RadioButton4;  // Common pass
    QRadioButton* RadioButton3;  // HTML pass
    QRadioButton* RadioButton5;  // Advanced pass

    QGroupBox* GroupBox2;        // "Common"
    QRadioButton* RadioButton1;  // "Remove"
    QRadioButton* RadioButton2;  // "Leave"
    QLabel* Label1;              // "strings from"
    QPlainTextEdit* Memo1;       // start marker
    QCheckBox* CheckBox2;        // "From the beginning"
    QCheckBox* CheckBox3;        // "From the beginning of HTML"
    QLabel* Label2;              // "to"
    QPlainTextEdit* Memo2;       // end marker
    QCheckBox* CheckBox4;        // "To the end"
    QCheckBox* CheckBox5;        // "To the end of HTML"
    QCheckBox* CheckBox1;        // "Inclusive"
    QLabel* Label4;              // "and replace with"
    QPlainTextEdit* Memo3;       // replacement
    QCheckBox* CheckBox10;       // "Replace All"

    QGroupBox* GroupBox1;  // "HTML"
    QCheckBox* CheckBox6;  // "Remove all images"
    QCheckBox* CheckBox7;  // "Remove all scripts"
    QCheckBox* CheckBox8;  // "Remove all minor tags"
    QCheckBox* CheckBox9;  // "Optimize HTML"

    QGroupBox* GroupBox3;   // "Advanced"
    QCheckBox* CheckBox11;  // "Remove double spaces"
    QCheckBox* CheckBox12;  // "Trim final spaces"
    QCheckBox* CheckBox13;  // "Trim end of file"
    QCheckBox* CheckBox14;  // "Remove empty strings"

    QPushButton* Button1;
    QPushButton* PreviewButton;  // shows the change of a file as a diff
    QLabel* Label3;
    QProgressBar* ProgressBar1;
};

}  // namespace qv
