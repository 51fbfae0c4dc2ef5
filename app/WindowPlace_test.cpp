// Window places: a wanted place is brought whole onto a screen of now, frame included, and
// the main window reopens where it was closed.
#include "gui/WindowPlace.h"
#include "app/Unit1.h"
#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

using test::AppFolder;

// The places are those of the window without its frame, and the margins are added around them, so
// a place can fit a screen by itself and still have to move for its title bar.
TEST(BringOnScreen, KeepsAPlaceOnAScreenAndMovesOthersWholeOntoOne) {
    // The two areas touch at x = 1920 and differ in height. The left one is also passed as the
    // primary screen, which takes the places that lie on neither.
    const QRect left(0, 0, 1920, 1040), right(1920, 0, 1280, 1024);
    const QMargins frame(1, 20, 1, 1);
    struct Case {
        const char* what;
        QRect place;
        QSize minimum;
        QRect expected;
    };
    // The furthest place on the left screen for 644 by 486 is x = 1920 - 1 - 644 = 1275 and y =
    // 1040 - 1 - 486 = 553. The greatest height there is 1040 - 20 - 1 = 1019, which a minimum of
    // 1100 overrules.
    const Case cases[] = {
        {"a place on the first screen stays", {100, 200, 644, 486}, {}, {100, 200, 644, 486}},
        {"a place on the second screen stays", {2000, 100, 800, 600}, {}, {2000, 100, 800, 600}},
        {"a place off every screen goes onto the primary one",
         {5000, 3000, 644, 486},
         {},
         {1275, 553, 644, 486}},
        {"a place reaching over the right edge moves in",
         {1500, 100, 644, 486},
         {},
         {1275, 100, 644, 486}},
        {"a title bar above the top comes down", {100, 0, 644, 486}, {}, {100, 20, 644, 486}},
        {"a place mostly on the second screen goes onto it",
         {1800, 100, 644, 486},
         {},
         {1921, 100, 644, 486}},
        {"a window taller than the screen is made as tall as it allows",
         {100, 300, 644, 2000},
         {},
         {100, 20, 644, 1019}},
        {"but never below its minimum, its title bar kept on the screen",
         {100, 300, 644, 2000},
         {600, 1100},
         {100, 20, 644, 1100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BringOnScreen(c.place, frame, {left, right}, left, c.minimum), c.expected);
    }
}

TEST(MainWindowPlace, ReopensWhereItWasClosedAndOnAScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QPoint stored;
        bool same;  // the window opens at the stored place itself
    };
    // The places are set from the real screen's area, as its size is not known beforehand. At 680
    // wide, a window starting 200 short of the right edge reaches about 480 beyond it.
    const Case cases[] = {
        {"a place on the screen", {60, 40}, true},
        {"a place off every screen", {area.right() + 500, area.bottom() + 500}, false},
        {"a place reaching over the right and bottom edges",
         {area.right() - 200, area.bottom() - 100},
         false},
        {"a place above the top", {30, -300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder app;
        app.WriteLanguage("English", "[main]\n");
        const QSize size(680, 520);
        // Written once for each case, before the first start; the later starts open with whatever
        // the close before them left in the settings.
        app.WriteSettings(QStringLiteral("[main]\nWizard=0\nWindowLeft=%1\nWindowTop=%2\n"
                                         "WindowWidth=%3\nWindowHeight=%4\n")
                              .arg(c.stored.x())
                              .arg(c.stored.y())
                              .arg(size.width())
                              .arg(size.height())
                              .toStdString());
        QRect first;
        // Three starts in a row: the window neither creeps nor leaves the screen.
        for (int start = 0; start < 3; ++start) {
            auto form = std::make_unique<TForm1>(QString());
            form->WizardOffered = true;
            form->show();
            // Lets the pending show and move events run before the geometry is read.
            QApplication::processEvents();
            EXPECT_TRUE(area.contains(form->frameGeometry())) << "start " << start;
            EXPECT_EQ(form->size(), size);
            // The first start sets the place that the next two must repeat exactly, even where it
            // had to differ from the stored one.
            if (start == 0) {
                first = form->geometry();
                EXPECT_EQ(first.topLeft() == c.stored, c.same);
            }
            EXPECT_EQ(form->geometry(), first) << "start " << start;
            form->close();
        }
        // The stored place is compared with the window's place without the frame. Storing the
        // frame's corner and reopening with it as the inner place would shift the window by the
        // frame at each start.
        const IniFile settings(app.Settings());
        EXPECT_EQ(settings.ReadInteger("main", "WindowLeft", 0), first.left());
        EXPECT_EQ(settings.ReadInteger("main", "WindowTop", 0), first.top());
    }
}

}  // namespace
}  // namespace qv
