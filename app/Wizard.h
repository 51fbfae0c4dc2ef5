// The start-up wizard: five pages that lead a new user from the folders and file types to a
// search and a tool. It has no lists of its own: while it is open it borrows the main
// window's folder, extension and file lists with their buttons, and gives them back at
// every close.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qv {

class TForm1;

// Which page the next press of Next leads to (and what it checks first). It lives as long
// as the program and is set whenever the wizard is shown.
extern int WizardStep;

class TForm4 : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kClientWidth = 681;
    static constexpr int kClientHeight = 303;

    explicit TForm4(TForm1* mainWindow);
    ~TForm4() override;

    // "Next >": checks the choices on the way and shows the page WizardStep leads to.
    void Button3Click();
    // "< Back": one page back, through the checks of the way there.
    void Button2Click();
    // A click on a page's tab: the page, if the checks of the way there pass.
    void TabClick(int index);
    // A mouse click on the tool tree.
    void TreeView1Click(QTreeWidgetItem* item);
    // "Run unit": the chosen tool's window over the wizard.
    void Button4Click();
    // A choice of file types: the main window's extension list becomes that choice.
    void ComboBox1Change(int index);

    QTabWidget* PageControl1;
    QWidget* TabSheet[6] = {};  // TabSheet[1] to TabSheet[5]
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QCheckBox* CheckBox1;
    QComboBox* ComboBox1;
    QWidget* Panel1;
    QTreeWidget* TreeView1;
    QGroupBox* GroupBox1;
    QPushButton *Button1, *Button2, *Button3, *Button4;

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A control of the main window shown on a page for as long as the wizard is open.
    struct Borrowed {
        QPointer<QWidget> control;
        QWidget* home;
        QRect place;
    };
    void Borrow(QWidget* control, QWidget* page, int top);
    void GiveBack();
    void ShowPage(int tag);
    int CurrentTag() const;

    TForm1* main_;
    std::vector<Borrowed> borrowed_;
};

}  // namespace qv
