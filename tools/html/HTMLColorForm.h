// The window "HTML Color Manager": five colour fields with their swatches, the background
// picture with its Browse button, on the shared tool frame.
#pragma once

#include <QColor>

#include "gui/ToolWindow.h"
#include "tools/html/htmlcolor.h"

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qv {

class THTMLColor1 : public ToolWindow {
    Q_OBJECT
  public:
    explicit THTMLColor1(QWidget* parent = nullptr);

    HtmlColorOptions& options() { return static_cast<HtmlColor&>(tool()).options; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Shows the colour of the field in its swatch, or the window's own colour when the
    // field holds no colour.
    void UpdateSwatch(QLineEdit* edit, QFrame* swatch);
    void PanelClick(QLineEdit* edit);
    void Button7Click();

    QLabel* Label1;  // "Background: color"
    QLabel* Label2;  // "Font color:"
    QLabel* Label3;  // "Normal link color:"
    QLabel* Label4;  // "Visited link color:"
    QLabel* Label5;  // "Active link color:"
    QLabel* Label7;  // "Background: picture:"
    QFrame* Panel1;
    QFrame* Panel2;
    QFrame* Panel3;
    QFrame* Panel4;
    QFrame* Panel5;
    QLineEdit* Edit1;  // the picture
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QPushButton* Button7;  // "Browse"
    QPushButton* Button6;
    QPushButton* PreviewButton;  // shows the change of a page as a diff
    QLabel* Label6;
    QProgressBar* ProgressBar1;
    // The colour the dialog starts with: white the first time, then the last one chosen.
    QColor lastColor_ = Qt::white;
};

}  // namespace qv
