// The form helpers: bound controls show their option and keep it current; the digits-only
// text box that refuses other characters and keeps the editing keys.
#include "gui/FormHelpers.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

// Drives the form helpers through real Qt widgets and compares the result with plain values. The
// first test binds one control of each kind, checks that the starting values reach the widgets,
// then changes the widgets and reads the bound variables back. The second runs a table of cases,
// each on a fresh QLineEdit: starting text, key presses, typed characters and an optional paste,
// with the final text as the check.
TEST(FormHelpers, BoundControlsShowTheirOptionAndKeepItCurrent) {
    QWidget form;
    bool check = true, pair = false;
    std::string line = "Arial", memo = "one\r\ntwo";
    auto* box = Named(new QCheckBox(&form), "CheckBox1");
    auto* on = new QRadioButton(&form);
    auto* off = new QRadioButton(&form);
    auto* edit = new QLineEdit(&form);
    auto* lines = new QPlainTextEdit(&form);
    BindCheck(box, check);
    BindRadioPair(on, off, pair);
    BindLineEdit(edit, line);
    BindMemo(lines, memo);
    EXPECT_EQ(form.findChild<QCheckBox*>("CheckBox1"), box);
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(on->isChecked());
    EXPECT_TRUE(off->isChecked());
    EXPECT_EQ(edit->text(), "Arial");
    // toPlainText separates lines with a bare LF, so the CR LF in memo must come in as one break,
    // not two.
    EXPECT_EQ(lines->toPlainText(), "one\ntwo");

    box->setChecked(false);
    on->setChecked(true);
    edit->setText(QStringLiteral("Courier New"));
    lines->setPlainText(QStringLiteral("a\nb\n"));
    EXPECT_FALSE(check);
    EXPECT_TRUE(pair);
    EXPECT_EQ(line, "Courier New");
    EXPECT_EQ(memo, "a\r\nb\r\n") << "lines joined with CR LF, a typed final break kept";
    // Both radio buttons have the same parent, so Qt keeps them exclusive: checking off unchecks
    // on, and pair must go back to false.
    off->setChecked(true);
    EXPECT_FALSE(pair);
}

// The digits-only box refuses characters that are not digits, whether typed or pasted, and
// leaves every editing key working: a user who clears the box sees it empty.
TEST(FormHelpers, DigitsOnlyBoxRefusesOtherCharactersAndKeepsEditingKeys) {
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    struct Case {
        const char* what;
        QString start;
        std::vector<Key> keys;
        const char* typed;  // typed after the keys
        QString clipboard;  // pasted with Ctrl+V after the typing, when not empty
        QString expected;
    };
    const auto ctrl = Qt::ControlModifier;
    const Case cases[] = {
        {"other typed characters are dropped", "", {}, "1a2 -3", {}, "123"},
        {"Backspace removes the last digit", "123", {{Qt::Key_Backspace}}, "", {}, "12"},
        {"Ctrl+A and Backspace clear the box",
         "1",
         {{Qt::Key_A, ctrl}, {Qt::Key_Backspace}},
         "",
         {},
         ""},
        {"Ctrl+A and Delete clear the box",
         "150",
         {{Qt::Key_A, ctrl}, {Qt::Key_Delete}},
         "",
         {},
         ""},
        {"Home and Delete remove the first digit",
         "123",
         {{Qt::Key_Home}, {Qt::Key_Delete}},
         "",
         {},
         "23"},
        {"Left and Backspace remove the digit before the cursor",
         "123",
         {{Qt::Key_Left}, {Qt::Key_Backspace}},
         "",
         {},
         "13"},
        {"End after Home types at the end", "12", {{Qt::Key_Home}, {Qt::Key_End}}, "3", {}, "123"},
        {"a typed digit replaces the selection", "999", {{Qt::Key_A, ctrl}}, "7", {}, "7"},
        {"cut leaves the box empty", "42", {{Qt::Key_A, ctrl}, {Qt::Key_X, ctrl}}, "", {}, ""},
        {"pasted digits go in at the cursor", "1", {{Qt::Key_End}}, "", "2005", "12005"},
        {"a paste with other characters is refused whole", "1", {{Qt::Key_End}}, "", "20a5", "1"},
        {"a stored text of other characters can be edited",
         "2003-05",
         {{Qt::Key_Backspace}},
         "",
         {},
         "2003-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit edit;
        AcceptDigitsOnly(&edit);
        // setText leaves the cursor at the end, so a lone Backspace turns 123 into 12. It comes
        // after AcceptDigitsOnly, and the 2003-05 case needs its text to go in despite the hyphen.
        edit.setText(c.start);
        edit.show();
        for (const Key& k : c.keys)
            QTest::keyClick(&edit, static_cast<Qt::Key>(k.key), k.modifiers);
        // Each character is its own key press, so 1a2 -3 loses the a, the space and the hyphen one
        // by one and leaves 123.
        QTest::keyClicks(&edit, c.typed);
        if (!c.clipboard.isEmpty()) {
            // The clipboard is shared by the whole application, so each paste case fills it first.
            // With the cursor after 1, pasting 2005 gives 12005, while 20a5 leaves 1 because no
            // part of it goes in.
            QGuiApplication::clipboard()->setText(c.clipboard);
            QTest::keyClick(&edit, Qt::Key_V, ctrl);
        }
        EXPECT_EQ(edit.text(), c.expected);
    }
}

}  // namespace
}  // namespace qv
