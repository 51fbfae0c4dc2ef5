// The main window: the file, folder and extension lists, the tool launcher's buttons, the
// menus, and the settings the window reads at creation and writes at close.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
class UndoRunsDialog;
class RunControl;
struct FoundFile;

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
    // "Run wizard": the main window makes way for the wizard until it closes.
    void Wizard1Click();
    // The wizard opens by itself at the first showing while main/Wizard is true: once a
    // run, before the main window appears.
    void setVisible(bool visible) override;
    bool WizardOffered = false;

    // "Undo a run...": the list of the kept runs, titled as the menu names it, with the
    // tools named as their buttons are.
    std::unique_ptr<UndoRunsDialog> MakeUndoRunsDialog();

    // File-list commands.
    void Button1Click();  // check all
    void Button2Click();  // uncheck all
    void Button3Click();  // invert check marks
    void Button4Click();  // check by mask
    void Button5Click();  // remove unchecked
    // Folder-list commands.
    void Button6Click();  // add folder
    void Button7Click();  // remove the selected folders
    void Clearlist1Click();
    // The search over the checked folders for the checked extensions.
    void Button8Click();
    // Extension-list commands.
    // The extension list becomes these entries, every one checked.
    void ReplaceExtensions(const QStringList& entries);
    void Button9Click();   // add extension
    void Button10Click();  // remove the selected extensions
    void Clearlest1Click();
    void Button20Click();

    // Fills the file list with the found paths, each described (size, date) by describe,
    // every row checked; the "no files" message when there is none.
    void ListFiles(std::vector<std::string> paths,
                   const std::function<FoundFile(const std::string&)>& describe, RunControl& run);
    // A click on a column header: sorts by it in the current direction, then turns the
    // direction over.
    void ListView1ColumnClick(int column);
    // The details box of a row of the file list.
    void ShowFileDetails(int row);
    // A folder dropped on the window: equal entries are checked; an existing folder not
    // listed yet is appended, checked.
    void DropFolder(const QString& path);

    // A category button's click: shows its tool buttons with captions, tags and hints.
    void CategoryClick(int button);
    // Starts the tool whose tag is the sender's "Tag" property: its window, shown modally
    // with the checked files of the list. Tools without a window are not started.
    void StartUnit(QObject* sender);

    // The file list's sort state: the last column clicked (0 to 3) and the direction of
    // the next sort.
    int SortColumn = 0;
    bool SortAscending = true;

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
    // Esc stops a search.
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A control's place in the 644 x 486 client area, and how it follows a larger one.
    struct Anchor {
        QWidget* control;
        QRect place;
        double left, top, width, height;  // shares of the extra width and height
    };
    void FollowClientSize();
    // The path and name columns share a change of the file list's width, in proportion to
    // their widths; the size and date columns keep theirs.
    void SpreadColumns(int change);
    // The launcher's buttons fill their panels' width, in the largest type up to 16 pixels
    // that fits their captions.
    void FitLauncherButtons();
    // The size and place of the last session, when there is one.
    void RestorePlace();
    void BuildControls();
    void BuildMenus();
    void ReadSettings();
    bool BuildLanguageMenu();
    void WriteSettings();
    // Buttons whose captions need more room than their place get it: the right-hand column
    // and the extension buttons grow wider (and the window with them); a launcher button
    // that is still too narrow gets a smaller type.
    void FitCaptions();
    void ShowSelectedDetails();
    // Appends a folder entry (with a final "/") unless an equal one is listed.
    void AddFolderEntry(const QString& path);

    std::vector<Anchor> anchors_;
    // How much wider than its own the right-hand column of buttons is, and the extension
    // buttons are, for captions that need it.
    int rightColumnGrowth_ = 0;
    int extensionButtonGrowth_ = 0;
    // The file list's width its columns were last spread to; the columns follow it only
    // once the window has shown, so that widths stored with a window's size come back as
    // they were with it.
    int listWidth_ = 0;
    bool columnsFollow_ = false;
    bool searching_ = false;
    RunControl* search_ = nullptr;  // while a search runs
    bool closeAfterSearch_ = false;

    bool languagesFound_ = false;
    bool columnsBuilt_ = false;
};

// The message shown at start when there is no language file.
void ShowNoLanguageMessage();

}  // namespace qv
