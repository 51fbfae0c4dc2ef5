// The About box: its texts, how it closes, and where its links lead.
#include "app/AboutUnit.h"
#include "core/Version.h"
#include "gui/GuiTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Each test shows a real TAbout, sends key or mouse events straight to its widgets and checks the
// visible result. For the links, a UrlCatcher set up beforehand records the opened addresses in
// order, and these are compared with the constants of TAbout.
TEST(AboutBox, ShowsTheProgramAndFocusesClose) {
    TAbout about;
    about.show();
    EXPECT_EQ(about.windowTitle(), "О программе");
    // Written as numbers, so a change to the size constants shows up here.
    EXPECT_EQ(about.size(), QSize(264, 281));
    EXPECT_EQ(about.Label1->text(), QStringLiteral("Quorvane ") + kVersion);
    EXPECT_EQ(about.Label3->text(), "Написать автору:");
    EXPECT_EQ(about.Button1->text(), "Закрыть");
    EXPECT_TRUE(about.Label6->text().isEmpty());
    EXPECT_TRUE(about.Label12->text().isEmpty());
    // focusWidget() gives the child chosen for focus even while the window is not active.
    EXPECT_EQ(about.focusWidget(), about.Button1);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(AboutBox, ClosesByEscOrButton) {
    enum How { EscOnBox, EscOnButton, ClickButton };
    for (How how : {EscOnBox, EscOnButton, ClickButton}) {
        SCOPED_TRACE(how);
        TAbout about;
        about.show();
        // Without this check, a box that never appeared would pass the last one.
        ASSERT_TRUE(about.isVisible());
        if (how == EscOnBox)
            QTest::keyClick(&about, Qt::Key_Escape);
        // The button has no use for Esc, so the key goes up to the dialog.
        if (how == EscOnButton)
            QTest::keyClick(about.Button1, Qt::Key_Escape);
        if (how == ClickButton)
            QTest::mouseClick(about.Button1, Qt::LeftButton);
        EXPECT_FALSE(about.isVisible());
    }
}

// A link opens by a click, or from the keyboard by Enter or Space once Tab has reached it.
TEST(AboutBox, LinksOpenTheWebSiteAndAMailToTheMaker) {
    for (const bool keyboard : {false, true}) {
        SCOPED_TRACE(keyboard ? "keyboard" : "mouse");
        test::UrlCatcher catcher({"https", "mailto"});
        TAbout about;
        about.show();
        if (keyboard) {
            // keyClick delivers to a widget whether or not it has focus, so Tab access is checked
            // separately.
            EXPECT_TRUE(about.Label4->focusPolicy() & Qt::TabFocus);
            EXPECT_TRUE(about.Label5->focusPolicy() & Qt::TabFocus);
            QTest::keyClick(about.Label4, Qt::Key_Return);
            QTest::keyClick(about.Label5, Qt::Key_Space);
            // A plain caption opens nothing. Its unhandled Return reaches the dialog and presses
            // the default button, which closes the box, so this comes last.
            QTest::keyClick(about.Label3, Qt::Key_Return);
        } else {
            QTest::mouseClick(about.Label4, Qt::LeftButton);
            QTest::mouseClick(about.Label5, Qt::LeftButton);
            QTest::mouseClick(about.Label3, Qt::LeftButton);
        }
        // Three labels are tried and only two are links; stopping here also guards the indexing
        // below.
        ASSERT_EQ(catcher.opened.size(), 2);
        EXPECT_EQ(catcher.opened[0], QUrl(QString::fromLatin1(TAbout::kWebAddress)));
        EXPECT_EQ(catcher.opened[1].toEncoded(),
                  QByteArray("mailto:") + TAbout::kMailAddress + "?subject=Quorvane%20" + kVersion);
    }
}

}  // namespace
}  // namespace qv
