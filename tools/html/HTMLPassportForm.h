// The window "HTML Passport": the title and the three meta fields with their codes, the
// no-cache check box and the two delimiter pairs, on the shared tool frame.
#pragma once

#include "gui/ToolWindow.h"
#include "tools/html/htmlpassport.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace qv {

class THTMLPassport1 : public ToolWindow {
    Q_OBJECT
  public:
    explicit THTMLPassport1(QWidget* parent = nullptr);

    HtmlPassportOptions& options() { return static_cast<HtmlPassport&>(tool()).options; }

  private:
    class Tool;
    // Shows the fields as the run's preparation left them (empty ones hold their codes).
    void ShowFields();

    QLabel* Label1;  // "Title"
    QLineEdit* Edit1;
    QGroupBox* GroupBox1;  // "Advanced"
    QLabel* Label2;
    QLineEdit* Edit12;  // keywords
    QLabel* Label3;
    QLineEdit* Edit13;  // description
    QLabel* Label4;
    QLineEdit* Edit14;  // author
    QCheckBox* CheckBox7;
    QLabel* Label5;  // the code labels
    QLabel* Label6;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;  // "%%7 - between"
    QPlainTextEdit* edit2;
    QLabel* Label13;  // "and"
    QPlainTextEdit* edit3;
    QLabel* Label14;  // "%%8 - between"
    QPlainTextEdit* edit4;
    QLabel* Label15;  // "and"
    QPlainTextEdit* edit5;
    QPushButton* Button1;
    QPushButton* PreviewButton;  // shows the change of a page as a diff
    QLabel* Label7;
    QProgressBar* ProgressBar1;
};

}  // namespace qv
