// The window "Text to HTML": font options (typed or chosen in the font dialog), links and
// new files, on the shared tool frame.
#pragma once

#include "gui/ToolWindow.h"
#include "tools/text/text2html.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qv {

class TText2HTML1 : public ToolWindow {
    Q_OBJECT
  public:
    explicit TText2HTML1(QWidget* parent = nullptr);

    Text2HtmlOptions& options() { return static_cast<Text2HtmlTool&>(tool()).options; }

  public slots:
    // "Choose": the font dialog fills the name, the size in points, Bold and Italic.
    void Button2Click();

  private:
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QPushButton* Button2;
    QLabel* Label3;
    QLineEdit* Edit1;  // font name
    QLabel* Label4;
    QLineEdit* Edit2;      // font size in points: digits only
    QCheckBox* CheckBox1;  // "Bold"
    QCheckBox* CheckBox2;  // "Italic"
    QCheckBox* CheckBox3;  // "Convert URLs to links"
    QCheckBox* CheckBox4;  // "Create new files"
    QPushButton* Button1;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
};

}  // namespace qv
