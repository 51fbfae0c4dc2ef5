// Keyboard-only use and screen readers, in every window and in each shipped language: Tab
// walks the controls in the order they stand (top to bottom, left to right), never sticks
// in a control, reaches every control a user can change, and every such control has a name
// a screen reader reads out, in the language of the interface.
#include "app/AboutUnit.h"
#include "app/FileListModel.h"
#include "app/Unit1.h"
#include "app/Units.h"
#include "app/Wizard.h"
#include "gui/GuiTestSupport.h"
#include "gui/ToolWindow.h"
#include "gui/UndoRunsDialog.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace qv {
namespace {

namespace fs = std::filesystem;

// A control a user changes or presses (the inner text box of a combo or spin box is part
// of it, not a control of its own).
bool IsInput(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w))
        return !qobject_cast<const QComboBox*>(w->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox*>(w->parentWidget());
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) ||
           (qobject_cast<const QAbstractItemView*>(w) && !qobject_cast<const QHeaderView*>(w));
}

QString Describe(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The control a focus widget belongs to (a combo box for its text box, ...).
QWidget* ControlOf(QWidget* focused, QWidget* window) {
    for (QWidget* w = focused; w && w != window; w = w->parentWidget()) {
        if (IsInput(w))
            return w;
    }
    return focused;
}

QRect PlaceIn(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// a stands before b when it is wholly above it, or beside it on the left.
bool Before(const QRect& a, const QRect& b) {
    const bool sameBand = a.top() <= b.bottom() && b.top() <= a.bottom();
    return a.bottom() < b.top() || (sameBand && a.right() < b.left());
}

struct Walk {
    std::vector<QWidget*> order;  // the controls Tab visits, from the first one
    QString stuck;                // a control that keeps Tab to itself
};

// Presses Tab from the first control of the window's focus chain until the focus comes
// back to it.
Walk TabThrough(QWidget* window) {
    Walk walk;
    QWidget* first = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled() &&
            !w->focusProxy()) {
            first = w;
            break;
        }
    }
    if (!first)
        return walk;
    int controls = 0;  // a window with one control keeps Tab there, rightly
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && w->isEnabled() &&
            !w->focusProxy() && w->window() == window && ControlOf(w, window) == w)
            ++controls;
    }
    first->setFocus(Qt::TabFocusReason);
    QWidget* at = ControlOf(QApplication::focusWidget(), window);
    for (int step = 0; step < 200 && at; ++step) {
        walk.order.push_back(at);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* next = ControlOf(QApplication::focusWidget(), window);
        if (next == at && controls > 1) {
            walk.stuck = Describe(at);
            break;
        }
        if (next == walk.order.front() || next == at)
            break;
        at = next;
    }
    return walk;
}

// Every value of a language file, as it can appear in a name.
std::set<QString> LanguageValues(const fs::path& file) {
    std::set<QString> out;
    const QString text = QString::fromUtf8(test::ReadBytes(file));
    for (QString line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.startsWith(QLatin1Char(';')))
            continue;
        QString value = line.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        out.insert(value.remove(QLatin1Char('&')).trimmed());
    }
    return out;
}

bool HasNonAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() > 127)
            return true;
    }
    return false;
}

// What a screen reader calls the control. A combo box's own name is its current entry (on
// Linux its label comes through the "label" relation): its label is what names it.
QString SpokenName(QWidget* w) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (!iface)
        return {};
    if (!qobject_cast<QComboBox*>(w))
        return iface->text(QAccessible::Name);
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
}

// What a test window needs: the program's folder with both shipped languages, the one in
// use chosen, and a few files found in a folder.
class Fixture {
  public:
    explicit Fixture(const char* language) : language_(language) {
        for (const char* name : {"English", "Russian"})
            app.WriteLanguage(name, test::ReadBytes(LanguageSource(name)));
        app.WriteSettings(std::string("[main]\nlang=") + language +
                          "\nWizard=0\n[Exts]\nhtm=1\nmp3=1\ntxt=1\n");
        fs::create_directories(app.path() / "pages");
        for (const char* name : {"a.htm", "b.mp3", "c.txt"})
            test::WriteBytes(app.path() / "pages" / name, "<html><body>x</body></html>\n");
    }
    static fs::path LanguageSource(const std::string& name) {
        return fs::path(QV_SOURCE_DIR) / "data" / "lang" / (name + ".ini");
    }
    // The main window with the folder searched, its list filled and checked.
    TForm1& Main() {
        if (!main_) {
            main_ =
                std::make_unique<TForm1>(QString::fromStdString((app.path() / "pages").string()));
            main_->Button8Click();
        }
        return *main_;
    }
    std::vector<std::string> files;
    test::AppFolder app;

  private:
    std::string language_;
    std::unique_ptr<TForm1> main_;
};

struct WindowCase {
    std::string name;
    // Makes the window to walk (owned by the fixture's main window or by the holder).
    std::function<QWidget*(Fixture&, std::unique_ptr<QWidget>& holder)> make;
};

std::vector<WindowCase> Windows() {
    std::vector<WindowCase> out;
    out.push_back({"MainWindow", [](Fixture& f, std::unique_ptr<QWidget>&) -> QWidget* {
                       TForm1& form = f.Main();
                       form.Buttons[12]->click();  // the HTML tools show
                       return &form;
                   }});
    // The wizard borrows controls of the main window and gives them back.
    out.push_back({"MainWindowAfterWizard", [](Fixture& f, std::unique_ptr<QWidget>&) {
                       TForm1& form = f.Main();
                       {
                           TForm4 wizard(&form);
                           wizard.show();
                           wizard.close();
                       }
                       form.Buttons[13]->click();
                       return static_cast<QWidget*>(&form);
                   }});
    out.push_back({"About", [](Fixture& f, std::unique_ptr<QWidget>& holder) {
                       auto about = std::make_unique<TAbout>(&f.Main());
                       ApplyLangToUnit(about.get(), "About");
                       holder = std::move(about);
                       return holder.get();
                   }});
    out.push_back({"UndoRuns", [](Fixture& f, std::unique_ptr<QWidget>& holder) {
                       holder = f.Main().MakeUndoRunsDialog();
                       return holder.get();
                   }});
    for (int page = 1; page <= 5; ++page) {
        out.push_back({"WizardPage" + std::to_string(page),
                       [page](Fixture& f, std::unique_ptr<QWidget>& holder) {
                           auto wizard = std::make_unique<TForm4>(&f.Main());
                           wizard->show();
                           wizard->PageControl1->setCurrentIndex(page - 1);
                           if (page == 5 && wizard->TreeView1->topLevelItemCount() > 0) {
                               // A tool chosen: "Run unit" can be pressed.
                               wizard->TreeView1->setCurrentItem(
                                   wizard->TreeView1->topLevelItem(1)->child(0));
                               wizard->TreeView1Click(wizard->TreeView1->currentItem());
                           }
                           holder = std::move(wizard);
                           return holder.get();
                       }});
    }
    for (int tag = 1; tag <= kLastUnitTag; ++tag) {
        if (!Units[tag].FormClass)
            continue;
        out.push_back({Units[tag].Id, [tag](Fixture& f, std::unique_ptr<QWidget>& holder) {
                           TForm1& form = f.Main();
                           std::unique_ptr<ToolWindow> window = Units[tag].FormClass(&form);
                           window->applyLanguage();
                           f.files = form.FileList->CheckedPaths();
                           window->setSelectedFiles(&f.files);
                           holder = std::move(window);
                           return holder.get();
                       }});
    }
    return out;
}

class KeyboardAndNames : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyboardAndNames, EveryWindowTabsInVisualOrderAndNamesEveryControl) {
    const std::string language = GetParam();
    const std::set<QString> texts = LanguageValues(Fixture::LanguageSource(language));
    for (const WindowCase& c : Windows()) {
        SCOPED_TRACE(c.name);
        Fixture fixture(language.c_str());
        std::unique_ptr<QWidget> holder;
        QWidget* window = c.make(fixture, holder);
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::qWait(50);  // previews and listings that start on showing

        const Walk walk = TabThrough(window);
        EXPECT_EQ(walk.stuck, QString()) << "Tab stays in this control";
        std::set<QWidget*> visited(walk.order.begin(), walk.order.end());

        // The walk goes forward through the window: no control comes before one visited
        // earlier.
        for (std::size_t i = 0; i < walk.order.size(); ++i) {
            for (std::size_t j = i + 1; j < walk.order.size(); ++j) {
                const QRect a = PlaceIn(walk.order[i], window);
                const QRect b = PlaceIn(walk.order[j], window);
                EXPECT_FALSE(Before(b, a))
                    << Describe(walk.order[j]).toStdString() << " is visited after "
                    << Describe(walk.order[i]).toStdString() << " but stands before it";
            }
        }

        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!IsInput(w) || !w->isVisibleTo(window))
                continue;
            const std::string control = Describe(w).toStdString();
            if (w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
                EXPECT_TRUE(visited.count(w)) << control << " is not reached by Tab";
            const QString name = SpokenName(w).trimmed();
            EXPECT_FALSE(name.isEmpty()) << control << " has no accessible name";
            // The title of the group around a field is what a screen reader falls back on
            // when the field has no name of its own.
            if (!qobject_cast<QAbstractButton*>(w)) {
                for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
                    if (auto* group = qobject_cast<QGroupBox*>(p)) {
                        EXPECT_NE(name, group->title().trimmed())
                            << control << " is named only by its group";
                        break;
                    }
                }
            }
            if (language != "English" && !name.isEmpty()) {
                EXPECT_TRUE(HasNonAscii(name) || texts.count(name))
                    << control << " is named \"" << name.toStdString()
                    << "\", a text that is not of the language in use";
            }
        }
        window->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, KeyboardAndNames, ::testing::Values("English", "Russian"),
                         [](const auto& info) { return std::string(info.param); });

// The file list tells a screen reader, row by row, whether a file is checked, and follows
// a check mark changed from the keyboard.
TEST(FileListAccess, RowsReportTheirCheckMarks) {
    Fixture fixture("English");
    TForm1& form = fixture.Main();
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_GE(form.FileList->rowCount(), 2);
    form.FileList->SetChecked(1, false);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form.ListView1);
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    const auto cellState = [&](int row) {
        QAccessibleInterface* cell = table->cellAt(row, 0);
        EXPECT_NE(cell, nullptr);
        return cell ? cell->state() : QAccessible::State();
    };
    EXPECT_TRUE(cellState(0).checkable);
    EXPECT_TRUE(cellState(0).checked);
    EXPECT_TRUE(cellState(1).checkable);
    EXPECT_FALSE(cellState(1).checked);
    EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name),
              form.FileList->data(form.FileList->index(1, 0), Qt::DisplayRole).toString());

    // Space on the current row changes its mark, and the cell says so.
    form.ListView1->setFocus();
    form.ListView1->setCurrentIndex(form.FileList->index(1, 0));
    QTest::keyClick(form.ListView1, Qt::Key_Space);
    EXPECT_TRUE(form.FileList->Row(1).checked);
    EXPECT_TRUE(cellState(1).checked);
}

// Process is pressed from the keyboard: by Enter from a field or an option, and by its
// mnemonic. With no file to work on, the press shows the tool's empty-list message.
TEST(KeyboardOnly, EnterAndTheMnemonicPressProcess) {
    for (int tag = 1; tag <= kLastUnitTag; ++tag) {
        if (!Units[tag].FormClass || tag == 5)  // quick info lists by itself, without Process
            continue;
        for (const bool mnemonic : {false, true}) {
            SCOPED_TRACE(Units[tag].Id + (mnemonic ? " Alt+P" : " Enter"));
            Fixture fixture("English");
            TForm1& form = fixture.Main();
            std::unique_ptr<ToolWindow> window = Units[tag].FormClass(&form);
            window->applyLanguage();
            std::vector<std::string> none;
            window->setSelectedFiles(&none);
            window->show();
            QApplication::setActiveWindow(window.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            // The first text field, or the first control where there is none.
            const auto fields = window->findChildren<QLineEdit*>(QRegularExpression("^Edit"));
            QWidget* from = fields.isEmpty() ? window->nextInFocusChain() : fields.front();
            from->setFocus(Qt::TabFocusReason);
            QString shown;
            test::OnNextModal([&](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal))
                    shown = box->text();
            });
            if (mnemonic)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::qWait(300);  // a mnemonic presses its button with a short animation
            EXPECT_TRUE(shown.startsWith("No ")) << shown.toStdString();
            EXPECT_TRUE(window->isVisible());
        }
    }
}

// Esc closes a tool window from any of its controls, but an Esc that closes the open list
// of a combo box closes only the list.
TEST(KeyboardOnly, EscClosesAToolWindowButNotWhenItClosesAList) {
    Fixture fixture("English");
    for (const bool listOpen : {true, false}) {
        SCOPED_TRACE(listOpen ? "list open" : "list closed");
        std::unique_ptr<ToolWindow> window = Units[1].FormClass(&fixture.Main());
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        auto* genre = window->findChild<QComboBox*>("Edit5");
        auto* box = window->findChild<QCheckBox*>("CheckBox5");
        ASSERT_TRUE(genre && box);
        QWidget* target = box;
        if (listOpen) {
            genre->setFocus();
            genre->showPopup();
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            QTest::keyPress(popup, Qt::Key_Escape);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            target = genre;
        } else {
            QTest::keyPress(target, Qt::Key_Escape);
        }
        QTest::keyRelease(target, Qt::Key_Escape);
        EXPECT_EQ(window->isVisible(), listOpen);
    }
}

// A tool is chosen in the wizard's tree with the arrow keys as with the mouse: its
// description shows and "Run unit" can be pressed.
TEST(KeyboardOnly, WizardToolTreeFollowsTheArrowKeys) {
    Fixture fixture("English");
    TForm4 wizard(&fixture.Main());
    wizard.show();
    wizard.PageControl1->setCurrentIndex(4);
    wizard.TreeView1->setFocus(Qt::TabFocusReason);
    wizard.TreeView1->setCurrentItem(wizard.TreeView1->topLevelItem(0));
    EXPECT_FALSE(wizard.Button4->isEnabled()) << "a category is no tool";
    QTest::keyClick(wizard.TreeView1, Qt::Key_Down);
    ASSERT_EQ(wizard.TreeView1->currentItem(), wizard.TreeView1->topLevelItem(0)->child(0));
    EXPECT_TRUE(wizard.Button4->isEnabled());
    EXPECT_EQ(wizard.Label3->text(), ToQString(Units[2].Description));
    EXPECT_EQ(wizard.TreeView1->accessibleDescription(), wizard.Label3->text());
}

// A colour swatch opens the colour dialog from the keyboard, as a click on it does.
TEST(KeyboardOnly, ColourSwatchOpensItsDialogBySpace) {
    Fixture fixture("English");
    std::unique_ptr<ToolWindow> window = Units[4].FormClass(&fixture.Main());
    window->show();
    QWidget* swatch = window->findChild<QWidget*>("Panel2");
    ASSERT_NE(swatch, nullptr);
    EXPECT_TRUE(swatch->focusPolicy() & Qt::TabFocus);
    bool opened = false;
    test::OnNextModal([&](QWidget* modal) { opened = qobject_cast<QColorDialog*>(modal); });
    swatch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(swatch, Qt::Key_Space);
    EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace qv
