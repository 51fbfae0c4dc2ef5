// The tool launcher of the main window: category and tool buttons, and starting a tool
// window with the checked files of the list.
#include "app/FileListModel.h"
#include "app/Unit1.h"
#include "app/Units.h"
#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"
#include "gui/ToolWindow.h"
#include "i18n/QtText.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::AppFolder;

struct ShownButton {
    QString caption;
    int tag;
    QString hint;
    bool operator==(const ShownButton&) const = default;
};

std::vector<ShownButton> ShownToolButtons(const TForm1& form) {
    std::vector<ShownButton> out;
    for (int n = 15; n <= 19; ++n) {
        const QPushButton* b = form.Buttons[n];
        if (!b->isHidden())
            out.push_back({b->text(), b->property("Tag").toInt(), b->toolTip()});
    }
    return out;
}

void PrintTo(const ShownButton& b, std::ostream* os) {
    *os << b.caption.toStdString() << "/" << b.tag << "/" << b.hint.toStdString();
}

TEST(Launcher, CategoryButtonsShowTheirToolsWithTagsAndHints) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n[Description]\n1=Tags\n3=To text\n9=To page\n");
    app.WriteLanguage("Other", "[main]\n[Description]\n1=Etiketten\n");
    TForm1 form;
    const QString none = "No description";
    struct Case {
        int button;
        std::vector<ShownButton> shown;
    };
    const Case cases[] = {
        {12,
         {{"html to text", 3, "To text"},
          {"html color manager", 4, none},
          {"html quick info", 5, none},
          {"html passport", 6, none},
          {"text to html", 9, "To page"}}},
        {13, {{"mp3 tag editor", 1, "Tags"}}},
        {11, {{"cleaner && replacer", 2, none}}},
        {14, {{"renamer", 8, none}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QTest::mouseClick(form.Buttons[c.button], Qt::LeftButton);
        EXPECT_EQ(ShownToolButtons(form), c.shown);
    }

    // The doubled ampersand shows as one and marks no access key.
    QTest::mouseClick(form.Buttons[11], Qt::LeftButton);
    EXPECT_TRUE(form.Buttons[15]->shortcut().isEmpty());

    // Captions are set anew at every category click, whatever a language gave the button;
    // hints follow a language change only at the next category click.
    QTest::mouseClick(form.Buttons[13], Qt::LeftButton);
    form.Buttons[15]->setText("Something else");
    for (QAction* entry : form.Language1->actions()) {
        if (entry->data().toByteArray() == "Other")
            entry->trigger();
    }
    EXPECT_EQ(ShownToolButtons(form), (std::vector<ShownButton>{{"Something else", 1, "Tags"}}));
    QTest::mouseClick(form.Buttons[13], Qt::LeftButton);
    EXPECT_EQ(ShownToolButtons(form),
              (std::vector<ShownButton>{{"mp3 tag editor", 1, "Etiketten"}}));
}

// A tool that only records the paths a run gives it, and an option read at creation.
class RecordTool : public BatchTool {
  public:
    const char* Id() const override { return "HTMLColor"; }
    SkipRules Rules() const override { return {}; }
    void ProcessFile(const std::string& path, FileContext&) override { processed.push_back(path); }
    void LoadOptions(const IniFile& s) override { marker = s.ReadString(Id(), "Marker", ""); }
    void SaveOptions(IniFile&) const override {}

    std::vector<std::string> processed;
    std::string marker;
};

class RecordWindow : public ToolWindow {
  public:
    explicit RecordWindow(QWidget* parent) : ToolWindow(std::make_unique<RecordTool>(), parent) {
        makeFrame("Button1", "Label1", "ProgressBar1");
    }
    RecordTool& record() { return static_cast<RecordTool&>(tool()); }
};

// Puts a test window in a registry row for the length of a test.
class RegisteredWindow {
  public:
    RegisteredWindow(int tag, FormFactory factory) : tag_(tag), saved_(Units[tag].FormClass) {
        Units[tag].FormClass = std::move(factory);
    }
    ~RegisteredWindow() { Units[tag_].FormClass = saved_; }

  private:
    int tag_;
    FormFactory saved_;
};

class StartUnitTest : public ::testing::Test {
  protected:
    StartUnitTest() {
        app.WriteLanguage("English", "[main]\n[HTMLColor]\nButton1=Go\nLabel1=Idle\n");
        app.WriteSettings("[HTMLColor]\nMarker=loaded\n");
        dir = app.path() / "files";
        fs::create_directories(dir);
        // Sizes tell the files apart when the list is sorted by size.
        for (const auto& [name, size] : std::vector<std::pair<const char*, int>>{
                 {"c.txt", 1}, {"a.txt", 5}, {"e.txt", 2}, {"b.txt", 4}, {"d.txt", 3}})
            test::WriteBytes(dir / name, std::string(static_cast<std::size_t>(size), 'x'));
        form = std::make_unique<TForm1>();
        form->ReceiveFolder(PathToQString(dir));
        auto* ext = new QListWidgetItem("txt", form->CheckListBox2);
        ext->setCheckState(Qt::Checked);
    }

    void Search() { QTest::mouseClick(form->Buttons[8], Qt::LeftButton); }

    // Opens "html color manager"; returns what the window saw and what a run processed.
    struct Start {
        std::vector<std::string> selected, processed;
        QString processCaption, statusCaption;
        std::string marker;
        bool wasInstance = false;
    };
    Start StartColorTool() {
        Start seen;
        QPointer<QWidget> window;
        test::OnNextModal([&](QWidget* modal) {
            auto* w = dynamic_cast<RecordWindow*>(modal);
            ASSERT_NE(w, nullptr);
            window = w;
            seen.wasInstance = Units[4].FormInstance == w;
            ASSERT_NE(SelectedFiles, nullptr);
            seen.selected = *SelectedFiles;
            seen.processCaption = w->findChild<QPushButton*>("Button1")->text();
            seen.statusCaption = w->findChild<QLabel*>("Label1")->text();
            seen.marker = w->record().marker;
            if (!seen.selected.empty())  // an empty list answers with a message box
                w->processClicked();
            seen.processed = w->record().processed;
        });
        QTest::mouseClick(form->Buttons[12], Qt::LeftButton);
        QTest::mouseClick(form->Buttons[16], Qt::LeftButton);
        EXPECT_TRUE(window.isNull()) << "the window is destroyed after it closes";
        EXPECT_EQ(SelectedFiles, nullptr);
        EXPECT_EQ(Units[4].FormInstance, nullptr);
        return seen;
    }

    std::vector<std::string> Paths(std::initializer_list<const char*> names) const {
        std::vector<std::string> out;
        for (const char* n : names)
            out.push_back((dir / n).string());
        return out;
    }

    AppFolder app;
    RegisteredWindow registered{
        4, [](QWidget* parent) { return std::make_unique<RecordWindow>(parent); }};
    fs::path dir;
    std::unique_ptr<TForm1> form;
};

TEST_F(StartUnitTest, TheToolGetsExactlyTheCheckedPathsInListOrder) {
    Search();
    // Sorted by size, smallest first, with b.txt and e.txt unchecked.
    form->ListView1->header()->sectionClicked(2);
    for (int row = 0; row < form->FileList->rowCount(); ++row) {
        const std::string& p = form->FileList->Row(row).path;
        form->FileList->SetChecked(row, !p.ends_with("b.txt") && !p.ends_with("e.txt"));
    }
    const Start seen = StartColorTool();
    EXPECT_TRUE(seen.wasInstance);
    EXPECT_EQ(seen.selected, Paths({"c.txt", "d.txt", "a.txt"}));
    EXPECT_EQ(seen.processed, seen.selected);
    // Created with its options, then given the language section named by the tool's id.
    EXPECT_EQ(seen.marker, "loaded");
    EXPECT_EQ(seen.processCaption, "Go");
    EXPECT_EQ(seen.statusCaption, "Idle");

    // Unsorted: the order of the search.
    Search();
    std::vector<std::string> listed = form->FileList->CheckedPaths();
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(StartColorTool().selected, listed);
}

TEST_F(StartUnitTest, AFileListedTwiceReachesTheToolTwice) {
    // Two equal folder entries are both searched when subfolders are left out.
    auto* again = new QListWidgetItem(form->CheckListBox1->item(0)->text(), form->CheckListBox1);
    again->setCheckState(Qt::Checked);
    form->CheckBox1->setChecked(false);
    Search();
    form->ListView1->header()->sectionClicked(1);
    for (int row = 0; row < form->FileList->rowCount(); ++row) {
        form->FileList->SetChecked(row, form->FileList->Row(row).path.ends_with("a.txt"));
    }
    const Start seen = StartColorTool();
    EXPECT_EQ(seen.selected, Paths({"a.txt", "a.txt"}));
    EXPECT_EQ(seen.processed, seen.selected);
}

TEST_F(StartUnitTest, NoCheckedFileStillOpensTheWindow) {
    const Start seen = StartColorTool();
    EXPECT_TRUE(seen.selected.empty());
    EXPECT_TRUE(seen.processed.empty());
}

TEST(Launcher, ToolButtonsOpenTheRegisteredWindows) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    TForm1 form;
    struct Case {
        int category, tool;
        const char* windowClass;
    };
    const Case cases[] = {
        {11, 15, "qv::TCleanRepl1"},
        {12, 15, "qv::THTML2Text1"},
        {12, 19, "qv::TText2HTML1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowClass);
        QString opened;
        test::OnNextModal([&](QWidget* modal) { opened = modal->metaObject()->className(); });
        QTest::mouseClick(form.Buttons[c.category], Qt::LeftButton);
        QTest::mouseClick(form.Buttons[c.tool], Qt::LeftButton);
        EXPECT_EQ(opened, c.windowClass);
    }
}

}  // namespace
}  // namespace qv
