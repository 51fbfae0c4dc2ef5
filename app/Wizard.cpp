/*
 * Runs a five-page wizard that leads from choosing folders and file types to a file list and a
 * tool to run on it. It has no lists of its own for these choices: when shown, it moves the main
 * window's controls onto its pages, and it puts them back when it closes or is destroyed. Next,
 * Back and a click on a tab all go through Button3Click, which reads WizardStep, checks the
 * choices made so far and shows the following page. The tool picked in the tree leaves its tag on
 * Button4, which is then handed to the main window to start.
 */
#include "app/Wizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include "app/Unit1.h"
#include "app/Units.h"
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "gui/FormHelpers.h"
#include "gui/MessageBoxes.h"
#include "gui/WindowPlace.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {

// The page Button3Click starts from: with step n it tries to show page n + 1, and a successful
// move stores the new page here. Back and tab clicks set it to one less than the page they want.
// Step 0 therefore leads to page 1.
int WizardStep = 0;

namespace {

// The choices of file types and the extension lists they give ("Custom" leaves the list).
struct FileTypes {
    const char* caption;
    QStringList extensions;
};
// The order matters: the row number is the combo box index, and row i takes its translated caption
// from key "Type" followed by i + 1.
const std::vector<FileTypes>& TypeChoices() {
    static const std::vector<FileTypes> kChoices{
        {"All files", {"*"}},          {"HTML files", {"htm", "html"}},
        {"Text files", {"txt"}},       {"Text+HTML", {"htm", "html", "txt"}},
        {"MP3 files", {"mp3", "m3u"}}, {"Custom", {}},
    };
    return kChoices;
}
// The index of "Custom" in TypeChoices, which must follow if rows are added or moved.
constexpr int kCustom = 5;

// Counts fully checked items only; a partially checked one does not count.
int CheckedCount(const QListWidget* list) {
    int count = 0;
    for (int i = 0; i < list->count(); ++i)
        count += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return count;
}

// The label belongs to its parent, which deletes it. Geometry and word wrap are both needed before
// FitLabel can compare the wrapped height with the label's own.
QLabel* WrappingLabel(QWidget* parent, const char* name, const char* text, const QRect& place) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The label's text made to fit its place: the type is made smaller, down to a size still
// easy to read, until the wrapped text is no taller than the label.
void FitLabel(QLabel* label) {
    constexpr int kSmallestPixels = 10;
    QFont font = label->font();
    // QFontInfo gives the size in pixels even for a font set in points, where QFont::pixelSize()
    // would return -1.
    int pixels = QFontInfo(font).pixelSize();
    // Text too tall at 12 pixels is tried at 11, then at 10, and stays at 10 even if it still does
    // not fit. A font already at 10 or below is left alone.
    while (label->heightForWidth(label->width()) > label->height() && pixels > kSmallestPixels) {
        font.setPixelSize(--pixels);
        label->setFont(font);
    }
}

}  // namespace

TForm4::TForm4(TForm1* mainWindow) : QDialog(mainWindow), main_(mainWindow) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Quorvane wizard"));
    // CustomizeWindowHint drops the default title bar set, so just the hints listed here apply.
    // There is no maximize button, in keeping with the fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(kClientWidth, kClientHeight);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 8, 657, 257);
    static const char* const kPages[] = {"Welcome", "Folders", "Types of files", "Search", "Units"};
    // Tags run from 1 while tab indexes run from 0, so page tag t sits at index t - 1. ShowPage,
    // CurrentTag and TabClick rely on this.
    for (int tag = 1; tag <= 5; ++tag) {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("TabSheet%1").arg(tag));
        page->setProperty(kTagProperty, tag);
        PageControl1->addTab(page, QString::fromUtf8(kPages[tag - 1]));
        TabSheet[tag] = page;
    }

    Label4 = WrappingLabel(TabSheet[1], "Label4",
                           "Welcome to Heltrim Quorvane wizard! This wizard will help you to "
                           "process a plenty of html, mp3, text files and file names. Click "
                           "\"Next\" to begin and then follow instructions.",
                           {128, 56, 497, 60});
    QFont large = Label4->font();
    large.setPointSizeF(large.pointSizeF() * 1.3);
    large.setBold(true);
    Label4->setFont(large);
    Label4->setStyleSheet(QStringLiteral("color: maroon"));
    CheckBox1 = new QCheckBox(QStringLiteral("Run wizard at Quorvane start-up"), TabSheet[1]);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 208, 425, 17);

    Label1 = WrappingLabel(TabSheet[2], "Label1",
                           "Select folders where files you want to process are located. To add "
                           "a folder press \"Add folder\". To remove a folder press \"Remove "
                           "folder\". Then press \"Next\"",
                           {8, 0, 633, 26});
    Label2 = WrappingLabel(TabSheet[3], "Label2",
                           "You must select types of files you want to process. ", {8, 0, 489, 25});
    ComboBox1 = new QComboBox(TabSheet[3]);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(8, 32, 145, 21);
    ComboBox1->setEditable(false);
    for (const FileTypes& choice : TypeChoices())
        ComboBox1->addItem(QString::fromUtf8(choice.caption));

    Label5 = WrappingLabel(TabSheet[4], "Label5",
                           "You see the list of files below. Files which are checked will be "
                           "processed by Quorvane unit. If you see no files you must return back "
                           "and change folder/types of files",
                           {8, 0, 626, 26});
    Panel1 = new QWidget(TabSheet[4]);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 30, 649, 145);

    Label6 = WrappingLabel(TabSheet[5], "Label6",
                           "You see the list of available units below. To view unit description "
                           "click on its name. To run selected plug-in press \"Run unit\".",
                           {8, 0, 633, 30});  // two lines above the tree
    TreeView1 = new QTreeWidget(TabSheet[5]);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setGeometry(8, 32, 201, 185);
    TreeView1->setHeaderHidden(true);
    // Categories come in the order of main window buttons 11 to 14, and showEvent fills in their
    // texts by that order. Their tag 0 marks them as no tool, which keeps "Run unit" disabled when
    // one is chosen.
    for (int button = 11; button <= 14; ++button) {
        auto* category = new QTreeWidgetItem(TreeView1);
        category->setData(0, Qt::UserRole, 0);
        for (const CategoryTool& tool : CategoryTools(button)) {
            auto* node = new QTreeWidgetItem(category);
            node->setText(0, QString::fromUtf8(tool.treeText ? tool.treeText : tool.caption));
            node->setData(0, Qt::UserRole, tool.tag);
        }
    }
    TreeView1->expandAll();
    GroupBox1 = new QGroupBox(QStringLiteral("Unit description"), TabSheet[5]);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(224, 32, 417, 145);
    Label3 = WrappingLabel(GroupBox1, "Label3", "", {8, 16, 401, 121});
    Button4 = new QPushButton(QStringLiteral("Run unit"), TabSheet[5]);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(224, 184, 417, 25);
    Button4->setEnabled(false);

    static const char* const kButtons[] = {"Cancel", "< Back", "Next >"};
    QPushButton** buttons[] = {&Button1, &Button2, &Button3};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(kButtons[i]), this);
        b->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        b->setGeometry(i == 0 ? 384 : i == 1 ? 496 : 584, 272, 75, 25);
        // Push buttons in a dialog are auto-default unless told otherwise. With this off, Enter
        // pressed in another control does not set off Cancel, Back or Next.
        b->setAutoDefault(false);
        *buttons[i] = b;
    }
    Button2->setEnabled(false);

    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm4::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
    // tabBarClicked comes from the mouse alone, so the page changes made by ShowPage do not call
    // TabClick again.
    connect(PageControl1->tabBar(), &QTabBar::tabBarClicked, this, &TForm4::TabClick);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { TreeView1Click(item); });
    // Choosing a tool with the arrow keys shows its description as a click does.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { TreeView1Click(item); });
    // activated is sent for a user's choice and not for setCurrentIndex, so preselecting "Custom"
    // below does not touch the extension list.
    connect(ComboBox1, &QComboBox::activated, this, &TForm4::ComboBox1Change);

    Label2->setBuddy(ComboBox1);
    NameAfter(TreeView1, {TabSheet[5]});
    ApplyLang(this);
    // The choices of file types in the language's words.
    const IniFile languageFile = ReadLanguageFile(LanguageFile(CurrentLanguage));
    // The caption already in the box is the default, so a key the language file lacks leaves the
    // built-in words.
    for (int i = 0; i < ComboBox1->count(); ++i) {
        ComboBox1->setItemText(
            i, ToQString(languageFile.ReadString("wizard", "Type" + std::to_string(i + 1),
                                                 FromQString(ComboBox1->itemText(i)))));
    }
    // Fitting comes after ApplyLang, so that the labels are measured as they will be shown. Label3
    // is left out because its text changes with the chosen tool.
    for (QLabel* label : {Label1, Label2, Label4, Label5, Label6})
        FitLabel(label);
    ComboBox1->setCurrentIndex(kCustom);
    CenterOnScreen(this);
}

TForm4::~TForm4() {
    GiveBack();  // whatever way the wizard went, the main window gets its controls back
}

// Prepares the wizard for each showing: captions are read again from the main window and the tool
// registry, the first page is shown, and the main window's controls are borrowed.
void TForm4::showEvent(QShowEvent* event) {
    CheckBox1->setChecked(IniFile(SettingsPath()).ReadBool("main", "Wizard", true));
    for (int i = 0; i < 4; ++i) {
        QTreeWidgetItem* category = TreeView1->topLevelItem(i);
        // Button captions can hold "&" marks for shortcuts, which a tree item would show as plain
        // characters.
        category->setText(0, WithoutMnemonics(main_->Buttons[11 + i]->text()));
        // A tool's entry in the language's words where the language names the tool.
        for (int t = 0; t < category->childCount(); ++t) {
            QTreeWidgetItem* tool = category->child(t);
            const std::string& caption =
                Units[static_cast<std::size_t>(tool->data(0, Qt::UserRole).toInt())].Caption;
            if (!caption.empty())
                tool->setText(0, WithoutMnemonics(ToQString(caption)));
        }
    }
    ShowPage(1);
    Button2->setEnabled(false);
    WizardStep = 1;
    // A show event can come while the controls are still here. Borrowing twice would record the
    // wizard's own pages as their homes, and GiveBack could no longer return them to the main
    // window.
    if (borrowed_.empty()) {
        Borrow(main_->CheckListBox1, TabSheet[2], 30);
        Borrow(main_->Buttons[6], TabSheet[2], 30);
        Borrow(main_->Buttons[7], TabSheet[2], 54);
        Borrow(main_->CheckBox1, TabSheet[2], 86);
        Borrow(main_->CheckListBox2, TabSheet[3], 60);
        Borrow(main_->Buttons[9], TabSheet[3], 60);
        Borrow(main_->Buttons[10], TabSheet[3], 84);
        // The file list and its buttons keep their places on the panel.
        Borrow(main_->ListView1, Panel1, main_->ListView1->y());
        for (int n = 1; n <= 5; ++n)
            Borrow(main_->Buttons[n], Panel1, main_->Buttons[n]->y());
        OrderTabsByPlace(this);  // the borrowed controls take their places in the Tab order
    }
    Button4->setEnabled(false);
    QDialog::showEvent(event);
}

// Moves a main window control onto a page, changing its top to suit the page. Parent and geometry
// are recorded first, since setParent would lose them.
void TForm4::Borrow(QWidget* control, QWidget* page, int top) {
    borrowed_.push_back({control, control->parentWidget(), control->geometry()});
    control->installEventFilter(this);
    // setParent hides the widget, so its state is saved and set again. isHidden tells whether the
    // control itself was hidden; isVisible would also be false for a control whose page is not in
    // view.
    const bool visible = !control->isHidden();
    control->setParent(page);
    control->move(control->x(), top);
    control->setVisible(visible);
}

// Undoes Borrow. Clearing the list at the end makes a second call do nothing, which matters
// because both done and the destructor call it. Without the return, the controls would be deleted
// along with the wizard's pages.
void TForm4::GiveBack() {
    for (const Borrowed& b : borrowed_) {
        if (!b.control)
            continue;
        b.control->removeEventFilter(this);
        const bool visible = !b.control->isHidden();
        b.control->setParent(b.home);
        // The saved geometry is relative to the old parent, so it is set after the control is back
        // there.
        b.control->setGeometry(b.place);
        b.control->setVisible(visible);
    }
    if (!borrowed_.empty())
        OrderTabsByPlace(main_);  // and take their places there again at home
    borrowed_.clear();
}

bool TForm4::eventFilter(QObject* watched, QEvent* event) {
    // Esc on a borrowed control closes the wizard as it does on the wizard's own controls
    // (the main window, whose control it is, would do nothing with it).
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // A held key can send repeated releases; these are swallowed, and only the real release
        // closes the wizard.
        if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting and rejecting both end here, so the start-up choice is saved even after Cancel. The
// controls go home before the dialog finishes closing.
void TForm4::done(int result) {
    IniFile settings(SettingsPath());
    settings.WriteBool("main", "Wizard", CheckBox1->isChecked());
    settings.Flush();
    GiveBack();
    QDialog::done(result);
}

void TForm4::ShowPage(int tag) {
    PageControl1->setCurrentIndex(tag - 1);
}

int TForm4::CurrentTag() const {
    return PageControl1->currentWidget()->property(kTagProperty).toInt();
}

// Takes one step forward from WizardStep. A move that needs choices is made only if they are
// there; otherwise a message is shown, followed by the page where the choice is missing.
void TForm4::Button3Click() {
    // The lists are the main window's own, borrowed or not, and are counted afresh on each call.
    const int folders = CheckedCount(main_->CheckListBox1);
    const int types = CheckedCount(main_->CheckListBox2);
    const auto complain = [this](const std::string& text, int page) {
        ShowMessageBox(this, ToQString(CurrentTexts.error), ToQString(text));
        ShowPage(page);
    };
    // The checks of the way to a page: a folder, then a type of files.
    const auto choicesMade = [&](bool needTypes) {
        // Folders are checked first, so with both choices missing the user is sent to page 2 and
        // not to page 3.
        if (folders == 0) {
            complain(CurrentTexts.needFolder, 2);
            return false;
        }
        if (needTypes && types == 0) {
            complain(CurrentTexts.needType, 3);
            return false;
        }
        return true;
    };
    switch (WizardStep) {
        // Reached through Back from page 2 or a click on the first tab; Back is turned off because
        // no page comes before this one.
        case 0:
            ShowPage(1);
            WizardStep = 1;
            Button2->setEnabled(false);
            return;
        case 1:
            ShowPage(2);
            WizardStep = 2;
            Button2->setEnabled(true);
            return;
        case 2:
            // Back is enabled before the check because a tab click can come straight from page 1,
            // where it was off, and the pages a complaint leads to have a page before them.
            Button2->setEnabled(true);
            if (choicesMade(false)) {
                ShowPage(3);
                WizardStep = 3;
            }
            return;
        case 3:
            Button2->setEnabled(true);
            if (choicesMade(true)) {
                ShowPage(4);
                WizardStep = 4;
                // Runs on each successful arrival at page 4, including Back from page 5.
                main_->Button8Click();
            }
            return;
        case 4:
            Button2->setEnabled(true);
            if (choicesMade(true)) {
                ShowPage(5);
                WizardStep = 5;
            }
            return;
        default:
            // Next on the last page closes the wizard as accepted, but only while that page is
            // really the one in view.
            if (WizardStep >= 5 && CurrentTag() == 5)
                accept();
            return;
    }
}

// Steps back by going forward from two pages earlier, so the same checks apply. On page 4 the step
// becomes 2, and Button3Click then asks for a folder and shows page 3.
void TForm4::Button2Click() {
    WizardStep = CurrentTag() - 2;
    Button3Click();
}

void TForm4::TabClick(int index) {
    // The index is -1 when the click hit no tab.
    if (index < 0)
        return;
    ShowPage(index + 1);
    // Clicking the fourth tab, index 3, sets step 3, so Button3Click makes the checks for page 4
    // and does the work of arriving there.
    WizardStep = index;  // the page's tag less one
    Button3Click();
}

void TForm4::TreeView1Click(QTreeWidgetItem* item) {
    // currentItemChanged passes null when no item is current any more.
    if (!item)
        return;
    const int tag = item->data(0, Qt::UserRole).toInt();
    Button4->setEnabled(tag != 0);
    // StartUnit reads the tag from the button it is given, so Button4 has to carry the chosen
    // tool's tag before it is clicked.
    Button4->setProperty(kTagProperty, tag);
    Label3->setText(tag != 0 ? ToQString(Units[static_cast<std::size_t>(tag)].Description)
                             : QString());
    TreeView1->setAccessibleDescription(Label3->text());  // read out with the chosen tool
}

void TForm4::Button4Click() {
    main_->StartUnit(Button4);
}

void TForm4::ComboBox1Change(int index) {
    // "Custom" has an empty extension list; passing it on would replace the user's own choice with
    // nothing.
    if (index < 0 || index == kCustom)
        return;
    // Index 3, "Text+HTML", passes on htm, html and txt.
    main_->ReplaceExtensions(TypeChoices()[static_cast<std::size_t>(index)].extensions);
}

void TForm4::keyPressEvent(QKeyEvent* event) {
    // Esc closes the wizard when it is released, not when it is pressed.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the press here keeps it from QDialog::keyPressEvent, which would reject the
        // dialog at once.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm4::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        reject();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

}  // namespace qv
