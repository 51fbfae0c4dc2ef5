// Applying a language section to a tool window or the wizard: which kinds of controls
// take captions, and the renamer's two direction items.
#include "i18n/Languages.h"
#include "gui/GuiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::AppFolder;

// A small window with one control of each kind a tool window may hold.
struct ToolWindow {
    // Declared first because members are initialized in order and the controls below take it as
    // parent. It owns them, so the raw pointers need no deletion.
    QWidget window;
    QPushButton* button = Named(new QPushButton("button", &window), "Button1");
    QLabel* label = Named(new QLabel("label", &window), "Label1");
    QCheckBox* check = Named(new QCheckBox("check", &window), "CheckBox1");
    QRadioButton* radio = Named(new QRadioButton("radio", &window), "RadioButton1");
    QGroupBox* group = Named(new QGroupBox("group", &window), "GroupBox1");
    QTabWidget* tabs = Named(new QTabWidget(&window), "PageControl1");
    // The pages start without a parent; addTab puts them into the tab widget's inner stack, which
    // is where SetControlCaption looks for a tab page.
    QWidget* page1 = Named(new QWidget, "TabSheet1");
    QWidget* page2 = Named(new QWidget, "TabSheet2");
    QLineEdit* edit = Named(new QLineEdit("edit", &window), "Edit1");
    QComboBox* combo = Named(new QComboBox(&window), "ComboBox1");
    QMenuBar* bar = new QMenuBar(&window);
    QMenu* menu = Named(bar->addMenu("menu"), "File1");
    QAction* item = Named(menu->addAction("item"), "Open1");

    ToolWindow() {
        tabs->addTab(page1, "first");
        tabs->addTab(page2, "second");
    }

    // Returns the pointer with its own type, so that a control can be created and named in one
    // initializer.
    template <class T>
    static T* Named(T* obj, const char* name) {
        obj->setObjectName(name);
        return obj;
    }

    // The order has to match kApplied, entry by entry.
    QStringList Captions() const {
        return {button->text(), label->text(),    check->text(),       radio->text(),
                group->title(), tabs->tabText(0), tabs->tabText(1),    edit->text(),
                menu->title(),  item->text(),     combo->currentText()};
    }
    QStringList ComboItems() const {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
};

// The first two keys differ from the object names in letter case and must still match. TabSheet1
// has no key, Nothing1 names no control, and the "changed" values belong to kinds that must refuse
// them.
constexpr const char* kSectionKeys =
    "button1=Go\nLABEL1=Name\nCheckBox1=Deep\nRadioButton1=One\nGroupBox1=Options\n"
    "TabSheet2=Second page\nEdit1=changed\nComboBox1=changed\nFile1=changed\nOpen1=changed\n"
    "Nothing1=x\n";
// "first" stays for want of a key, and "edit", "menu" and "item" stay because tool windows are
// captioned without menus. The last text is empty, as the combo box has no items.
const QStringList kApplied = {"Go",          "Name", "Deep", "One",  "Options", "first",
                              "Second page", "edit", "menu", "item", ""};

TEST(ApplyLangToUnit, SetsCaptionsOfCaptionedKindsOnly) {
    AppFolder app;
    app.WriteLanguage("English", std::string("[CleanRepl]\n") + kSectionKeys);
    CurrentLanguage = "English";
    ToolWindow tool;
    ApplyLangToUnit(&tool.window, "CleanRepl");
    EXPECT_EQ(tool.Captions(), kApplied);
    // The value for ComboBox1 must not turn into a list item either.
    EXPECT_TRUE(tool.ComboItems().isEmpty());
}

// Button1 also stands in the section Renamer, so "Wrong" on the button would mean that the wrong
// section was read.
TEST(ApplyLang, TheWizardReadsItsOwnSection) {
    AppFolder app;
    app.WriteLanguage("English", std::string("[wizard]\n") + kSectionKeys +
                                     "FromBegin=x\n[Renamer]\nButton1=Wrong\n");
    CurrentLanguage = "English";
    ToolWindow wizard;
    ApplyLang(&wizard.window);
    EXPECT_EQ(wizard.Captions(), kApplied);
    EXPECT_TRUE(wizard.ComboItems().isEmpty());
}

TEST(ApplyLangToUnit, AMissingLanguageFileChangesNothing) {
    AppFolder app;
    // The name is a global that outlives a test, so each test here sets its own; no file was
    // written for this one.
    CurrentLanguage = "Gone";
    ToolWindow tool;
    const QStringList before = tool.Captions();
    ApplyLangToUnit(&tool.window, "CleanRepl");
    EXPECT_EQ(tool.Captions(), before);
}

}  // namespace
}  // namespace qv
