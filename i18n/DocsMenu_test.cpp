// The Help menu built from the documentation sets under "Docs", on the real main window.
#include "i18n/DocsMenu.h"
#include "app/Unit1.h"
#include "gui/GuiTestSupport.h"
#include "i18n/QtText.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::AppFolder;

// The Help menu's entries as text; a separator reads "-".
QStringList HelpEntries(const TForm1& form) {
    QStringList out;
    for (const QAction* a : form.Help1->actions())
        out << (a->isSeparator() ? "-" : a->text());
    return out;
}

// Two of the four things under Docs may become entries: ".drafts" is left out for its leading dot
// and notes.txt because it is no folder.
TEST(HelpMenu, ListsTheDocumentationSetsThenASeparatorAndAbout) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\ndocumentation=Help\nButton20=Info\n");
    app.MakeDocSet("English", true);
    app.MakeDocSet("Russian", true);
    app.MakeDocSet(".drafts", true);
    test::WriteBytes(app.path() / "Docs" / "notes.txt", "");

    // DiscoverDocSets does not sort, so the expected order is taken from a listing of the same
    // folder instead of being fixed here.
    QStringList expected;
    for (const auto& name : test::ListedOrder(app.path() / "Docs")) {
        if (name == "English" || name == "Russian")
            expected << "Help (" + QString::fromStdString(name) + ")";
    }
    expected << "-"
             << "Info";
    TForm1 form;
    EXPECT_EQ(HelpEntries(form), expected);
}

// The separator depends on the Docs folder, not on the sets in it: an empty folder still gives "-"
// before About, no folder gives About alone. The language file has no Button20 key, so the entry
// keeps the caption "About".
TEST(HelpMenu, WithoutSetsOrFolder) {
    struct Case {
        bool docsFolder;
        QStringList entries;
    };
    for (const auto& c : {Case{false, {"About"}}, Case{true, {"-", "About"}}}) {
        SCOPED_TRACE(c.docsFolder);
        AppFolder app;
        app.WriteLanguage("English", "[main]\n");
        if (c.docsFolder)
            std::filesystem::create_directories(app.path() / "Docs");
        // The window is built after the files are in place, as its menu shows what the folder held
        // when the language was applied.
        TForm1 form;
        EXPECT_EQ(HelpEntries(form), c.entries);
    }
}

TEST(HelpMenu, IsRebuiltWithTheNewLanguage) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\ndocumentation=Guide\n");
    app.WriteLanguage("German", "[main]\ndocumentation=Hilfe\nButton20=Info\n");
    app.WriteSettings("[main]\nlang=English\n");
    app.MakeDocSet("English", true);
    TForm1 form;
    EXPECT_EQ(HelpEntries(form), QStringList({"Guide (English)", "-", "About"}));
    // This set is added while the window is already open, so its entry can appear only if the
    // change of language reads the folder again.
    app.MakeDocSet("German", true);
    for (QAction* a : form.Language1->actions()) {
        if (a->text() == "German")
            a->trigger();
    }
    QStringList expected;
    for (const auto& name : test::ListedOrder(app.path() / "Docs"))
        expected << "Hilfe (" + QString::fromStdString(name) + ")";
    expected << "-"
             << "Info";
    EXPECT_EQ(HelpEntries(form), expected);
}

// The set "Empty" has a folder and so an entry, but no index.htm; DocClick returns before it asks
// the desktop to open anything.
TEST(HelpMenu, AnEntryOpensItsIndexPageOnlyWhenThereIsOne) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\n");
    app.MakeDocSet("English", true);
    app.MakeDocSet("Empty", false);
    test::UrlCatcher catcher({"file"});
    TForm1 form;
    for (QAction* a : form.Help1->actions()) {
        if (a->text() == "Documentation (Empty)")
            a->trigger();
    }
    // Checked before the second click, so that the one address counted below can only come from
    // the English entry.
    EXPECT_TRUE(catcher.opened.isEmpty());
    for (QAction* a : form.Help1->actions()) {
        if (a->text() == "Documentation (English)")
            a->trigger();
    }
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toLocalFile(),
              PathToQString(app.path() / "Docs" / "English" / "index.htm"));
}

TEST(HelpMenu, WithNoProgramToOpenThePageAMessageShowsItsPath) {
    AppFolder app;
    app.WriteLanguage("English", "[main]\ninformation=Info\n");
    app.MakeDocSet("English", true);
    // No handler, and no xdg-open to find: nothing can open the page.
    const QByteArray path = qgetenv("PATH");
    // PATH belongs to the whole process. It is put back right after the click and before the
    // expectations.
    qputenv("PATH", QByteArray::fromStdString(app.path().string()));
    TForm1 form;
    QString title, text;
    // The hook has to be set before the click: the message box runs its own event loop in exec(),
    // and the trigger does not return until the box is closed.
    test::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // ASSERT_NE leaves only this lambda; the test itself goes on, and title and text then stay
        // empty and fail the comparisons below.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
    });
    for (QAction* a : form.Help1->actions()) {
        if (a->text() == "Documentation (English)")
            a->trigger();
    }
    qputenv("PATH", path);
    EXPECT_EQ(title, "Info");
    // The default message text with its "%s" replaced by the path of the page.
    EXPECT_EQ(text, "No program is there to open " +
                        PathToQString(app.path() / "Docs" / "English" / "index.htm") +
                        ". Open it with a browser of your choice.");
}

TEST(HelpMenu, AboutEntryOpensTheAboutBoxInTheLanguageInUse) {
    AppFolder app;
    app.WriteLanguage("English",
                      "[main]\n[About]\nTitle=About\nButton1=Close\nLabel3=Write to us:\n");
    app.WriteLanguage("Other", "[main]\n[About]\nButton1=Zu\n");
    TForm1 form;
    QString opened, close, title;
    // Opens the box and copies what it shows into the three strings while it is open, so that no
    // pointer into the box is used afterwards.
    const auto openAbout = [&] {
        test::OnNextModal([&](QWidget* modal) {
            opened = modal->metaObject()->className();
            close = modal->findChild<QPushButton*>("Button1")->text();
            title = modal->windowTitle();
        });
        // GetDocs adds About after everything else, so the last action is the right one with or
        // without documentation sets.
        form.Help1->actions().last()->trigger();
    };
    openAbout();
    EXPECT_EQ(opened, "qv::TAbout");
    EXPECT_EQ(close, "Close");
    EXPECT_EQ(title, "About");
    // A language without a title for the box gives it its own.
    for (QAction* entry : form.Language1->actions()) {
        if (entry->text() == "Other")
            entry->trigger();
    }
    openAbout();
    EXPECT_EQ(close, "Zu");
    // The section of "Other" has no Title key, so the box has to show its own title and not the
    // "About" of the language before.
    EXPECT_EQ(title, QString::fromUtf8("О программе"));
}

}  // namespace
}  // namespace qv
