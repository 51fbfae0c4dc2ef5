// The window "HTML To Text": the two options of the converter on the shared tool frame.
#pragma once

#include "gui/ToolWindow.h"
#include "tools/html/html2text.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qv {

class THTML2Text1 : public ToolWindow {
    Q_OBJECT
  public:
    explicit THTML2Text1(QWidget* parent = nullptr);

    Html2TextOptions& options() { return static_cast<Html2TextTool&>(tool()).options; }

  private:
    QCheckBox* CheckBox1;  // "Type link addresses after links"
    QCheckBox* CheckBox2;  // "Create new files"
    QPushButton* Button1;
    QLabel* Label1;
    QProgressBar* ProgressBar1;
};

}  // namespace qv
