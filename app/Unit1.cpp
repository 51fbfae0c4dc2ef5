// The main window: its controls at fixed places, its menus, the language and Help menus,
// and its settings (section "main" and the extension list in section "Exts").
#include "app/Unit1.h"

#include "app/AboutUnit.h"
#include "app/FileListModel.h"
#include "app/QtText.h"
#include "app/Units.h"
#include "app/WindowPlace.h"
#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "i18n/DocsMenu.h"
#include "i18n/Languages.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <string>

namespace qv {
namespace {

constexpr const char* kMain = "main";
constexpr const char* kExts = "Exts";
constexpr int kBaseFontPixels = 12;
constexpr int kSmallestFontPixels = 8;
const QColor kPanelColor(206, 221, 247);

// "Width1", "Caption4", ...: keys of a column counted from 1.
std::string Key(const char* prefix, int column) {
    return prefix + std::to_string(column + 1);
}

// Category and tool buttons are larger than the rest, in Arial where it is installed.
QFont LauncherFont() {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    return font;
}

QListWidgetItem* AppendChecked(QListWidget* list, const QString& text, bool checked) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QScrollArea* MakePanel(QWidget* parent, const char* name, const QRect& place) {
    auto* panel = new QScrollArea(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(place);
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel->setWidgetResizable(false);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, kPanelColor);
    palette.setColor(QPalette::Base, kPanelColor);
    panel->setPalette(palette);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    panel->setWidget(content);
    panel->viewport()->setAutoFillBackground(true);
    return panel;
}

}  // namespace

TForm1::TForm1(const QString& commandLineFolder, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvane 1.27"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quorvane.png")));
    // A fixed single border: close and minimise boxes, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont base = font();
    base.setPixelSize(kBaseFontPixels);
    setFont(base);

    BuildControls();
    BuildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    ReadSettings();
    languagesFound_ = BuildLanguageMenu();
    if (!languagesFound_)
        return;

    // The stored language when its file is there, else the first one found.
    const auto actions = LanguageGroup->actions();
    const IniFile settings(SettingsPath());
    const std::string stored = settings.ReadString(kMain, "lang", "English");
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
    CenterOnScreen(this);
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight);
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
    CheckBox1->setGeometry(512, 192, 113, 17);

    CheckListBox2 = new QListWidget(client);
    CheckListBox2->setObjectName(QStringLiteral("CheckListBox2"));
    CheckListBox2->setGeometry(8, 216, 161, 49);
    CheckListBox2->setSelectionMode(QAbstractItemView::ExtendedSelection);

    Panel1 = MakePanel(client, "Panel1", {8, 272, 265, 209});
    Panel2 = MakePanel(client, "Panel2", {280, 272, 361, 209});
    static const char* const kCategories[] = {"text", "html", "mp3", "file names"};
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = makeButton(Panel1->widget(), 11 + i, QString::fromLatin1(kCategories[i]),
                                    {10, 8 + 40 * i, 247, 30});
        b->setFont(LauncherFont());
    }
    for (int i = 0; i < 5; ++i) {
        QPushButton* b = makeButton(Panel2->widget(), 15 + i, {}, {10, 8 + 40 * i, 343, 30});
        b->setFont(LauncherFont());
        b->hide();
    }
    UpdateScrollRange(Panel1);
    UpdateScrollRange(Panel2);

    connect(Buttons[20], &QPushButton::clicked, this, &TForm1::Button20Click);
    connect(Buttons[21], &QPushButton::clicked, this, &TForm1::close);
}

void TForm1::UpdateScrollRange(QScrollArea* panel) {
    QWidget* content = panel->widget();
    int bottom = 0;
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

    addAction(bar, "Wizard1", "Run wizard");

    QMenu* files = addMenu("Filelist1", "Files");
    runs(addAction(files, "Checkall1", "Check all"), 1);
    runs(addAction(files, "Uncheckall1", "Uncheck all"), 2);
    runs(addAction(files, "Invertcheckboxes1", "Invert checkboxes"), 3);
    runs(addAction(files, "Checkbymask1", "Check by mask"), 4);
    runs(addAction(files, "Removeunchecked1", "Remove unchecked"), 5);
    files->addSeparator()->setObjectName(QStringLiteral("N2"));
    QAction* search = addAction(files, "Search1", "Search");
    search->setShortcut(QKeySequence(Qt::Key_F3));
    runs(search, 8);

    QMenu* dirs = addMenu("Directories1", "Directories");
    runs(addAction(dirs, "Adddirectory1", "Add directory"), 6);
    runs(addAction(dirs, "Removedirectory1", "Remove directory"), 7);
    addAction(dirs, "Clearlist1", "Clear list");

    QMenu* exts = addMenu("Extensions1", "Extensions");
    runs(addAction(exts, "Addextension1", "Add extension"), 9);
    runs(addAction(exts, "Removeextension1", "Remove extension"), 10);
    addAction(exts, "Clearlest1", "Clear list");

    Language1 = addMenu("Language1", "Language");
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
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* entry = Language1->addAction(caption);
        entry->setCheckable(true);
        entry->setData(QByteArray::fromStdString(name));
        LanguageGroup->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, entry] { ApplyLangEx(entry); });
    }
    return !LanguageGroup->actions().isEmpty();
}

void TForm1::ApplyLangEx(QAction* entry) {
    entry->setChecked(true);
    CurrentLanguage = entry->data().toByteArray().toStdString();
    const IniFile languageFile(LanguageFile(CurrentLanguage));
    IniFile settings(SettingsPath());

    // The widths go to the settings first, so columns the user widened keep their width.
    QHeaderView* header = ListView1->header();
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
    for (int n = 0; n < FileListModel::kColumns; ++n)
        header->resizeSection(n, std::max(0, settings.ReadInteger(kMain, Key("Width", n), 100)));
    columnsBuilt_ = true;

    CurrentTexts = LanguageTexts::Load(languageFile);
    ApplyCaptions(this, languageFile, kMain, true);
    for (int tag = 1; tag <= kLastUnitTag; ++tag) {
        Units[tag].Description =
            languageFile.ReadString("Description", std::to_string(tag), kNoDescription);
    }
    FitCaptions();
    GetDocs();
}

void TForm1::GetDocs() {
    qv::GetDocs(Help1, ToQString(CurrentTexts.documentation), Buttons[20]->text(),
                [this] { Button20Click(); });
}

// Captions from a language file may be longer than the form's own: a control whose caption
// would be clipped gets a smaller font, down to a size that is still legible.
void TForm1::FitCaptions() {
    for (auto* button : findChildren<QAbstractButton*>()) {
        QFont font = button->parentWidget() == centralWidget() ? this->font() : LauncherFont();
        button->setFont(font);
        for (int pixels = font.pixelSize();
             button->sizeHint().width() > button->width() && pixels > kSmallestFontPixels;) {
            font.setPixelSize(--pixels);
            button->setFont(font);
        }
    }
}

void TForm1::ReceiveFolder(const QString& path) {
    QString entry = path;
    if (!entry.endsWith(QLatin1Char('/')))
        entry += QLatin1Char('/');
    if (!DirectoryExists(QStringToPath(entry)))
        return;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        if (CheckListBox1->item(i)->text() == entry)
            return;
    }
    AppendChecked(CheckListBox1, entry, true);
}

void TForm1::BringToFront() {
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = this;
    if (!target->isVisible())
        return;
    if (target->isMinimized())
        target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->raise();
    target->activateWindow();
}

void TForm1::Button20Click() {
    TAbout about(this);
    // The box keeps its own texts unless the language file has a section for it.
    ApplyLangToUnit(&about, "About");
    about.exec();
}

void TForm1::closeEvent(QCloseEvent* event) {
    WriteSettings();
    event->accept();
}

void TForm1::WriteSettings() {
    IniFile settings(SettingsPath());
    settings.BeginUpdate();
    settings.EraseSection(kExts);
    for (int i = 0; i < CheckListBox2->count(); ++i) {
        const QListWidgetItem* item = CheckListBox2->item(i);
        settings.WriteBool(kExts, FromQString(item->text()), item->checkState() == Qt::Checked);
    }
    settings.WriteBool(kMain, "SubDir", CheckBox1->isChecked());
    settings.WriteString(kMain, "lang", CurrentLanguage);
    for (int n = 0; n < FileListModel::kColumns; ++n)
        settings.WriteInteger(kMain, Key("Width", n), ListView1->header()->sectionSize(n));
    settings.Flush();
}

void ShowNoLanguageMessage() {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("No language files found"), QMessageBox::Ok);
    box.exec();
}

}  // namespace qv
