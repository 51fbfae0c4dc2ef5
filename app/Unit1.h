// The main window: the file, folder and extension lists, the tool launcher's buttons, the
// menus, and the settings the window reads at creation and writes at close.
#pragma once

#include <QMainWindow>

class QAction;
class QActionGroup;
class QCheckBox;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QTreeView;

namespace qv {

class FileListModel;

class TForm1 : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 644;
    static constexpr int kClientHeight = 486;

    // Reads the settings, finds the languages and applies the chosen one, then adds the
    // folder named on the command line (empty when there was none).
    explicit TForm1(const QString& commandLineFolder = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // False when the folder "lang" holds no language file; the window must not be shown.
    bool LanguagesFound() const { return languagesFound_; }

    // Applies the language of a Language-menu entry to this window: column headers and
    // widths, shared texts, captions, tool descriptions and the Help menu.
    void ApplyLangEx(QAction* entry);
    // Rebuilds the Help menu from the documentation sets.
    void GetDocs();

    // A folder from the command line or from a second start: appended checked when it is
    // an existing folder not yet in the folder list (compared exactly, with a final "/").
    void ReceiveFolder(const QString& path);
    // Brings this window (or the dialog that it is showing) to the front.
    void BringToFront();

    void Button20Click();

    // The controls, named as the language files address them. The wizard borrows the lists.
    QTreeView* ListView1 = nullptr;
    FileListModel* FileList = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    QListWidget* CheckListBox2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QScrollArea* Panel1 = nullptr;
    QScrollArea* Panel2 = nullptr;
    // Buttons[n] is Button<n>, n from 1 to 21.
    QPushButton* Buttons[22] = {};
    QMenu* Language1 = nullptr;
    QMenu* Help1 = nullptr;
    QActionGroup* LanguageGroup = nullptr;

    // Sets a scrolling panel's scroll range to its visible buttons (after showing or
    // hiding some).
    static void UpdateScrollRange(QScrollArea* panel);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void BuildMenus();
    void ReadSettings();
    bool BuildLanguageMenu();
    void WriteSettings();
    void FitCaptions();

    bool languagesFound_ = false;
    bool columnsBuilt_ = false;
};

// The message shown at start when there is no language file.
void ShowNoLanguageMessage();

}  // namespace qv
