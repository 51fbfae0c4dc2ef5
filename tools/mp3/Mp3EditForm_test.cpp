// The window "mp3 tag editor" driven through its controls: the field states for the tags
// in use and the templates, the genre box, digits-only fields, the copy pair, a run over
// files with tags, and the options stored at close.
#include "tools/mp3/Mp3EditForm.h"
#include "i18n/Languages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "core/IniFile.h"
#include "gui/GuiTestSupport.h"
#include "tools/mp3/ID3v1.h"
#include "tools/mp3/ID3v2.h"
#include "tools/mp3/TagFields.h"

namespace qv {
namespace {

using test::ClickBox;
using test::Control;

// Drives real editor windows through their controls and checks the result in three places: the
// widgets' state, the values in w.options(), and, after a run and a close, the tags in the files
// and the settings file. Controls are found by object name and changed by ticking, clicking or
// typing, so the window's own handlers do the work that is checked. Order matters within a test,
// because the steps build on the state the earlier ones left in the same window.
class Mp3EditFormTest : public test::AppFolderTest {};

// Both signs must hold for a field to count as active: enabled, and a base colour that differs
// from the window's background. EXPECT_FALSE is therefore met by either sign alone, EXPECT_TRUE
// only by both.
bool Active(QWidget* field) {
    return field->isEnabled() &&
           field->palette().color(QPalette::Base) != field->palette().color(QPalette::Window);
}

TEST_F(Mp3EditFormTest, FieldsFollowTheTagsInUseAndTheTemplates) {
    TMP3Edit1 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "mp3 tag editor");
    // Looked up as plain QWidget further down, because the list mixes line edits, a combo box and
    // a text box.
    const char* common[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit8", "Memo1"};
    const char* v2Only[] = {"Edit9", "Edit11", "Edit12", "Edit13"};
    auto* useV1 = Control<QCheckBox>(w, "CheckBox1");
    auto* useV2 = Control<QCheckBox>(w, "CheckBox2");
    auto* genre = Control<QComboBox>(w, "Edit5");
    auto* title = Control<QLineEdit>(w, "Edit1");
    // 32767 is the usual limit of a QLineEdit, 30 the length of an ID3v1 title. The short limit
    // applies only while ID3v1 is used alone; with neither tag the fields are off and the limit is
    // the usual one again.
    const struct {
        const char* name;
        bool v1, v2;
        bool commonActive, v2Active, editableGenre;
        int titleLimit;
    } rows[] = {{"both tags", true, true, true, true, true, 32767},
                {"ID3v1 alone", true, false, true, false, false, 30},
                {"ID3v2 alone", false, true, true, true, true, 32767},
                {"neither", false, false, false, false, false, 32767}};
    // The rows share one window, so a row also checks the way back from the row before: "ID3v2
    // alone" must lift the limit of 30 that "ID3v1 alone" set.
    for (const auto& r : rows) {
        useV1->setChecked(r.v1);
        useV2->setChecked(r.v2);
        for (const char* name : common)
            EXPECT_EQ(Active(Control<QWidget>(w, name)), r.commonActive) << r.name << " " << name;
        for (const char* name : v2Only)
            EXPECT_EQ(Active(Control<QWidget>(w, name)), r.v2Active) << r.name << " " << name;
        // ID3v1 stores the genre as a number from a fixed list, so free text makes sense only with
        // ID3v2.
        EXPECT_EQ(genre->isEditable(), r.editableGenre) << r.name;
        EXPECT_EQ(title->maxLength(), r.titleLimit) << r.name;
        EXPECT_EQ(Control<QCheckBox>(w, "CheckBox11")->isEnabled(), r.v1) << r.name;
        EXPECT_EQ(Control<QCheckBox>(w, "CheckBox14")->isEnabled(), r.v2) << r.name;
        EXPECT_EQ(Control<QCheckBox>(w, "CheckBox13")->isEnabled(), r.v2) << r.name;
    }
    // The last row leaves both tags off, which switches off the fields and would make the checks
    // below meaningless.
    useV1->setChecked(true);
    useV2->setChecked(true);

    // Auto-detection fills Encoded by.
    ClickBox(Control<QCheckBox>(w, "CheckBox13"));
    EXPECT_FALSE(Active(Control<QWidget>(w, "Edit13")));
    ClickBox(Control<QCheckBox>(w, "CheckBox13"));
    EXPECT_TRUE(Active(Control<QWidget>(w, "Edit13")));

    // A template switches off the fields its codes fill, wherever the code stands.
    auto* fileTemplate = Control<QLineEdit>(w, "Edit6");
    EXPECT_FALSE(Active(fileTemplate));
    ClickBox(Control<QCheckBox>(w, "CheckBox3"));
    EXPECT_TRUE(Active(fileTemplate));
    // %5 stands for the track, %2 for the title and %6 for the comment. No code names the artist,
    // so Edit2 stays active.
    QTest::keyClicks(fileTemplate, "%5. %2 (%6)");
    EXPECT_FALSE(Active(Control<QWidget>(w, "Edit8")));
    EXPECT_FALSE(Active(title));
    EXPECT_FALSE(Active(Control<QWidget>(w, "Memo1")));
    EXPECT_TRUE(Active(Control<QWidget>(w, "Edit2")));
    // The template text stays in Edit6; unticking the box is enough to give the fields back.
    ClickBox(Control<QCheckBox>(w, "CheckBox3"));
    EXPECT_TRUE(Active(title));
}

// The window's caption and the genre box's first two entries come from the language file;
// the entries keep their meaning in every language.
TEST_F(Mp3EditFormTest, CaptionAndGenreEntriesFollowTheLanguage) {
    // The language file has to be there before the language is selected and the captions are read.
    app.WriteLanguage("Test",
                      "[mp3editor]\nTitle=Редактор тегов\nGenreCurrent=\"   (текущий)\"\n"
                      "GenreNone=\"   (нет)\"\n");
    CurrentLanguage = "Test";
    TMP3Edit1 w;
    w.applyLanguage();
    // The language is a global shared with other tests. It can be reset here because the window
    // has already taken its captions.
    CurrentLanguage.clear();
    w.show();
    auto* genre = Control<QComboBox>(w, "Edit5");
    EXPECT_EQ(w.windowTitle(), "Редактор тегов");
    EXPECT_EQ(genre->itemText(0), "   (текущий)");
    EXPECT_EQ(genre->itemText(1), "   (нет)");
    EXPECT_EQ(genre->currentText(), "   (текущий)");
    // Replacing the text of the entry in use must not be taken for typed free text, so the stored
    // choice stays the same.
    EXPECT_EQ(w.options().genreId, kGenreCurrent);
    genre->setCurrentIndex(kGenreNone);
    EXPECT_EQ(w.options().genreId, kGenreNone);
}

TEST_F(Mp3EditFormTest, GenreBoxYearTrackAndTheCopyPair) {
    TMP3Edit1 w;
    w.show();
    auto* genre = Control<QComboBox>(w, "Edit5");
    // Two fixed entries and 148 genres. The option holds the position in the box, not the ID3v1
    // number: Rock is number 17 and stands at 17 + 2 = 19.
    ASSERT_EQ(genre->count(), 150);
    EXPECT_EQ(genre->itemText(0), "   (current)");
    EXPECT_EQ(genre->itemText(1), "   (none)");
    EXPECT_EQ(genre->itemText(19), "Rock");
    EXPECT_EQ(genre->currentIndex(), kGenreCurrent);
    EXPECT_EQ(w.options().genreId, kGenreCurrent);
    genre->setCurrentIndex(19);
    EXPECT_EQ(w.options().genreId, 19);
    // Without the selection the typed text would be added to "Rock" instead of replacing it.
    genre->lineEdit()->selectAll();
    QTest::keyClicks(genre->lineEdit(), "Chiptune");
    EXPECT_EQ(w.options().genreId, kGenreFreeText);
    EXPECT_EQ(w.options().genreText, "Chiptune");
    // Without ID3v2 only the list's entries can be chosen.
    Control<QCheckBox>(w, "CheckBox2")->setChecked(false);
    // "Chiptune" is not in the list, so the choice falls back to the first entry.
    EXPECT_EQ(w.options().genreId, kGenreCurrent);

    auto* year = Control<QLineEdit>(w, "Edit4");
    // The letter and the hyphen are dropped as they are typed, which leaves 1999.
    QTest::keyClicks(year, "19a9-9");
    EXPECT_EQ(year->text(), "1999");
    QTest::keyClicks(year, "7");
    EXPECT_EQ(year->text(), "1999") << "ID3v1 alone: four digits";
    QTest::keyClick(year, Qt::Key_Backspace);
    EXPECT_EQ(year->text(), "199") << "Backspace edits the year";

    auto* copy12 = Control<QCheckBox>(w, "CheckBox5");
    auto* copy21 = Control<QCheckBox>(w, "CheckBox6");
    ClickBox(copy12);
    ClickBox(copy21);
    // The two copy directions exclude each other: ticking one unticks the other, whichever came
    // first.
    EXPECT_FALSE(copy12->isChecked());
    EXPECT_TRUE(w.options().copyV2ToV1);
    ClickBox(copy12);
    EXPECT_FALSE(copy21->isChecked());
}

TEST_F(Mp3EditFormTest, ProcessWritesTheFieldsAndTheOptionsAreStoredAtClose) {
    // Files without MPEG frames: the editor keeps and rewrites their tags all the same.
    const std::string a = Make("a.mp3", std::string(3000, 'x'));
    const std::string b = Make("b.mp3", std::string(3000, 'y'));
    // Only the first file has a title. The title field stays empty in the run, so this value must
    // survive it.
    TID3v2 old;
    old.SetTitle("Old title");
    ASSERT_TRUE(old.SaveToFile(a));
    std::vector<std::string> files{a, b, Make("notes.txt", "text")};
    {
        // The block closes and destroys the window before the settings are read, since the options
        // are stored at close.
        TMP3Edit1 w;
        w.show();
        w.setSelectedFiles(&files);
        QTest::keyClicks(Control<QLineEdit>(w, "Edit2"), "Band");
        QTest::keyClicks(Control<QLineEdit>(w, "Edit8"), "300");
        ClickBox(Control<QCheckBox>(w, "CheckBox10"));  // no capitalisation
        // This box starts ticked, like the ones clicked before and after it. Left on, the short
        // values would fit into ID3v1 and the ID3v2 tag read below would be removed.
        ClickBox(Control<QCheckBox>(w, "CheckBox14"));  // not only if need
        ClickBox(Control<QCheckBox>(w, "CheckBox15"));  // rebuild
        Control<QPushButton>(w, "Button1")->click();
        // 300 does not fit into the single byte of an ID3v1 track; the run turns it into 0 and the
        // field shows that.
        EXPECT_EQ(Control<QLineEdit>(w, "Edit8")->text(), "0");
        w.close();
    }
    TID3v2 v2;
    TID3v1 v1;
    v2.ReadFromFile(a);
    v1.ReadFromFile(b);
    EXPECT_EQ(v2.Title(), "Old title");
    EXPECT_EQ(v2.Artist(), "Band");
    EXPECT_EQ(v1.Artist(), "Band");
    EXPECT_EQ(v1.Track(), 0);

    IniFile settings(app.Settings());
    EXPECT_EQ(settings.ReadString("mp3editor", "UpperFirst", ""), "0");
    EXPECT_EQ(settings.ReadString("mp3editor", "ID3v2Need", ""), "0");
    EXPECT_EQ(settings.ReadString("mp3editor", "InPlace", ""), "0");
    EXPECT_EQ(settings.ReadString("mp3editor", "GenreID", ""), "0");
    // The title is not stored, so the default passed in comes back.
    EXPECT_EQ(settings.ReadString("mp3editor", "Title", "(none)"), "(none)");
}

// Each field's control, named in the table of fields, holds the value the run takes for the
// field, and its caption label calls it.
TEST_F(Mp3EditFormTest, EveryFieldControlBindsItsField) {
    TMP3Edit1 w;
    w.show();
    for (const TagFieldInfo& f : TagFields()) {
        SCOPED_TRACE(f.name);
        QWidget* control = Control<QWidget>(w, f.control);
        EXPECT_EQ(Control<QLabel>(w, f.label)->buddy(), control);
        const auto given = Mp3EditOptions::Given(f.id);
        if (given == nullptr) {
            auto* genre = qobject_cast<QComboBox*>(control);
            ASSERT_NE(genre, nullptr);
            genre->setCurrentIndex(19);
            EXPECT_EQ(w.options().genreText, "Rock");
            continue;
        }
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            QTest::keyClicks(memo, "17");
        else
            QTest::keyClicks(qobject_cast<QLineEdit*>(control), "17");
        EXPECT_EQ(w.options().*given, "17");
    }
}

// The value the table under the fields shows for a field.
QString Shown(TMP3Edit1& w, FieldId id) {
    return Control<QTableWidget>(w, "StringGrid1")->item(static_cast<int>(id), 1)->text();
}

// With "Uppercase first characters" on, as at the window's first opening, what the user types
// is written as typed; a value from the file's name or from its own tag is capitalised. The
// table under the fields shows the values before the run.
TEST_F(Mp3EditFormTest, TypedValuesAreWrittenAsTypedAndShownBeforehand) {
    const std::string a = Make("a.mp3", std::string(3000, 'x'));
    const std::string named = Make("iphone blues.mp3", std::string(3000, 'y'));
    for (const std::string& path : {a, named}) {
        TID3v2 own;
        own.SetArtist("the beatles");
        ASSERT_TRUE(own.SaveToFile(path));
    }
    std::vector<std::string> files{a};
    TMP3Edit1 w;
    w.show();
    w.setSelectedFiles(&files);
    auto* grid = Control<QTableWidget>(w, "StringGrid1");
    ASSERT_TRUE(Control<QCheckBox>(w, "CheckBox10")->isChecked());
    ClickBox(Control<QCheckBox>(w, "CheckBox14"));  // not only if need
    QTest::keyClicks(Control<QLineEdit>(w, "Edit1"), "iPhone Blues");
    QTest::keyClicks(Control<QLineEdit>(w, "Edit3"), "OK Computer");
    EXPECT_TRUE(Control<QLabel>(w, "Label19")->text().contains("a.mp3"));
    EXPECT_EQ(grid->item(static_cast<int>(FieldId::Title), 0)->text(), "Title");
    EXPECT_EQ(Shown(w, FieldId::Title), "iPhone Blues");
    EXPECT_EQ(Shown(w, FieldId::Artist), "The Beatles");
    EXPECT_EQ(Shown(w, FieldId::Album), "OK Computer");
    EXPECT_EQ(Shown(w, FieldId::Track), "0");
    QTest::keyClicks(Control<QLineEdit>(w, "Edit2"), "Paul McCartney");
    EXPECT_EQ(Shown(w, FieldId::Artist), "Paul McCartney");
    // Without ID3v2 its own fields are not written, and not shown.
    EXPECT_FALSE(grid->isRowHidden(static_cast<int>(FieldId::Composer)));
    Control<QCheckBox>(w, "CheckBox2")->setChecked(false);
    EXPECT_TRUE(grid->isRowHidden(static_cast<int>(FieldId::Composer)));
    EXPECT_FALSE(grid->isRowHidden(static_cast<int>(FieldId::Title)));
    Control<QCheckBox>(w, "CheckBox2")->setChecked(true);

    Control<QPushButton>(w, "Button1")->click();
    TID3v2 v2;
    v2.ReadFromFile(a);
    EXPECT_EQ(v2.Title(), "iPhone Blues");
    EXPECT_EQ(v2.Artist(), "Paul McCartney");
    EXPECT_EQ(v2.Album(), "OK Computer");

    // The title from the file's name, the artist from the file's tag: both tidied.
    files = {named};
    Control<QLineEdit>(w, "Edit2")->clear();
    ClickBox(Control<QCheckBox>(w, "CheckBox3"));
    QTest::keyClicks(Control<QLineEdit>(w, "Edit6"), "%2");
    EXPECT_EQ(Shown(w, FieldId::Title), "Iphone Blues");
    EXPECT_EQ(Shown(w, FieldId::Artist), "The Beatles");
    Control<QPushButton>(w, "Button1")->click();
    v2.ReadFromFile(named);
    EXPECT_EQ(v2.Title(), "Iphone Blues");
    EXPECT_EQ(v2.Artist(), "The Beatles");
    EXPECT_EQ(v2.Album(), "OK Computer");
}

TEST_F(Mp3EditFormTest, EscClosesFromTheTextBoxes) {
    for (const char* name : {"Edit1", "Memo1", "Edit5", "CheckBox1"}) {
        // A new window for each control, because Esc closes the one before.
        TMP3Edit1 w;
        w.show();
        QWidget* target = Control<QWidget>(w, name);
        target->setFocus();
        QTest::keyPress(target, Qt::Key_Escape);
        QTest::keyRelease(target, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible()) << name;
    }
}

}  // namespace
}  // namespace qv
