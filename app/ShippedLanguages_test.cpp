// The language files we ship must fit the windows: every key of a window's section names
// one of its controls of a captioned kind (a misspelt name would silently do nothing).
#include "app/AboutUnit.h"
#include "app/Unit1.h"
#include "app/Units.h"
#include "app/Wizard.h"
#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"
#include "gui/ToolWindow.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Keys of a section that are texts of the program rather than control captions.
const std::set<std::string> kTextKeys = {
    "process",         "processing", "waiting",    "stop",      "error",           "documentation",
    "information",     "NoFiles",    "NoHTML",     "NoMp3",     "CheckAllContain", "TypeNewExt",
    "TypeSmthToFirst", "NeedFolder", "NeedType",   "Caption1",  "Caption2",        "Caption3",
    "Caption4",        "Caption5",   "Caption6",   "Caption7",  "Caption8",        "Caption9",
    "FromBegin",       "FromEnd",    "NotChanged", "ColumnOld", "ColumnNew",       "BadExt",
    "NoOpener",        "Summary",    "Stopped",    "Title",     "GenreCurrent",    "GenreNone",
    "FilterJpeg",      "FilterGif",  "FilterPng",  "Type1",     "Type2",           "Type3",
    "Type4",           "Type5",      "Type6"};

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

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguage, ::testing::Values("English", "Russian"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace qv
