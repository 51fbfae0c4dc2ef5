// The main window: its controls at fixed places, its menus, the language and Help menus,
// and its settings (section "main" and the extension list in section "Exts").
#include "app/Unit1.h"

#include "app/AboutUnit.h"
#include "app/FileListModel.h"
#include "app/Units.h"
#include "app/Wizard.h"
#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "core/Percent.h"
#include "core/Search.h"
#include "core/Version.h"
#include "gui/FormHelpers.h"
#include "gui/MessageBoxes.h"
#include "gui/ToolWindow.h"
#include "gui/UndoRunsDialog.h"
#include "gui/WindowPlace.h"
#include "gui/WindowRunControl.h"
#include "i18n/DocsMenu.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <string>

namespace qv {
namespace {

// Names the section in two kinds of file: the settings file, for the window's own values, and the
// language file, where ApplyLangEx reads the column headings and captions. Changing it would lose
// both the stored settings and the translated captions.
constexpr const char* kMain = "main";
constexpr const char* kExts = "Exts";
// The window's font size in pixels. FitCaptions puts this font back on the placed buttons before
// it measures them.
constexpr int kBaseFontPixels = 12;
// The floor for the shrinking loop in FitLauncherButtons. A caption still too wide at this size
// stays at it.
constexpr int kSmallestFontPixels = 8;
const QColor kPanelColor(206, 221, 247);

// The columns' widths without settings: the path gets the room to show paths.
constexpr int kDefaultWidths[] = {220, 100, 70, 100};

// "Width1", "Caption4", ...: keys of a column counted from 1.
std::string Key(const char* prefix, int column) {
    // The callers count columns from 0 and the files count them from 1, so column 0 gives
    // "Width1". The same numbering serves the widths in the settings and the headings in the
    // language file.
    return prefix + std::to_string(column + 1);
}

// Category and tool buttons are larger than the rest, in Arial where it is installed.
QFont LauncherFont() {
    // This is the size each fitting starts from. FitLauncherButtons asks for this font afresh
    // every time, so a caption shrunk in a narrow panel grows back when the panel widens.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    return font;
}

QListWidgetItem* AppendChecked(QListWidget* list, const QString& text, bool checked) {
    // Giving the list to the constructor appends the item at the end and makes the list its owner,
    // so the returned pointer is valid only while the item stays in the list.
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// The entries of a check list with their check marks.
std::vector<CheckedEntry> CheckedEntries(const QListWidget* list) {
    // The result keeps the order of the rows, entry i being row i. Button8Click depends on this
    // when it writes the folders back into the list after a search.
    std::vector<CheckedEntry> out;
    out.reserve(static_cast<std::size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        out.push_back({FromQString(item->text()), item->checkState() == Qt::Checked});
    }
    return out;
}

void RemoveSelected(QListWidget* list) {
    // The loop runs over a copy of the selection, so removing items does not disturb it. Each row
    // is looked up again because the earlier removals shift the rows below them. takeItem gives up
    // the list's ownership, hence the delete.
    for (QListWidgetItem* item : list->selectedItems())
        delete list->takeItem(list->row(item));
}

// The folder-list entry of a folder.
QString FolderEntryOf(const QString& path) {
    // The ways of adding a folder (command line, dialog, drop) pass their path through here before
    // comparing it with the listed texts, so that both sides of the comparison have the same form.
    return ToQString(FolderEntry(FromQString(path)));
}

// Builds an empty scrolling panel whose content widget keeps whatever size it is given.
// UpdateScrollRange must therefore be called after buttons are added, shown, hidden or moved, and
// after the panel changes size, or the scroll range would not match.
QScrollArea* MakePanel(QWidget* parent, const char* name, const QRect& place) {
    auto* panel = new QScrollArea(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(place);
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel->setWidgetResizable(false);
    panel->setFocusPolicy(Qt::NoFocus);  // Tab goes to its buttons, not to the panel
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, kPanelColor);
    palette.setColor(QPalette::Base, kPanelColor);
    panel->setPalette(palette);
    // Made without a parent because setWidget below hands it to the panel, which then owns it.
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    panel->setWidget(content);
    panel->viewport()->setAutoFillBackground(true);
    return panel;
}

}  // namespace

TForm1::TForm1(const QString& commandLineFolder, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvane ") + QLatin1String(kVersion));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quorvane.png")));
    // A window that fits the screen: it opens at the size of its layout and grows with the
    // lists, the buttons on the right staying at its right edge.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Set on the window before the controls are made, so that they inherit it. The launcher
    // buttons are the exception: they get a font of their own.
    QFont base = font();
    base.setPixelSize(kBaseFontPixels);
    setFont(base);

    // The controls come before the menus because the menu commands are connected to entries of
    // Buttons, which must exist by then. The lists get their names afterwards, once the menus they
    // are named after can be found.
    BuildControls();
    BuildMenus();
    // The lists have no labels: each is called by the title of its menu, which the language
    // gives; Tab goes through the controls as they stand.
    NameAfter(ListView1, {findChild<QMenu*>(QStringLiteral("Filelist1"))});
    NameAfter(CheckListBox1, {findChild<QMenu*>(QStringLiteral("Directories1"))});
    NameAfter(CheckListBox2, {findChild<QMenu*>(QStringLiteral("Extensions1"))});
    OrderTabsByPlace(this);
    adjustSize();  // the layout's own size: the client area is 644 x 486

    ReadSettings();
    languagesFound_ = BuildLanguageMenu();
    if (!languagesFound_)
        return;

    // The stored language when its file is there, else the first one found.
    const auto actions = LanguageGroup->actions();
    const IniFile settings(SettingsPath());
    const std::string stored = settings.ReadString(kMain, "lang", "English");
    // The list is not empty here, since BuildLanguageMenu returned true. The first entry stands
    // unless a later comparison finds the stored name, as when the stored language's file has been
    // removed.
    QAction* chosen = actions.front();
    for (QAction* entry : actions) {
        if (entry->data().toByteArray().toStdString() == stored) {
            chosen = entry;
            break;
        }
    }
    ApplyLangEx(chosen);
    QApplication::processEvents();

    if (!commandLineFolder.isEmpty())
        ReceiveFolder(commandLineFolder);
    // Centring is the fallback. RestorePlace then overrides it, but only if the settings hold a
    // width and a height above zero.
    CenterOnScreen(this);
    RestorePlace();
}

TForm1::~TForm1() = default;

// Creates the controls at their places for the smallest client area, records those places as
// anchors, and connects the signals. The order matters: an anchor copies the control's geometry at
// the moment it is recorded, so the geometry has to be set before. The captions given here last
// until ApplyLangEx replaces them from the language file.
void TForm1::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setMinimumSize(kClientWidth, kClientHeight);
    client->resize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    FileList = new FileListModel(this);
    ListView1 = new QTreeView(client);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(8, 8, 497, 121);
    ListView1->setModel(FileList);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setSectionsClickable(true);
    // The header shows the column last sorted by and its direction.
    ListView1->header()->setSortIndicatorShown(true);
    // Section -1 marks no column, so the header shows no arrow until ListView1ColumnClick sorts
    // for the first time.
    ListView1->header()->setSortIndicator(-1, Qt::AscendingOrder);

    struct ButtonPlace {
        int number;
        const char* caption;
        QRect place;
    };
    static const ButtonPlace kButtons[] = {
        {1, "Check all", {512, 8, 129, 25}},
        {2, "Uncheck all", {512, 32, 129, 25}},
        {3, "Invert check boxes", {512, 56, 129, 25}},
        {4, "Check by mask", {512, 80, 129, 25}},
        {5, "Remove unchecked", {512, 104, 129, 25}},
        {6, "Add folder", {512, 136, 129, 25}},
        {7, "Remove folder", {512, 160, 129, 25}},
        {9, "Add extension", {176, 216, 129, 25}},
        {10, "Remove extension", {176, 240, 129, 25}},
        {8, "Search for files", {312, 216, 193, 49}},
        {20, "About", {512, 216, 129, 25}},
        {21, "Exit", {512, 240, 129, 25}},
    };
    // Registers the button under its number in Buttons, which is how the menus, the anchors and
    // the fitting code reach it. The object name is built from the same number, so 9 gives
    // "Button9".
    auto makeButton = [this](QWidget* parent, int number, const QString& caption,
                             const QRect& place) {
        auto* button = new QPushButton(caption, parent);
        button->setObjectName(QStringLiteral("Button%1").arg(number));
        button->setGeometry(place);
        button->setAutoDefault(false);
        Buttons[number] = button;
        return button;
    };
    for (const auto& b : kButtons)
        makeButton(client, b.number, QString::fromUtf8(b.caption), b.place);

    CheckListBox1 = new QListWidget(client);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setGeometry(8, 136, 497, 73);
    CheckListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    CheckBox1 = new QCheckBox(QStringLiteral("Include subfolders"), client);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(512, 192, 129, 17);  // as wide as the buttons above it

    CheckListBox2 = new QListWidget(client);
    CheckListBox2->setObjectName(QStringLiteral("CheckListBox2"));
    CheckListBox2->setGeometry(8, 216, 161, 49);
    CheckListBox2->setSelectionMode(QAbstractItemView::ExtendedSelection);

    Panel1 = MakePanel(client, "Panel1", {8, 272, 265, 209});
    Panel2 = MakePanel(client, "Panel2", {280, 272, 361, 209});
    static const char* const kCategories[] = {"text", "html", "mp3", "file names"};
    // Numbers 11 to 14 are the categories. The buttons stand 40 pixels apart and are 30 high, so
    // their tops are at 8, 48, 88 and 128 with a gap of 10 between them.
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = makeButton(Panel1->widget(), 11 + i, QString::fromLatin1(kCategories[i]),
                                    {10, 8 + 40 * i, 247, 30});
        b->setFont(LauncherFont());
    }
    // Numbers 15 to 19 are five blank slots for tools. They stay hidden and without a tag until
    // CategoryClick fills as many as the chosen category has tools.
    for (int i = 0; i < 5; ++i) {
        QPushButton* b = makeButton(Panel2->widget(), 15 + i, {}, {10, 8 + 40 * i, 343, 30});
        b->setFont(LauncherFont());
        b->hide();
    }
    UpdateScrollRange(Panel1);
    UpdateScrollRange(Panel2);

    // How each control follows a larger window: of the extra height, the file list takes
    // half, the folder list a fifth and the category panels the rest; the buttons on the
    // right keep to the right edge. Each row: the share of the extra width and height by
    // which the control moves right, moves down, grows wider and grows taller.
    constexpr double kFiles = 0.5, kFolders = 0.2, kPanels = 0.3;
    // Stores the control's present geometry as its base place. FollowClientSize computes from this
    // base each time and not from where the control stands, so rounding does not add up over many
    // resizes.
    const auto anchor = [this](QWidget* w, double left, double top, double width, double height) {
        anchors_.push_back({w, w->geometry(), left, top, width, height});
    };
    anchor(ListView1, 0, 0, 1, kFiles);
    for (int n = 1; n <= 5; ++n)
        anchor(Buttons[n], 1, 0, 0, 0);
    // Worked example: with 100 extra pixels of height the file list grows by 50, this list moves
    // down 50 and grows by 20, and the panels move down 70 and grow by 30. The shares add up to 1,
    // so the bottom margin stays the same.
    anchor(CheckListBox1, 0, kFiles, 1, kFolders);
    for (QWidget* w : {static_cast<QWidget*>(Buttons[6]), static_cast<QWidget*>(Buttons[7]),
                       static_cast<QWidget*>(CheckBox1)})
        anchor(w, 1, kFiles, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(CheckListBox2), static_cast<QWidget*>(Buttons[9]),
                       static_cast<QWidget*>(Buttons[10])})
        anchor(w, 0, kFiles + kFolders, 0, 0);
    anchor(Buttons[8], 0, kFiles + kFolders, 1, 0);
    for (int n : {20, 21})
        anchor(Buttons[n], 1, kFiles + kFolders, 0, 0);
    anchor(Panel1, 0, kFiles + kFolders, 0.4, kPanels);
    // The two panels share extra width without changing the gap between them. With 100 extra
    // pixels, Panel1 grows by 40 to end at 313, and Panel2 moves by 40 to start at 320 and grows
    // by 60, so the gap stays at 7.
    anchor(Panel2, 0.4, kFiles + kFolders, 0.6, kPanels);
    client->installEventFilter(this);  // its resizing moves the controls

    connect(Buttons[1], &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Buttons[2], &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Buttons[3], &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Buttons[4], &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Buttons[5], &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Buttons[6], &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Buttons[7], &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Buttons[8], &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(Buttons[9], &QPushButton::clicked, this, &TForm1::Button9Click);
    connect(Buttons[10], &QPushButton::clicked, this, &TForm1::Button10Click);
    connect(Buttons[20], &QPushButton::clicked, this, &TForm1::Button20Click);
    connect(Buttons[21], &QPushButton::clicked, this, &TForm1::close);
    for (int n = 11; n <= 14; ++n)
        connect(Buttons[n], &QPushButton::clicked, this, [this, n] { CategoryClick(n); });
    // The tool buttons change their meaning with the category, so the handler passes the button
    // itself and StartUnit reads its tag at the moment of the click.
    for (int n = 15; n <= 19; ++n) {
        QPushButton* b = Buttons[n];
        connect(b, &QPushButton::clicked, this, [this, b] { StartUnit(b); });
    }

    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &TForm1::ListView1ColumnClick);
    // Mouse presses in a scrolling view arrive at its viewport, while key presses arrive at the
    // view itself. That is why the file list is watched through its viewport and the two check
    // lists directly.
    ListView1->viewport()->installEventFilter(this);
    CheckListBox1->installEventFilter(this);
    CheckListBox2->installEventFilter(this);
    setAcceptDrops(true);
}

// Sizes the panel's content to reach the bottom of its lowest button, or to fill the view if that
// is taller. With three buttons showing, the lowest starts at 88 and is 30 high: bottom() gives
// 117, and adding 1 gives a height of 118. The width is held at the view's width, so there is
// nothing to scroll sideways.
void TForm1::UpdateScrollRange(QScrollArea* panel) {
    QWidget* content = panel->widget();
    int bottom = 0;
    // isHidden tells whether a child was hidden by a call, whatever the state of the window.
    // isVisible would be false for the children while the window itself is not yet shown, and the
    // panel would count as empty during construction.
    for (auto* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            bottom = std::max(bottom, child->geometry().bottom() + 1);
    }
    const int frame = panel->frameWidth();
    const QSize view(panel->width() - 2 * frame, panel->height() - 2 * frame);
    content->setFixedSize(view.width(), std::max(view.height(), bottom));
}

void TForm1::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto addAction = [](QWidget* owner, const char* name, const char* caption) {
        auto* action = new QAction(QString::fromUtf8(caption), owner);
        action->setObjectName(QLatin1String(name));
        owner->addAction(action);
        return action;
    };
    auto addMenu = [bar](const char* name, const char* caption) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    // A menu command runs its button's handler, so titles of dialogs come from the button.
    auto runs = [this](QAction* action, int button) {
        connect(action, &QAction::triggered, Buttons[button], &QPushButton::click);
    };

    connect(addAction(bar, "Wizard1", "Run wizard"), &QAction::triggered, this,
            &TForm1::Wizard1Click);

    QMenu* files = addMenu("Filelist1", "Files");
    runs(addAction(files, "Checkall1", "Check all"), 1);
    runs(addAction(files, "Uncheckall1", "Uncheck all"), 2);
    runs(addAction(files, "Invertcheckboxes1", "Invert checkboxes"), 3);
    runs(addAction(files, "Checkbymask1", "Check by mask"), 4);
    runs(addAction(files, "Removeunchecked1", "Remove unchecked"), 5);
    QAction* undoRuns = addAction(files, "Undoarun1", "Undo a run...");
    // The dialog is held by a temporary that lives to the end of the statement, so it is destroyed
    // as soon as exec returns.
    connect(undoRuns, &QAction::triggered, this, [this] { MakeUndoRunsDialog()->exec(); });
    files->addSeparator()->setObjectName(QStringLiteral("N2"));
    QAction* search = addAction(files, "Search1", "Search");
    search->setShortcut(QKeySequence(Qt::Key_F3));
    // Since F3 presses the search button, it also does what the button does during a search: it
    // asks the search to stop.
    runs(search, 8);

    QMenu* dirs = addMenu("Directories1", "Directories");
    runs(addAction(dirs, "Adddirectory1", "Add directory"), 6);
    runs(addAction(dirs, "Removedirectory1", "Remove directory"), 7);
    connect(addAction(dirs, "Clearlist1", "Clear list"), &QAction::triggered, this,
            &TForm1::Clearlist1Click);

    QMenu* exts = addMenu("Extensions1", "Extensions");
    runs(addAction(exts, "Addextension1", "Add extension"), 9);
    runs(addAction(exts, "Removeextension1", "Remove extension"), 10);
    connect(addAction(exts, "Clearlest1", "Clear list"), &QAction::triggered, this,
            &TForm1::Clearlest1Click);

    Language1 = addMenu("Language1", "Language");
    // The group must exist before BuildLanguageMenu adds entries to it. Being exclusive, it
    // unchecks the previous language when another entry is checked.
    LanguageGroup = new QActionGroup(this);
    LanguageGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    Help1 = addMenu("Help1", "Help");
}

void TForm1::ReadSettings() {
    const IniFile settings(SettingsPath());
    CheckBox1->setChecked(settings.ReadBool(kMain, "SubDir", true));
    // The extension list is the key names of section Exts, in the order of the file.
    for (const auto& ext : settings.ReadSection(kExts))
        AppendChecked(CheckListBox2, ToQString(ext), settings.ReadBool(kExts, ext, true));
}

bool TForm1::BuildLanguageMenu() {
    for (const auto& name : DiscoverLanguages()) {
        QString caption = ToQString(name);
        // In a menu text a single ampersand marks the shortcut letter, so a name such as "A&B" is
        // written "A&&B" to show as it is. The unchanged name goes into the entry's data, which is
        // what is compared with the settings and used to find the file.
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* entry = Language1->addAction(caption);
        entry->setCheckable(true);
        entry->setData(QByteArray::fromStdString(name));
        LanguageGroup->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, entry] { ApplyLangEx(entry); });
    }
    return !LanguageGroup->actions().isEmpty();
}

// Switches the whole window to the language of a menu entry, at start and on each choice from the
// menu. The steps build on one another: the texts and captions are loaded first, then FitCaptions
// measures the new captions, and GetDocs comes last because it uses both a loaded text and the
// caption of the About button.
void TForm1::ApplyLangEx(QAction* entry) {
    // Checking an entry from code does not emit triggered, so this does not call the method again.
    entry->setChecked(true);
    CurrentLanguage = entry->data().toByteArray().toStdString();
    const IniFile languageFile = ReadLanguageFile(LanguageFile(CurrentLanguage));
    IniFile settings(SettingsPath());

    // The widths go to the settings first, so columns the user widened keep their width.
    QHeaderView* header = ListView1->header();
    // On the first call the header still has sizes that did not come from the settings. Writing
    // them now would overwrite the widths stored by the last session before they are read below.
    if (columnsBuilt_) {
        settings.BeginUpdate();
        for (int n = 0; n < FileListModel::kColumns; ++n)
            settings.WriteInteger(kMain, Key("Width", n), header->sectionSize(n));
        settings.Flush();
    }
    std::array<QString, FileListModel::kColumns> headers;
    for (int n = 0; n < FileListModel::kColumns; ++n)
        headers[n] = ToQString(languageFile.ReadString(kMain, Key("Caption", n), "Unknown"));
    FileList->SetHeaders(headers);
    for (int n = 0; n < FileListModel::kColumns; ++n) {
        // A negative stored width is raised to 0, and a missing one is replaced by the column's
        // default.
        header->resizeSection(
            n, std::max(0, settings.ReadInteger(kMain, Key("Width", n), kDefaultWidths[n])));
    }
    columnsBuilt_ = true;

    CurrentTexts = LanguageTexts::Load(languageFile);
    ApplyCaptions(this, languageFile, kMain, true);
    // Tags start at 1. Tag 0 is left out because StartUnit takes it to mean that a button has no
    // tool.
    for (int tag = 1; tag <= kLastUnitTag; ++tag) {
        Units[tag].Description =
            languageFile.ReadString("Description", std::to_string(tag), kNoDescription);
        Units[tag].Caption = languageFile.ReadString("Units", std::to_string(tag), "");
    }
    FitCaptions();
    GetDocs();
}

void TForm1::GetDocs() {
    // The qualifier is needed: inside the class the bare name would find this member, which takes
    // no arguments, and not the function of the namespace.
    qv::GetDocs(Help1, ToQString(CurrentTexts.documentation), Buttons[20]->text(),
                [this] { Button20Click(); });
}

// Works out how much wider the right-hand column and the two extension buttons must be for the
// captions of the current language, then lays the window out again. For example, a caption on the
// right that needs 150 pixels in a place 129 wide gives a growth of 21, and the smallest client
// width rises by 21 too.
void TForm1::FitCaptions() {
    // The room each caption needs beyond its place, by the growing groups.
    const auto needed = [](const QAbstractButton* button, int width) {
        return std::max(0, button->sizeHint().width() - width);
    };
    int right = 0, extensions = 0;
    for (const Anchor& a : anchors_) {
        auto* button = qobject_cast<QAbstractButton*>(a.control);
        if (!button)
            continue;
        // The font is reset before measuring, since the size hint depends on it.
        button->setFont(font());
        if (a.left == 1 && a.width == 0)
            right = std::max(right, needed(button, a.place.width()));
    }
    // 129 is the width these two buttons have in kButtons and 193 below is that of the search
    // button. The three numbers must change together. If the search caption needs 150 pixels, the
    // extension buttons may grow by 43 at most.
    for (int n : {9, 10})
        extensions = std::max(extensions, needed(Buttons[n], 129));
    // The search button beside the extension buttons keeps room for its own caption.
    extensions = std::min(extensions, std::max(0, 193 - Buttons[8]->sizeHint().width()));
    // Both growths are stored before the minimum size changes, because that change can resize the
    // client area and so run FollowClientSize, which reads them. The explicit call below covers
    // the case where the size stays the same and no resize arrives.
    rightColumnGrowth_ = right;
    extensionButtonGrowth_ = extensions;
    centralWidget()->setMinimumSize(kClientWidth + right, kClientHeight);
    FollowClientSize();  // which also fits the launcher's buttons
}

// Sets the width of the nine launcher buttons from their panel and shrinks each font until the
// caption fits. Panel1 at its base width of 265 gives 247 and Panel2 at 361 gives 343, the widths
// the buttons were made with.
void TForm1::FitLauncherButtons() {
    for (int n = 11; n <= 19; ++n) {
        QPushButton* button = Buttons[n];
        QScrollArea* panel = n <= 14 ? Panel1 : Panel2;
        // 10 pixels to the left of the button and 8 to the right, frame included.
        button->resize(std::max(0, panel->width() - 18), button->height());
        QFont font = LauncherFont();
        button->setFont(font);
        // Goes down one pixel at a time from the full size. A caption that first fits at 13 takes
        // three rounds: 15, 14, 13.
        for (int pixels = font.pixelSize();
             button->sizeHint().width() > button->width() && pixels > kSmallestFontPixels;) {
            font.setPixelSize(--pixels);
            button->setFont(font);
        }
    }
}

// Shares a change of the list's width between the path and name columns in proportion to their
// present widths; the other columns keep theirs. With the path at 220, the name at 100 and a
// change of 64, the path gets 64 * 220 / 320 = 44 and the name the remaining 20. Giving the name
// the remainder keeps the sum exact despite the integer division.
void TForm1::SpreadColumns(int change) {
    QHeaderView* header = ListView1->header();
    const int path = header->sectionSize(FileListModel::PathColumn);
    const int name = header->sectionSize(FileListModel::NameColumn);
    // The second test also prevents a division by zero when both columns have been shrunk to
    // nothing.
    if (change == 0 || path + name <= 0)
        return;
    // When the list narrows, neither column goes below the header's minimum, so the two together
    // may then give up less than the change asked for.
    const int least = header->minimumSectionSize();
    const int pathChange = static_cast<int>(static_cast<long long>(change) * path / (path + name));
    header->resizeSection(FileListModel::PathColumn, std::max(least, path + pathChange));
    header->resizeSection(FileListModel::NameColumn, std::max(least, name + change - pathChange));
}

// Takes the folder given on the command line. A path that is not an existing folder is passed over
// without a message.
void TForm1::ReceiveFolder(const QString& path) {
    const QString entry = FolderEntryOf(path);
    if (!DirectoryExists(QStringToPath(entry)))
        return;
    AddFolderEntry(entry);
}

// Adds a folder, checked, unless its text is already listed. An entry already there is left as it
// is, even if unchecked; DropFolder differs in that it checks such an entry again.
void TForm1::AddFolderEntry(const QString& path) {
    const QString entry = FolderEntryOf(path);
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        if (CheckListBox1->item(i)->text() == entry)
            return;
    }
    AppendChecked(CheckListBox1, entry, true);
}

void TForm1::Button1Click() {
    FileList->CheckAll(true);
}

void TForm1::Button2Click() {
    FileList->CheckAll(false);
}

void TForm1::Button3Click() {
    FileList->InvertChecks();
}

void TForm1::Button4Click() {
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, Buttons[4]->text(), ToQString(CurrentTexts.checkAllContain),
                              QLineEdit::Normal, QString(), &ok);
    if (!ok || text.isEmpty())
        return;
    FileList->CheckNamesContaining(FromQString(text));
}

void TForm1::Button5Click() {
    FileList->RemoveUnchecked();
}

void TForm1::Button6Click() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, Buttons[6]->text(), QDir::homePath());
    // The dialog returns an empty string when it is cancelled, and then nothing is added. The
    // window is brought to the front in both cases.
    if (!folder.isEmpty())
        AddFolderEntry(folder);
    BringToFront();
}

void TForm1::Button7Click() {
    // While a search runs it owns the folder entries; removing them waits until it ends.
    if (!searching_)
        RemoveSelected(CheckListBox1);
}

void TForm1::Clearlist1Click() {
    // The same rule as for removing single folders: Button8Click addresses the rows by index after
    // the search, so they must not go away while it runs.
    if (!searching_)
        CheckListBox1->clear();
}

void TForm1::Button9Click() {
    bool ok = false;
    QString text =
        QInputDialog::getText(this, Buttons[9]->text(), ToQString(CurrentTexts.typeNewExt),
                              QLineEdit::Normal, QString(), &ok);
    if (!ok || text.isEmpty())
        return;
    // One leading dot is dropped, so ".txt" and "txt" give the same entry. Further dots are kept.
    if (text.startsWith(QLatin1Char('.')))
        text.remove(0, 1);
    // A lone dot leaves no extension: an empty entry could not be stored as a key.
    if (text.isEmpty())
        return;
    // Collects the extensions already listed during the search for an exact duplicate, which ends
    // the method silently. The full list is then needed to judge whether the new text can be
    // stored beside them.
    std::vector<std::string> listed;
    for (int i = 0; i < CheckListBox2->count(); ++i) {
        if (CheckListBox2->item(i)->text() == text)
            return;
        listed.push_back(FromQString(CheckListBox2->item(i)->text()));
    }
    // The list is stored as settings keys: a text they cannot hold would be lost or would
    // spoil the settings file at the next start.
    if (!StorableExtension(FromQString(text), listed)) {
        ShowMessageBox(this, ToQString(CurrentTexts.error), ToQString(CurrentTexts.badExt));
        return;
    }
    AppendChecked(CheckListBox2, text, true);
}

// Replaces the whole list, with each new entry checked. The entries are taken as given, so the
// caller must pass texts that can serve as settings keys and do not repeat.
void TForm1::ReplaceExtensions(const QStringList& entries) {
    CheckListBox2->clear();
    for (const QString& entry : entries)
        AppendChecked(CheckListBox2, entry, true);
}

void TForm1::Wizard1Click() {
    hide();
    {
        // The inner block ends the wizard's life before the window is shown again. The wizard
        // borrows controls of this window while it is open.
        TForm4 wizard(this);
        wizard.exec();
    }
    show();
}

// Offers the wizard once, just before the window appears for the first time, unless the settings
// turn it off. Since exec returns only when the wizard is closed, the window becomes visible after
// that.
void TForm1::setVisible(bool visible) {
    if (visible && !WizardOffered && !isVisible()) {
        // Set before the wizard runs, so that a request to show this window from within the wizard
        // does not open a second one.
        WizardOffered = true;
        if (IniFile(SettingsPath()).ReadBool("main", "Wizard", true)) {
            TForm4 wizard(this);
            wizard.exec();
        }
    }
    QMainWindow::setVisible(visible);
    if (visible)
        columnsFollow_ = true;  // the sizes that came before the showing are the stored ones
}

void TForm1::Button10Click() {
    RemoveSelected(CheckListBox2);
}

void TForm1::Clearlest1Click() {
    CheckListBox2->clear();
}

namespace {

// The search's events: the window repaints, a press of the button (now Stop), Esc or the
// close box arrive, and the button counts the files found so far.
class SearchEvents : public WindowRunControl {
  public:
    // Both the button and the vector are borrowed and must outlive this object. Button8Click
    // declares the vector first, so it is destroyed last.
    SearchEvents(QPushButton* button, const std::vector<std::string>& found)
        : button_(button), found_(found) {}

  protected:
    void pump() override {
        // The text is set before the events run so that the repaint can already show it, for
        // example the stop text followed by " (12)" once twelve files have been found.
        button_->setText(ToQString(CurrentTexts.stop) + QStringLiteral(" (%1)").arg(found_.size()));
        WindowRunControl::pump();
    }

  private:
    QPushButton* button_;
    const std::vector<std::string>& found_;
};

}  // namespace

// Runs a search, or stops the one under way. Events are handled while SearchFiles works, so this
// method can be entered again from within itself; the flag tells the second call apart. Afterwards
// the results of the search are written back to the folder list and the files found are listed.
void TForm1::Button8Click() {
    if (searching_) {
        search_->requestStop();  // the button reads Stop while a search runs
        return;
    }
    searching_ = true;
    FileList->Clear();
    std::vector<CheckedEntry> folders = CheckedEntries(CheckListBox1);
    // The number of rows the search started with. Rows from this index on are folders dropped in
    // while it ran.
    const std::size_t listed = folders.size();
    const QString caption = Buttons[8]->text();
    std::vector<std::string> found;
    SearchEvents events(Buttons[8], found);  // a long search keeps the window repainting
    search_ = &events;
    SearchFiles(folders, CheckedEntries(CheckListBox2), CheckBox1->isChecked(), events, found);
    // The pointer refers to a local object, so it is cleared as soon as the search is over. No
    // events run between here and the clearing of searching_, so no handler meets the flag set
    // with a null pointer.
    search_ = nullptr;
    Buttons[8]->setText(caption);

    // The folder list shows what the search made of it: nested entries unchecked, entries
    // that are no folder gone. Entries dropped in while it ran stay after them.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Row i still belongs to entry i because the removal commands for this list are blocked
        // during a search. This also relies on SearchFiles shortening the vector or keeping its
        // length, and not adding to it.
        QListWidgetItem* item = CheckListBox1->item(static_cast<int>(i));
        item->setText(ToQString(folders[i].text));
        item->setCheckState(folders[i].checked ? Qt::Checked : Qt::Unchecked);
    }
    // Example: four folders were listed, one was dropped in during the search, and three remain in
    // the vector. Rows 0 to 2 have been rewritten, one row is surplus, so row 3 is deleted and the
    // dropped folder moves up into its place.
    for (std::size_t gone = listed - folders.size(); gone > 0; --gone)
        delete CheckListBox1->takeItem(static_cast<int>(folders.size()));
    // Cleared only after the rows are settled, and before close below, since closeEvent refuses to
    // close while the flag is set.
    searching_ = false;

    if (closeAfterSearch_) {
        close();  // the window was asked to close while it searched
        return;
    }
    // Reading the facts of many files can also take time, so the listing gets a run control of its
    // own. The flag is already clear, so the window's Stop and Esc handling no longer applies to
    // it.
    WindowRunControl listing;
    ListFiles(std::move(found), DescribeFile, listing);
}

// Turns the paths into rows, asking describe for the facts of each one and ticking the run control
// after each, then fills the list in one step. An empty result still clears the way for the
// message that no files were found.
void TForm1::ListFiles(std::vector<std::string> paths,
                       const std::function<FoundFile(const std::string&)>& describe,
                       RunControl& run) {
    std::vector<FileListRow> rows;
    rows.reserve(paths.size());
    for (std::string& path : paths) {
        // The facts are fetched first, because the next line moves the path out of the vector.
        const FoundFile facts = describe(path);
        rows.emplace_back(std::move(path), facts);
        run.tick();
    }
    paths = {};
    FileList->Fill(std::move(rows));
    if (FileList->rowCount() == 0) {
        ShowMessageBox(this, ToQString(CurrentTexts.error), ToQString(CurrentTexts.noFiles));
    }
}

// Sorts in the current direction and then flips it for the next click. The direction is shared by
// the columns: a click on another column also uses the flipped one and does not start afresh. The
// indicator is set before the flip, so it shows the order just applied.
void TForm1::ListView1ColumnClick(int column) {
    SortColumn = column;
    FileList->Sort(column, SortAscending);
    ListView1->header()->setSortIndicator(column,
                                          SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    SortAscending = !SortAscending;
}

void TForm1::ShowSelectedDetails() {
    // This runs from the event queue after the right click, when the view has already updated its
    // selection. With no row selected nothing is shown.
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        ShowFileDetails(rows.front().row());
}

void TForm1::ShowFileDetails(int row) {
    const FileListRow& r = FileList->Row(row);
    // A file that could not be read (size -1) counts as 0 Kb.
    const std::int64_t kb = RoundHalfEven(std::max<std::int64_t>(r.size, 0), 1024);
    auto line = [this, row](int column) {
        return FileList->Header(column) + QStringLiteral(": ") +
               ToQString(FileList->Text(row, column));
    };
    const QString text = line(FileListModel::PathColumn) + QLatin1Char('\n') +
                         line(FileListModel::NameColumn) + QLatin1Char('\n') +
                         line(FileListModel::SizeColumn) + QStringLiteral(" (%1 Kb)").arg(kb) +
                         QLatin1Char('\n') + line(FileListModel::DateColumn);
    ShowMessageBox(this, ToQString(CurrentTexts.information), text);
    BringToFront();
}

// Handles one dropped path. A folder already listed is checked again, since dropping it shows it
// is wanted; a new one is added if it exists, so a dropped file is ignored.
void TForm1::DropFolder(const QString& path) {
    const QString entry = FolderEntryOf(path);
    bool listed = false;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        QListWidgetItem* item = CheckListBox1->item(i);
        if (item->text() == entry) {
            item->setCheckState(Qt::Checked);
            listed = true;
        }
    }
    if (!listed && DirectoryExists(QStringToPath(entry)))
        AppendChecked(CheckListBox1, entry, true);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    // A drag is accepted as soon as it carries any addresses, so the choice is made here: those
    // that are not local paths are skipped one by one.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            DropFolder(url.toLocalFile());
    }
    event->acceptProposedAction();
}

// Places the anchored controls for the present size of the client area. It runs on each resize and
// after FitCaptions has changed the growths.
void TForm1::FollowClientSize() {
    if (anchors_.empty())
        return;  // the controls are still being made
    const int right = rightColumnGrowth_, extensions = extensionButtonGrowth_;
    // The extra size is counted from the grown minimum. With a right-hand growth of 21, a client
    // area 121 pixels wider than the base has 100 to share out, and the 21 go to the right-hand
    // column below.
    const QSize extra = centralWidget()->size() - QSize(kClientWidth + right, kClientHeight);
    const int dx = std::max(0, extra.width()), dy = std::max(0, extra.height());
    for (const Anchor& a : anchors_) {
        // A control the wizard has borrowed is placed by the wizard.
        if (a.control->parentWidget() != centralWidget())
            continue;
        QRect place(a.place.x() + static_cast<int>(dx * a.left),
                    a.place.y() + static_cast<int>(dy * a.top),
                    a.place.width() + static_cast<int>(dx * a.width),
                    a.place.height() + static_cast<int>(dy * a.height));
        // The window is wider by the right-hand column's growth: the column keeps its left
        // edge and takes the growth as width, and so does the right panel. The extension
        // buttons' growth is taken from the search button beside them.
        if ((a.left == 1 && a.width == 0) || a.control == Panel2)
            place.setWidth(place.width() + right);
        // With a growth of 20 these buttons become 149 wide and end at 325. The search button's
        // left edge moves from 312 to 332 while its right edge stays, so the gap of 7 remains and
        // it is 173 wide.
        if (a.control == Buttons[9] || a.control == Buttons[10])
            place.setWidth(place.width() + extensions);
        if (a.control == Buttons[8])
            place.setLeft(place.left() + extensions);
        a.control->setGeometry(place);
        if (a.control == ListView1) {
            if (columnsFollow_ && columnsBuilt_)
                SpreadColumns(place.width() - listWidth_);
            // Kept up to date even while the columns do not follow yet, so that the first change
            // passed on is measured from the latest width.
            listWidth_ = place.width();
        }
    }
    // Comes after the loop because the buttons and the scroll ranges are computed from the panels'
    // new sizes.
    FitLauncherButtons();
    UpdateScrollRange(Panel1);
    UpdateScrollRange(Panel2);
}

void TForm1::RestorePlace() {
    const IniFile settings(SettingsPath());
    const QRect stored(settings.ReadInteger(kMain, "WindowLeft", 0),
                       settings.ReadInteger(kMain, "WindowTop", 0),
                       settings.ReadInteger(kMain, "WindowWidth", 0),
                       settings.ReadInteger(kMain, "WindowHeight", 0));
    // A missing value reads as 0, so without a stored size the window keeps the place it has.
    if (stored.width() <= 0 || stored.height() <= 0)
        return;
    RestoreOnScreen(this, stored);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        FollowClientSize();
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The view selects the row under the pointer first; the details follow.
        QMetaObject::invokeMethod(this, &TForm1::ShowSelectedDetails, Qt::QueuedConnection);
        // Returning false lets the view handle the press itself, which is what selects the row
        // that the queued call then shows.
        return false;
    }
    if ((watched == CheckListBox1 || watched == CheckListBox2) &&
        event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            auto* list = static_cast<QListWidget*>(watched);
            // The key is swallowed during a search, for the same reason that the remove and clear
            // commands are held back. The extension list is free, since the search works on a copy
            // of it.
            if (list == CheckListBox1 && searching_)
                return true;
            // Ctrl+Delete empties the list, while Delete alone removes the selected entries.
            if (key->modifiers() & Qt::ControlModifier)
                list->clear();
            else
                RemoveSelected(list);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

std::unique_ptr<UndoRunsDialog> TForm1::MakeUndoRunsDialog() {
    // The dialog takes its title from the menu command, so it follows the language in use without
    // a text of its own.
    const auto* action = findChild<QAction*>(QStringLiteral("Undoarun1"));
    return std::make_unique<UndoRunsDialog>(
        UndoPolicy::FromSettings(IniFile(SettingsPath())), WithoutMnemonics(action->text()),
        [](const std::string& id) { return WithoutMnemonics(ToQString(UnitCaption(id))); }, this);
}

// Fills the slots 15 to 19 with the tools of the category button pressed, numbered 11 to 14, and
// hides the slots left over. The tag stored on each button is what StartUnit reads later. There
// are five slots, so a category can show five tools at most.
void TForm1::CategoryClick(int button) {
    const std::vector<CategoryTool>& tools = CategoryTools(button);
    for (int i = 0; i < 5; ++i) {
        QPushButton* b = Buttons[15 + i];
        if (i >= static_cast<int>(tools.size())) {
            b->hide();
            continue;
        }
        const int tag = tools[static_cast<std::size_t>(i)].tag;
        b->setText(ToQString(UnitCaption(Units[static_cast<std::size_t>(tag)].Id)));
        b->setProperty(kTagProperty, tag);
        b->setToolTip(ToQString(Units[static_cast<std::size_t>(tag)].Description));
        b->show();
    }
    // The number of visible buttons has changed, so the height to scroll over has to be worked out
    // again.
    UpdateScrollRange(Panel2);
}

void TForm1::StartUnit(QObject* sender) {
    // A missing sender or a button without the property gives 0, which the range check below turns
    // away before the tag is used as an index.
    const int tag = sender ? sender->property(kTagProperty).toInt() : 0;
    if (tag < 1 || tag > kLastUnitTag)
        return;
    TUnitStart& unit = Units[static_cast<std::size_t>(tag)];
    if (!unit.FormClass)
        return;
    std::unique_ptr<ToolWindow> window = unit.FormClass(this);
    unit.FormInstance = window.get();
    window->applyLanguage();
    // Copies the checked paths at the moment the tool starts. The window gets a plain pointer to
    // this copy, so replacing entries there does not alter the file list.
    SelectedFiles = std::make_unique<std::vector<std::string>>(FileList->CheckedPaths());
    window->setSelectedFiles(SelectedFiles.get());
    if (const QModelIndex current = ListView1->currentIndex(); current.isValid())
        window->setCurrentFile(FileList->Row(current.row()).path);
    window->exec();
    // The window is destroyed before the vector it points to is released. The order of these two
    // resets must be kept.
    window.reset();
    unit.FormInstance = nullptr;
    SelectedFiles.reset();
}

void TForm1::BringToFront() {
    // While a dialog is open, that dialog is raised and not the window behind it.
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = this;
    if (!target->isVisible())
        return;
    // Only the minimized bit is cleared, so a window that was maximized before comes back
    // maximized.
    if (target->isMinimized())
        target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->raise();
    target->activateWindow();
}

void TForm1::Button20Click() {
    TAbout about(this);
    // The box keeps its own texts and caption unless the language file has a section for it.
    ApplyLangToUnit(&about, "About");
    about.exec();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (searching_) {
        // The search stops at once; the window closes when it has.
        closeAfterSearch_ = true;
        search_->requestStop();
        event->ignore();
        return;
    }
    // Reached when no search is running, including the second attempt that Button8Click makes once
    // a stopped search has ended.
    WriteSettings();
    event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && searching_) {
        search_->requestStop();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::WriteSettings() {
    IniFile settings(SettingsPath());
    settings.BeginUpdate();
    // The section is rebuilt from nothing, so that extensions removed from the list do not come
    // back at the next start and the keys follow the order shown.
    settings.EraseSection(kExts);
    for (int i = 0; i < CheckListBox2->count(); ++i) {
        const QListWidgetItem* item = CheckListBox2->item(i);
        settings.WriteBool(kExts, FromQString(item->text()), item->checkState() == Qt::Checked);
    }
    settings.WriteBool(kMain, "SubDir", CheckBox1->isChecked());
    settings.WriteString(kMain, "lang", CurrentLanguage);
    // For a maximized window this is the size it returns to, so the next start does not take the
    // full screen for its normal size. The current geometry serves when no such size is known.
    const QRect place = normalGeometry().isValid() ? normalGeometry() : geometry();
    settings.WriteInteger(kMain, "WindowLeft", place.x());
    settings.WriteInteger(kMain, "WindowTop", place.y());
    settings.WriteInteger(kMain, "WindowWidth", place.width());
    settings.WriteInteger(kMain, "WindowHeight", place.height());
    for (int n = 0; n < FileListModel::kColumns; ++n)
        settings.WriteInteger(kMain, Key("Width", n), ListView1->header()->sectionSize(n));
    settings.Flush();
}

// The texts are fixed in English because there is no language file to take them from, and the box
// has no parent window.
void ShowNoLanguageMessage() {
    ShowMessageBox(nullptr, QStringLiteral("Error"), QStringLiteral("No language files found"),
                   QMessageBox::Critical);
}

}  // namespace qv
