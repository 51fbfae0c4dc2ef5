// The form helpers: bound controls show their option and keep it current; the digits-only
// text box.
#include "gui/FormHelpers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace qv {
namespace {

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
    EXPECT_EQ(lines->toPlainText(), "one\ntwo");

    box->setChecked(false);
    on->setChecked(true);
    edit->setText(QStringLiteral("Courier New"));
    lines->setPlainText(QStringLiteral("a\nb\n"));
    EXPECT_FALSE(check);
    EXPECT_TRUE(pair);
    EXPECT_EQ(line, "Courier New");
    EXPECT_EQ(memo, "a\r\nb\r\n") << "lines joined with CR LF, a typed final break kept";
    off->setChecked(true);
    EXPECT_FALSE(pair);
}

TEST(FormHelpers, DigitsOnlyBoxDropsOtherTypedCharactersAndBackspace) {
    QLineEdit edit;
    AcceptDigitsOnly(&edit);
    edit.show();
    QTest::keyClicks(&edit, "1a2 -3");
    EXPECT_EQ(edit.text(), "123");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "123");
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), "");
    QTest::keyClicks(&edit, "45");
    EXPECT_EQ(edit.text(), "45");
}

}  // namespace
}  // namespace qv
