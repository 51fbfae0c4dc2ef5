// The start-up wizard on the real main window: its pages and their checks, the file-type
// choice, the tool tree, "Run unit", the controls it borrows and gives back, its setting,
// and when the main window opens it.
#include "app/Wizard.h"

#include "app/FileListModel.h"
#include "app/Unit1.h"
#include "app/Units.h"
#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"
#include "gui/ToolWindow.h"
#include "i18n/QtText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::AppFolder;

class WizardTest : public ::testing::Test {
  protected:
    WizardTest() {
        app.WriteLanguage("English",
                          "[main]\nerror=Error\nNoFiles=No files found\n"
                          "[Description]\n6=Titles and meta tags\n");
        dir = app.path() / "files";
        fs::create_directories(dir);
        for (const char* name : {"a.htm", "b.html", "c.txt"})
            test::WriteBytes(dir / name, "<p>x</p>\n");
        form = std::make_unique<TForm1>();
        form->WizardOffered = true;
    }

    // Where every control the wizard borrows stands in the main window.
    std::map<QWidget*, std::pair<QWidget*, QRect>> Places() const {
        std::map<QWidget*, std::pair<QWidget*, QRect>> places;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 form->CheckListBox1, form->CheckListBox2, form->CheckBox1, form->ListView1,
                 form->Buttons[1], form->Buttons[2], form->Buttons[3], form->Buttons[4],
                 form->Buttons[5], form->Buttons[6], form->Buttons[7], form->Buttons[9],
                 form->Buttons[10]})
            places[w] = {w->parentWidget(), w->geometry()};
        return places;
    }

    void CheckFolder() { form->ReceiveFolder(PathToQString(dir)); }

    // Presses Next and returns the text of the message box it showed (empty when none).
    static QString Next(TForm4& w) {
        QString text;
        test::OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box && box->objectName() != "sentinel")
                text = box->windowTitle() + ": " + box->text();
        });
        w.Button3->click();
        QApplication::processEvents();
        if (text.isEmpty()) {
            // No box: the watcher waits for one; give it one of its own.
            QMessageBox sentinel;
            sentinel.setObjectName("sentinel");
            sentinel.exec();
        }
        return text;
    }

    static int Page(const TForm4& w) { return w.PageControl1->currentIndex() + 1; }

    std::vector<QString> Extensions() const {
        std::vector<QString> out;
        for (int i = 0; i < form->CheckListBox2->count(); ++i) {
            const QListWidgetItem* item = form->CheckListBox2->item(i);
            out.push_back((item->checkState() == Qt::Checked ? "1 " : "0 ") + item->text());
        }
        return out;
    }

    AppFolder app;
    fs::path dir;
    std::unique_ptr<TForm1> form;
};

TEST_F(WizardTest, NextChecksTheChoicesOnTheWayToEachPage) {
    TForm4 w(form.get());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Quorvane wizard");
    EXPECT_EQ(Page(w), 1);
    EXPECT_FALSE(w.Button2->isEnabled());
    EXPECT_EQ(Next(w), "");
    EXPECT_EQ(Page(w), 2);
    EXPECT_TRUE(w.Button2->isEnabled());
    EXPECT_EQ(Next(w), "Error: You must specify at least one folder");
    EXPECT_EQ(Page(w), 2);
    EXPECT_EQ(WizardStep, 2);

    CheckFolder();
    EXPECT_EQ(Next(w), "");
    EXPECT_EQ(Page(w), 3);
    EXPECT_EQ(Next(w), "Error: You must specify at least one type of files");
    EXPECT_EQ(Page(w), 3);

    // "HTML files" fills the extension list; "Custom" afterwards leaves it.
    w.ComboBox1->setCurrentIndex(1);
    w.ComboBox1Change(1);
    EXPECT_EQ(Extensions(), (std::vector<QString>{"1 htm", "1 html"}));
    w.ComboBox1->setCurrentIndex(5);
    w.ComboBox1Change(5);
    EXPECT_EQ(Extensions(), (std::vector<QString>{"1 htm", "1 html"}));

    EXPECT_EQ(Next(w), "");  // the search runs
    EXPECT_EQ(Page(w), 4);
    EXPECT_EQ(form->FileList->rowCount(), 2);
    form->FileList->SetChecked(0, false);

    EXPECT_EQ(Next(w), "");
    EXPECT_EQ(Page(w), 5);
    // Back from Units searches again: every file checked again.
    EXPECT_EQ(form->FileList->Row(0).checked, false);
    w.Button2->click();
    EXPECT_EQ(Page(w), 4);
    EXPECT_EQ(form->FileList->Row(0).checked, true);
    EXPECT_EQ(Next(w), "");
    EXPECT_EQ(Page(w), 5);
    w.Button3->click();  // Next on the last page finishes
    EXPECT_FALSE(w.isVisible());
}

TEST_F(WizardTest, TabClicksGoThroughTheSameChecks) {
    TForm4 w(form.get());
    w.show();
    // Units with no folder: the message, and the page where a folder is chosen.
    QString text;
    test::OnNextModal([&](QWidget* modal) { text = static_cast<QMessageBox*>(modal)->text(); });
    w.TabClick(4);
    EXPECT_EQ(text, "You must specify at least one folder");
    EXPECT_EQ(Page(w), 2);

    // With a folder and a type already checked, Units is reached without a search.
    CheckFolder();
    form->ReplaceExtensions({"txt"});
    w.TabClick(4);
    EXPECT_EQ(Page(w), 5);
    EXPECT_EQ(form->FileList->rowCount(), 0);
    w.TabClick(3);  // the search page runs the search
    EXPECT_EQ(Page(w), 4);
    EXPECT_EQ(form->FileList->rowCount(), 1);
}

TEST_F(WizardTest, TheTreeShowsCategoriesFromTheMainWindowAndToolDescriptions) {
    app.WriteLanguage("English",
                      "[main]\nButton12=HTML tools\n[Description]\n6=Titles and meta tags\n");
    form = std::make_unique<TForm1>();
    TForm4 w(form.get());
    w.show();
    QTreeWidgetItem* html = w.TreeView1->topLevelItem(1);
    EXPECT_EQ(html->text(0), "HTML tools");
    EXPECT_EQ(w.TreeView1->topLevelItem(0)->child(0)->text(0), "cleaner and replacer");
    QTreeWidgetItem* passport = html->child(3);
    EXPECT_EQ(passport->text(0), "html passport");

    w.TreeView1Click(passport);
    EXPECT_TRUE(w.Button4->isEnabled());
    EXPECT_EQ(w.Button4->property("Tag").toInt(), 6);
    EXPECT_EQ(w.Label3->text(), "Titles and meta tags");
    w.TreeView1Click(html);
    EXPECT_FALSE(w.Button4->isEnabled());
    EXPECT_EQ(w.Label3->text(), "");
}

TEST_F(WizardTest, RunUnitOpensTheToolOverTheWizard) {
    CheckFolder();
    form->ReplaceExtensions({"htm"});
    TForm4 w(form.get());
    w.show();
    w.TabClick(3);
    w.TabClick(4);
    w.TreeView1Click(w.TreeView1->topLevelItem(1)->child(0));  // html to text
    QString opened;
    std::vector<std::string> selected;
    test::OnNextModal([&](QWidget* modal) {
        opened = modal->metaObject()->className();
        selected = *SelectedFiles;
    });
    w.Button4->click();
    EXPECT_EQ(opened, "qv::THTML2Text1");
    EXPECT_EQ(selected, std::vector<std::string>{(dir / "a.htm").string()});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Page(w), 5);
}

TEST_F(WizardTest, EveryCloseStoresTheBoxAndGivesTheControlsBack) {
    const auto places = Places();
    const std::function<void(TForm4&)> closes[] = {
        [](TForm4& w) { w.Button1->click(); },
        [](TForm4& w) { w.close(); },
        [](TForm4& w) {
            QTest::keyPress(w.CheckBox1, Qt::Key_Escape);
            QTest::keyRelease(w.CheckBox1, Qt::Key_Escape);
        },
        // Esc on a borrowed control closes the wizard too.
        [this](TForm4&) {
            QTest::keyPress(form->CheckListBox2, Qt::Key_Escape);
            QTest::keyRelease(form->CheckListBox2, Qt::Key_Escape);
        },
    };
    for (const auto& close : closes) {
        auto w = std::make_unique<TForm4>(form.get());
        w->show();
        EXPECT_EQ(form->CheckListBox1->parentWidget(), w->TabSheet[2]);
        EXPECT_EQ(form->CheckListBox1->y(), 30);
        EXPECT_EQ(form->ListView1->parentWidget(), w->Panel1);
        EXPECT_EQ(form->Buttons[10]->geometry(), QRect(176, 84, 129, 25));
        EXPECT_TRUE(w->CheckBox1->isChecked());  // no setting yet: on
        w->CheckBox1->setChecked(false);
        close(*w);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(Places(), places);
        EXPECT_EQ(IniFile(app.Settings()).ReadString("main", "Wizard", ""), "0");
        app.WriteSettings("[main]\nWizard=1\n");
    }
}

TEST_F(WizardTest, TheMainWindowOpensItOnceAtItsFirstShowingAndByItsMenu) {
    auto main = std::make_unique<TForm1>();
    int opened = 0;
    bool mainVisible = true;
    const auto closeWizard = [&](QWidget* modal) {
        ASSERT_NE(qobject_cast<TForm4*>(modal), nullptr);
        ++opened;
        mainVisible = main->isVisible();
        static_cast<TForm4*>(modal)->CheckBox1->setChecked(true);
    };
    test::OnNextModal(closeWizard);
    main->show();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(mainVisible);  // before the main window appears
    EXPECT_TRUE(main->WizardOffered);
    main->hide();
    main->show();
    EXPECT_EQ(opened, 1);

    test::OnNextModal(closeWizard);
    main->findChild<QAction*>("Wizard1")->trigger();
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(mainVisible);
    EXPECT_TRUE(main->isVisible());

    // With the setting off, the first showing opens no wizard.
    app.WriteSettings("[main]\nWizard=0\n");
    auto quiet = std::make_unique<TForm1>();
    quiet->show();
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(quiet->isVisible());
}

}  // namespace
}  // namespace qv
