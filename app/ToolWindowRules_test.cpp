// The rules every tool window keeps, side by side for all of them and in each shipped
// language: the message when no selected file is one the tool works on, what the status
// line and the progress bar show for a read-only file and for one that vanished, a Stop
// in the middle of a run, and the captions the language file gives the window's controls.
#include "app/AboutUnit.h"
#include "app/Unit1.h"
#include "app/Units.h"
#include "app/Wizard.h"
#include "core/FileOps.h"
#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"
#include "gui/ToolWindow.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"
#include "tools/mp3/Mp3Fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>

namespace qv {
namespace {

namespace fs = std::filesystem;

enum class Missing { LeftAlone, PassedOver };
enum class ReadOnly { LeftAloneWithStep, LeftAloneWithoutStep, Worked };

// A tool window, the files it works on, the options that make a run change them, and what
// it does with a read-only file and with one that is gone.
struct ToolRow {
    int tag;
    const char* process;  // the Process button and the status line
    const char* status;
    const char* ext;
    const char* emptyKey;  // the language key of its empty-list message
    Missing missing;
    ReadOnly readOnly;
    std::function<void(ToolWindow&)> configure;
};

template <typename T>
T* Find(ToolWindow& w, const char* name) {
    return test::Control<T>(w, name);
}

const std::vector<ToolRow>& Tools() {
    static const std::vector<ToolRow> rows = {
        {1, "Button1", "Label1", ".mp3", "NoMp3", Missing::PassedOver,
         ReadOnly::LeftAloneWithoutStep,
         [](ToolWindow& w) {
             Find<QCheckBox>(w, "CheckBox1")->setChecked(true);  // ID3v1
             Find<QLineEdit>(w, "Edit1")->setText("Title");
         }},
        {2, "Button1", "Label3", ".txt", "NoFiles", Missing::LeftAlone, ReadOnly::LeftAloneWithStep,
         [](ToolWindow& w) {
             Find<QRadioButton>(w, "RadioButton5")->setChecked(true);  // the advanced pass
             Find<QCheckBox>(w, "CheckBox11")->setChecked(true);       // double spaces
         }},
        {3, "Button1", "Label1", ".htm", "NoHTML", Missing::PassedOver, ReadOnly::LeftAloneWithStep,
         [](ToolWindow& w) { Find<QCheckBox>(w, "CheckBox2")->setChecked(false); }},
        {4, "Button6", "Label6", ".htm", "NoHTML", Missing::PassedOver, ReadOnly::LeftAloneWithStep,
         [](ToolWindow& w) { Find<QLineEdit>(w, "Edit2")->setText("FFFFFF"); }},
        {6, "Button1", "Label7", ".htm", "NoHTML", Missing::LeftAlone, ReadOnly::LeftAloneWithStep,
         [](ToolWindow& w) { Find<QLineEdit>(w, "Edit1")->setText("Title"); }},
        {8, "Button1", "Label3", ".txt", "NoFiles", Missing::PassedOver, ReadOnly::Worked,
         [](ToolWindow& w) { Find<QLineEdit>(w, "Edit1")->setText("x%%1"); }},
        {9, "Button1", "Label1", ".txt", "NoFiles", Missing::PassedOver,
         ReadOnly::LeftAloneWithStep,
         [](ToolWindow& w) { Find<QCheckBox>(w, "CheckBox4")->setChecked(false); }},
    };
    return rows;
}

// The program's folder with both shipped languages, the one in use chosen through the
// main window, and files made in a folder of their own.
class ToolRules : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        for (const char* name : {"English", "Russian"})
            app.WriteLanguage(name, test::ReadBytes(LanguageSource(name)));
        app.WriteSettings(std::string("[main]\nlang=") + GetParam() + "\nWizard=0\n");
        main = std::make_unique<TForm1>();
        fs::create_directories(dir());
    }
    static fs::path LanguageSource(const std::string& name) {
        return fs::path(QV_SOURCE_DIR) / "data" / "lang" / (name + ".ini");
    }
    fs::path dir() const { return app.path() / "files"; }
    // A text of section main of the language in use.
    QString Text(const char* key) const {
        return ToQString(ReadLanguageFile(LanguageSource(GetParam())).ReadString("main", key, ""));
    }
    std::unique_ptr<ToolWindow> Open(const ToolRow& row, std::vector<std::string>& files) {
        std::unique_ptr<ToolWindow> w = Units[row.tag].FormClass(main.get());
        w->applyLanguage();
        w->setSelectedFiles(&files);
        w->show();
        return w;
    }
    // n files of the row's kind, "f1.ext" ... , each a file the options change.
    std::vector<std::string> Make(const ToolRow& row, int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) {
            const fs::path path = dir() / ("f" + std::to_string(i) + row.ext);
            if (std::string(row.ext) == ".mp3") {
                if (mp3_.empty())
                    mp3_ = test::ReadBytes(
                        test::EncodeMp3(app.path(), "tone.mp3", 44100, 1, "-b 64", 0.3));
                test::WriteBytes(path, mp3_);
            } else if (std::string(row.ext) == ".htm") {
                test::WriteBytes(path,
                                 "<html><head><title>Old</title></head><body>a  b</body>"
                                 "</html>\r\n");
            } else {
                test::WriteBytes(path, "a  b\r\n");
            }
            out.push_back(path.string());
        }
        return out;
    }
    // Which of the files still hold what they held (a renamed or converted file does not).
    static std::vector<bool> Untouched(const std::map<std::string, std::string>& before) {
        std::vector<bool> out;
        for (const auto& [path, bytes] : before)
            out.push_back(fs::exists(path) && test::ReadBytes(path) == bytes);
        return out;
    }
    static std::map<std::string, std::string> Contents(const std::vector<std::string>& files) {
        std::map<std::string, std::string> out;
        for (const std::string& f : files) {
            if (fs::exists(f))
                out[f] = test::ReadBytes(f);
        }
        return out;
    }
    // Presses Process and records, at each step of the progress bar, its value and the
    // status line; act runs at each step.
    struct Step {
        int percent;
        QString status;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> Run(const ToolRow& row, ToolWindow& w,
                          const std::function<void(int)>& act = {}) {
        std::vector<Step> steps;
        auto* progress = w.findChild<QProgressBar*>("ProgressBar1");
        auto* status = StatusLine(row, w);
        QObject::connect(progress, &QProgressBar::valueChanged, &w, [&](int value) {
            if (value == 0)
                return;
            steps.push_back({value, status->text()});
            if (act)
                act(value);
        });
        ProcessButton(row, w)->click();
        return steps;
    }
    static QPushButton* ProcessButton(const ToolRow& row, ToolWindow& w) {
        return Find<QPushButton>(w, row.process);
    }
    static QLabel* StatusLine(const ToolRow& row, ToolWindow& w) {
        return Find<QLabel>(w, row.status);
    }
    QString Processing(const std::string& path) const {
        return Text("processing") + ToQString(path);
    }
    QString Counts(const char* key, std::initializer_list<int> numbers) const {
        std::string line = FromQString(Text(key));
        for (int n : numbers)
            line.replace(line.find("%d"), 2, std::to_string(n));
        return ToQString(line);
    }

    test::AppFolder app;
    std::unique_ptr<TForm1> main;

  private:
    std::string mp3_;
};

// A window given no file it works on says so in its language, with the error caption,
// and stays idle.
TEST_P(ToolRules, NoFileToWorkOnGivesTheToolsEmptyListMessage) {
    std::vector<ToolRow> rows = Tools();
    rows.push_back(
        {5, "Button1", "Label1", ".htm", "NoHTML", Missing::PassedOver, ReadOnly::Worked, {}});
    for (const ToolRow& row : rows) {
        SCOPED_TRACE(Units[row.tag].Id);
        // Tools that keep a kind of file are given a page of another kind; the others
        // nothing at all.
        test::WriteBytes(dir() / "notes.zzz", "a  b\r\n");
        std::vector<std::string> files;
        if (std::string(row.emptyKey) != "NoFiles")
            files.push_back((dir() / "notes.zzz").string());
        QString text, caption;
        test::OnNextModal([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text = box->text();
                caption = box->windowTitle();
            }
        });
        std::unique_ptr<ToolWindow> w = Open(row, files);
        if (row.tag == 5)
            QTest::qWait(700);  // quick info lists by itself half a second after it opens
        else
            ProcessButton(row, *w)->click();
        QTest::qWait(50);
        EXPECT_EQ(text, Text(row.emptyKey));
        EXPECT_EQ(caption, Text("error"));
        EXPECT_FALSE(w->running());
        if (row.tag != 5) {
            EXPECT_EQ(ProcessButton(row, *w)->text(), Text("process"));
            EXPECT_EQ(StatusLine(row, *w)->text(), Text("waiting"));
        }
        EXPECT_EQ(test::ReadBytes(dir() / "notes.zzz"), "a  b\r\n");
    }
}

// Four files, the second read-only and the third gone before the run: the status line and
// the progress bar show each file the tool does not pass over, the read-only one is left as
// it was where the tool leaves such files alone, and the status line ends with the counts.
TEST_P(ToolRules, ReadOnlyAndVanishedFilesFollowTheToolsRules) {
    for (const ToolRow& row : Tools()) {
        SCOPED_TRACE(Units[row.tag].Id);
        fs::remove_all(dir());
        fs::create_directories(dir());
        std::vector<std::string> files = Make(row, 4);
        const std::vector<std::string> listed = files;
        ASSERT_EQ(chmod(files[1].c_str(), 0444), 0);
        fs::remove(files[2]);
        const auto before = Contents(files);
        std::unique_ptr<ToolWindow> w = Open(row, files);
        row.configure(*w);
        const std::vector<Step> steps = Run(row, *w);

        std::vector<Step> expected = {{25, Processing(listed[0])}};
        if (row.readOnly != ReadOnly::LeftAloneWithoutStep)
            expected.push_back({50, Processing(listed[1])});
        if (row.missing == Missing::LeftAlone)
            expected.push_back({75, Processing(listed[2])});
        expected.push_back({100, Processing(listed[3])});
        EXPECT_EQ(steps, expected);

        const bool readOnlyWorked = row.readOnly == ReadOnly::Worked;
        const int worked = readOnlyWorked ? 3 : 2;
        EXPECT_EQ(StatusLine(row, *w)->text(), Counts("Summary", {worked, 4 - worked, 0}));
        // before holds f1, f2 and f4, in order.
        EXPECT_EQ(Untouched(before), (std::vector<bool>{false, !readOnlyWorked, false}));
        EXPECT_FALSE(fs::exists(listed[2])) << "a file that was gone is not made";
        chmod(listed[1].c_str(), 0644);
    }
}

// A window with a Preview shows the change in a view whose Close button speaks the language
// in use, as every caption.
TEST_P(ToolRules, ThePreviewsCloseButtonSpeaksTheLanguageInUse) {
    int previews = 0;
    for (const ToolRow& row : Tools()) {
        SCOPED_TRACE(Units[row.tag].Id);
        fs::remove_all(dir());
        fs::create_directories(dir());
        std::vector<std::string> files = Make(row, 1);
        std::unique_ptr<ToolWindow> w = Open(row, files);
        if (!w->findChild<QAbstractButton*>("PreviewButton"))
            continue;
        row.configure(*w);
        ++previews;
        EXPECT_EQ(test::PressPreview(*w).close, WithoutMnemonics(Text("close")));
    }
    EXPECT_EQ(previews, 3);  // the cleaner, the passport and the colour manager
}

// Stop pressed while the second of four files is in hand: the run ends after it, the files
// after it stay as they were, and the status line says the run was stopped.
TEST_P(ToolRules, StopEndsTheRunAfterTheFileInHand) {
    for (const ToolRow& row : Tools()) {
        SCOPED_TRACE(Units[row.tag].Id);
        fs::remove_all(dir());
        fs::create_directories(dir());
        std::vector<std::string> files = Make(row, 4);
        const auto before = Contents(files);
        std::unique_ptr<ToolWindow> w = Open(row, files);
        row.configure(*w);
        QPushButton* process = ProcessButton(row, *w);
        QString caption;
        const std::vector<Step> steps = Run(row, *w, [&](int percent) {
            if (percent == 50) {
                caption = process->text();
                process->click();  // the button reads Stop while the run lasts
            }
        });
        EXPECT_EQ(caption, Text("stop"));
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps.back().percent, 50);
        EXPECT_EQ(Untouched(before), (std::vector<bool>{false, false, true, true}));
        EXPECT_EQ(StatusLine(row, *w)->text(), Counts("Stopped", {2, 0, 0, 2}));
        EXPECT_EQ(process->text(), Text("process"));
        EXPECT_FALSE(w->running());
    }
}

// The text a control shows as its caption, as the language file writes it.
QString RawCaption(QObject* obj) {
    if (auto* button = qobject_cast<QAbstractButton*>(obj))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(obj))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(obj))
        return group->title();
    if (auto* menu = qobject_cast<QMenu*>(obj))
        return menu->title();
    if (auto* action = qobject_cast<QAction*>(obj))
        return action->text();
    if (auto* page = qobject_cast<QWidget*>(obj)) {
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(page) >= 0)
            return tabs->tabText(tabs->indexOf(page));
    }
    return {};
}

// Every window shows the captions its section of the language file gives its controls, and
// the title it gives the window, once it is open (nothing the window does at its opening
// puts its own texts back).
TEST_P(ToolRules, WindowsShowTheCaptionsOfTheirLanguageSection) {
    const IniFile lang = ReadLanguageFile(LanguageSource(GetParam()));
    struct Window {
        std::string section;
        std::function<QWidget*(std::unique_ptr<QWidget>&)> open;
        // The wizard is looked at unshown: shown, it holds the main window's controls,
        // whose names its own controls share.
        bool show = true;
    };
    std::vector<Window> windows = {
        {"main", [this](std::unique_ptr<QWidget>&) -> QWidget* { return main.get(); }},
        {"wizard",
         [this](std::unique_ptr<QWidget>& holder) {
             holder = std::make_unique<TForm4>(main.get());
             return holder.get();
         },
         false},
        {"About",
         [this](std::unique_ptr<QWidget>& holder) {
             holder = std::make_unique<TAbout>(main.get());
             ApplyLangToUnit(holder.get(), "About");
             return holder.get();
         }},
    };
    for (int tag = 1; tag <= kLastUnitTag; ++tag) {
        if (!Units[tag].FormClass)
            continue;
        windows.push_back({Units[tag].Id, [this, tag](std::unique_ptr<QWidget>& holder) {
                               std::unique_ptr<ToolWindow> w = Units[tag].FormClass(main.get());
                               w->applyLanguage();
                               holder = std::move(w);
                               return holder.get();
                           }});
    }
    for (const Window& window : windows) {
        SCOPED_TRACE(window.section);
        std::unique_ptr<QWidget> holder;
        QWidget* w = window.open(holder);
        if (window.show) {
            w->show();
            QTest::qWait(20);
        }
        int checked = 0;
        for (const std::string& key : lang.ReadSection(window.section)) {
            const QString value = ToQString(lang.ReadString(window.section, key, ""));
            if (key == "Title") {
                EXPECT_EQ(w->windowTitle(), value);
                ++checked;
                continue;
            }
            QObject* control = nullptr;
            for (QObject* obj : w->findChildren<QObject*>()) {
                if (obj->objectName().compare(ToQString(key), Qt::CaseInsensitive) == 0) {
                    control = obj;
                    break;
                }
            }
            if (!control || RawCaption(control).isNull())
                continue;  // a text of the window's own, not a caption
            EXPECT_EQ(RawCaption(control), value) << key;
            ++checked;
        }
        EXPECT_GT(checked, 0);
        w->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolRules, ::testing::Values("English", "Russian"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace qv
