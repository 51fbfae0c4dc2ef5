// The language files we ship must fit the windows: every key of a window's section names
// one of its controls of a captioned kind (a misspelt name would silently do nothing).
#include "app/AboutUnit.h"
#include "app/Unit1.h"
#include "app/Units.h"
#include "app/WindowReport.h"
#include "app/Wizard.h"
#include "core/BatchReport.h"
#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"
#include "gui/ToolWindow.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Keys of a section that are texts of the program rather than control captions.
const std::set<std::string> kTextKeys = {
    "process",         "processing",      "waiting",     "stop",
    "error",           "documentation",   "information", "close",
    "NoFiles",         "NoHTML",          "NoMp3",       "CheckAllContain",
    "TypeNewExt",      "TypeSmthToFirst", "NeedFolder",  "NeedType",
    "Caption1",        "Caption2",        "Caption3",    "Caption4",
    "Caption5",        "Caption6",        "Caption7",    "Caption8",
    "Caption9",        "FromBegin",       "FromEnd",     "NotChanged",
    "ColumnOld",       "ColumnNew",       "BadExt",      "NoOpener",
    "Summary",         "Stopped",         "Title",       "GenreCurrent",
    "GenreNone",       "FilterJpeg",      "FilterGif",   "FilterPng",
    "UndoRun",         "KeepUndo",        "UndoThis",    "Undone",
    "NoRunsKept",      "NoChange",        "Type1",       "Type2",
    "Type3",           "Type4",           "Type5",       "Type6",
    "RunColumn1",      "RunColumn2",      "RunColumn3",  "RunColumn4",
    "RunColumn5",      "UndoneMark",      "ValuesFor",   "ValuesNone",
    "RunToolFilter",   "AllTools",        "UndoRuns",    "UndoOf",
    "RunFolderFilter", "RunFolderHint",   "NoRunsMatch"};

QObject* FindControl(QWidget* window, const std::string& key) {
    const QString name = ToQString(key);
    for (QObject* obj : window->findChildren<QObject*>()) {
        if (obj->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return obj;
    }
    return nullptr;
}

// Names the keys of section that do not name a captioned control of window.
std::vector<std::string> Misfits(QWidget* window, const IniFile& lang, const char* section,
                                 bool withMenus) {
    std::vector<std::string> out;
    for (const std::string& key : lang.ReadSection(section)) {
        if (kTextKeys.count(key))
            continue;
        QObject* control = FindControl(window, key);
        if (!control ||
            !SetControlCaption(control, ToQString(lang.ReadString(section, key, "")), withMenus)) {
            out.push_back(key);
        }
    }
    return out;
}

class ShippedLanguage : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        source_ = fs::path(QV_SOURCE_DIR) / "data" / "lang" / (std::string(GetParam()) + ".ini");
        app.WriteLanguage(GetParam(), test::ReadBytes(source_));
    }
    IniFile Lang() const { return IniFile(source_); }
    test::AppFolder app;

  private:
    fs::path source_;
};

TEST_P(ShippedLanguage, MainWindowKeysNameItsControls) {
    TForm1 form;
    EXPECT_EQ(Misfits(&form, Lang(), "main", true), std::vector<std::string>{});
    TAbout about;
    EXPECT_EQ(Misfits(&about, Lang(), "About", false), std::vector<std::string>{});
}

TEST_P(ShippedLanguage, WizardKeysNameItsControls) {
    TForm1 form;
    TForm4 wizard(&form);
    EXPECT_EQ(Misfits(&wizard, Lang(), "wizard", false), std::vector<std::string>{});
}

TEST_P(ShippedLanguage, ToolSectionsNameTheirWindowsControls) {
    for (int tag = 1; tag <= kLastUnitTag; ++tag) {
        if (!Units[tag].FormClass)
            continue;
        std::unique_ptr<ToolWindow> window = Units[tag].FormClass(nullptr);
        EXPECT_EQ(Misfits(window.get(), Lang(), Units[tag].Id.c_str(), false),
                  std::vector<std::string>{})
            << Units[tag].Id;
    }
}

// The cut captions of the window, readable in a test's failure.
std::vector<std::string> Cut(const QWidget* window) {
    std::vector<std::string> out;
    for (const QString& line : CutTexts(window))
        out.push_back(line.toStdString());
    return out;
}

// Every caption of every window shows whole in the language: no label, button, check box,
// tab or group title needs more room than it has (the display test checks the same on a
// real screen at two scales).
TEST_P(ShippedLanguage, EveryTextShowsWhole) {
    app.WriteSettings("[main]\nlang=" + std::string(GetParam()) + "\nWizard=0\n");
    TForm1 form;
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(Cut(&form), std::vector<std::string>{});
    for (int category = 11; category <= 14; ++category) {
        form.CategoryClick(category);
        EXPECT_EQ(Cut(&form), std::vector<std::string>{}) << "category " << category;
    }
    {
        TAbout about;
        ApplyLangToUnit(&about, "About");
        about.show();
        QApplication::processEvents();
        EXPECT_EQ(Cut(&about), std::vector<std::string>{});
    }
    {
        TForm4 wizard(&form);
        wizard.show();
        for (int page = 0; page < wizard.PageControl1->count(); ++page) {
            wizard.PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
            EXPECT_EQ(Cut(&wizard), std::vector<std::string>{}) << "wizard page " << page + 1;
        }
    }
    for (int tag = 1; tag <= kLastUnitTag; ++tag) {
        if (!Units[tag].FormClass)
            continue;
        std::unique_ptr<ToolWindow> window = Units[tag].FormClass(nullptr);
        window->applyLanguage();
        window->show();
        QApplication::processEvents();
        EXPECT_EQ(Cut(window.get()), std::vector<std::string>{}) << Units[tag].Id;
        // The status line shows the longest of its summaries whole too.
        if (window->statusLine()->isVisible()) {
            BatchResult stopped;
            stopped.outcome = BatchOutcome::Stopped;
            stopped.workedOn = 12345;
            stopped.leftAlone = 678;
            stopped.notReached = 90123;
            stopped.failures = {"/a", "/b"};
            window->showStatus(ToQString(SummaryLine(stopped, CurrentTexts)));
            QApplication::processEvents();
            EXPECT_EQ(Cut(window.get()), std::vector<std::string>{}) << Units[tag].Id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguage, ::testing::Values("English", "Russian"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace qv
