/*
 * Builds the tag editor window and ties its controls to the options of the Mp3Edit tool it hands
 * to its base class. The constructor creates the named controls, lays them out, binds them to the
 * options and only then connects the signals. From there control runs two ways: a switch or a
 * template goes to setedit, which decides what can be typed and how long it may be, and a changed
 * option goes to showValues, which shows what a run would write into one file. The field table
 * from TagFields drives both, with the FieldId as index of the control array and of the table
 * rows.
 */
#include "tools/mp3/Mp3EditForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/FileOps.h"
#include "gui/FormHelpers.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"
#include "tools/mp3/ID3v1.h"
#include "tools/mp3/NameTemplate.h"
#include "tools/mp3/TagFields.h"

namespace qv {
namespace {

// What a text box holds at most while only ID3v1 is written (QLineEdit's own default is
// its limit when there is none).
constexpr int kNoLimit = 32767;

// The object name matters: the controls and labels of the tag fields are later found by the names
// that TagFields lists.
QLineEdit* NewEdit(QWidget* parent, const char* name) {
    return Named(new QLineEdit(parent), name);
}

}  // namespace

// The order of the steps counts: findChild needs the named children, setedit needs field_ and the
// bound options, and the slots are connected after binding so that they do not run on a half-built
// window.
TMP3Edit1::TMP3Edit1(QWidget* parent) : ToolWindow(std::make_unique<Mp3Edit>(), parent) {
    setObjectName("MP3Edit1");
    setWindowTitle(QStringLiteral("mp3 tag editor"));

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Tag Editor"), this), "GroupBox1");
    const auto label = [](QWidget* parent, const char* text, const char* name) {
        return Named(new QLabel(QString::fromLatin1(text), parent), name);
    };
    Label2 = label(GroupBox1, "Title:", "Label2");
    Label3 = label(GroupBox1, "Artist:", "Label3");
    Label4 = label(GroupBox1, "Album:", "Label4");
    Label5 = label(GroupBox1, "Year:", "Label5");
    Label6 = label(GroupBox1, "Genre:", "Label6");
    Label7 = label(GroupBox1, "Track:", "Label7");
    Label8 = label(GroupBox1, "Comment:", "Label8");
    Label9 = label(GroupBox1, "Composer", "Label9");
    Label10 = label(GroupBox1, "Copyright", "Label10");
    Label11 = label(GroupBox1, "URL", "Label11");
    Label12 = label(GroupBox1, "Encoded by", "Label12");
    Edit1 = NewEdit(GroupBox1, "Edit1");
    Edit2 = NewEdit(GroupBox1, "Edit2");
    Edit3 = NewEdit(GroupBox1, "Edit3");
    Edit4 = NewEdit(GroupBox1, "Edit4");
    // Starts as a plain list; setedit makes it editable while ID3v2 is in use.
    Edit5 = Named(new QComboBox(GroupBox1), "Edit5");
    Edit8 = NewEdit(GroupBox1, "Edit8");
    Memo1 = Named(new QPlainTextEdit(GroupBox1), "Memo1");
    // Tab moves on to the next control instead of being typed into the comment.
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(52);
    Edit9 = NewEdit(GroupBox1, "Edit9");
    Edit11 = NewEdit(GroupBox1, "Edit11");
    Edit12 = NewEdit(GroupBox1, "Edit12");
    Edit13 = NewEdit(GroupBox1, "Edit13");
    const auto box = [](QWidget* parent, const char* text, const char* name) {
        return Named(new QCheckBox(QString::fromLatin1(text), parent), name);
    };
    CheckBox10 = box(GroupBox1, "Uppercase first characters", "CheckBox10");
    CheckBox13 = box(GroupBox1, "Auto-detect encoder", "CheckBox13");
    CheckBox1 = box(GroupBox1, "Use ID3v1", "CheckBox1");
    CheckBox11 = box(GroupBox1, "Only if exists", "CheckBox11");
    CheckBox2 = box(GroupBox1, "Use ID3v2", "CheckBox2");
    CheckBox12 = box(GroupBox1, "Only if exists", "CheckBox12");
    CheckBox14 = box(GroupBox1, "Only if need", "CheckBox14");

    GroupBox2 = Named(new QGroupBox(QStringLiteral("Templates"), this), "GroupBox2");
    CheckBox3 = box(GroupBox2, "Use file name:", "CheckBox3");
    Edit6 = NewEdit(GroupBox2, "Edit6");
    CheckBox4 = box(GroupBox2, "Use directory name:", "CheckBox4");
    Edit7 = NewEdit(GroupBox2, "Edit7");
    Label13 = label(GroupBox2, "%1 - Artist", "Label13");
    Label14 = label(GroupBox2, "%2 - Title", "Label14");
    Label15 = label(GroupBox2, "%3 - Album", "Label15");
    Label16 = label(GroupBox2, "%4 - Year", "Label16");
    Label17 = label(GroupBox2, "%5 - Track number", "Label17");
    Label18 = label(GroupBox2, "%6 - Comment", "Label18");

    GroupBox3 = Named(new QGroupBox(QStringLiteral("Advanced"), this), "GroupBox3");
    CheckBox5 = box(GroupBox3, "Copy ID3v1 to ID3v2", "CheckBox5");
    CheckBox6 = box(GroupBox3, "Copy ID3v2 to ID3v1", "CheckBox6");
    CheckBox7 = box(GroupBox3, "Remove ID3v1", "CheckBox7");
    CheckBox8 = box(GroupBox3, "Remove ID3v2", "CheckBox8");
    CheckBox15 = box(GroupBox3, "Write tags in place when they fit", "CheckBox15");

    // What the run will write into the file it shows, under the fields.
    Label19 = label(GroupBox1, "", "Label19");
    // One row for each field, at the row number of its FieldId: caption in column 0, value in
    // column 1.
    StringGrid1 =
        Named(new QTableWidget(static_cast<int>(kFieldCount), 2, GroupBox1), "StringGrid1");
    // The table is for display only, so it can be neither edited nor selected and stays out of the
    // Tab order.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid1->setFocusPolicy(Qt::NoFocus);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setMaximumHeight(140);
    // A new QTableWidget has no items in its cells. showValues writes through item() without a
    // null check, so each cell gets one here.
    for (int row = 0; row < StringGrid1->rowCount(); ++row)
        for (int column = 0; column < 2; ++column)
            StringGrid1->setItem(row, column, new QTableWidgetItem);

    const Frame frame = makeFrame("Button1", "Label1", "ProgressBar1");
    Button1 = frame.process;
    Label1 = frame.status;
    ProgressBar1 = frame.progress;

    // The fields in two columns: title, artist, album, comment on the left with the
    // year, genre and track beside them; the ID3v2-only fields below.
    auto* fields = new QGridLayout(GroupBox1);
    // Counts the rows of the left side. Title, artist and album take rows 0 to 2, beside year,
    // genre and track at fixed rows, so the comment lands in row 3 and the rest follows from
    // there.
    int row = 0;
    for (auto [caption, edit] :
         {std::pair<QLabel*, QWidget*>{Label2, Edit1}, {Label3, Edit2}, {Label4, Edit3}}) {
        fields->addWidget(caption, row, 0);
        fields->addWidget(edit, row++, 1);
    }
    fields->addWidget(Label5, 0, 2);
    fields->addWidget(Edit4, 0, 3);
    fields->addWidget(Label6, 1, 2);
    fields->addWidget(Edit5, 1, 3);
    fields->addWidget(Label7, 2, 2);
    fields->addWidget(Edit8, 2, 3);
    fields->addWidget(Label8, row, 0, Qt::AlignTop);
    fields->addWidget(Memo1, row++, 1, 1, 3);
    fields->addWidget(Label9, row, 0);
    fields->addWidget(Edit9, row, 1);
    fields->addWidget(Label10, row, 2);
    fields->addWidget(Edit11, row++, 3);
    fields->addWidget(Label11, row, 0);
    fields->addWidget(Edit12, row, 1);
    fields->addWidget(Label12, row, 2);
    fields->addWidget(Edit13, row++, 3);
    fields->addWidget(CheckBox10, row, 0, 1, 2);
    fields->addWidget(CheckBox13, row++, 2, 1, 2);
    fields->addWidget(CheckBox1, row, 0, 1, 2);
    fields->addWidget(CheckBox11, row++, 2, 1, 2);
    fields->addWidget(CheckBox2, row, 0, 1, 2);
    fields->addWidget(CheckBox12, row, 2);
    fields->addWidget(CheckBox14, row++, 3);
    fields->addWidget(Label19, row++, 0, 1, 4);
    fields->addWidget(StringGrid1, row++, 0, 1, 4);
    fields->setColumnStretch(1, 3);
    fields->setColumnStretch(3, 2);

    auto* templates = new QGridLayout(GroupBox2);
    templates->addWidget(CheckBox3, 0, 0);
    templates->addWidget(Edit6, 0, 1, 1, 2);
    templates->addWidget(CheckBox4, 1, 0);
    templates->addWidget(Edit7, 1, 1, 1, 2);
    templates->addWidget(Label13, 2, 0);
    templates->addWidget(Label14, 2, 1);
    templates->addWidget(Label15, 2, 2);
    templates->addWidget(Label16, 3, 0);
    templates->addWidget(Label17, 3, 1);
    templates->addWidget(Label18, 3, 2);
    templates->setColumnStretch(2, 1);

    auto* advanced = new QGridLayout(GroupBox3);
    advanced->addWidget(CheckBox5, 0, 0);
    advanced->addWidget(CheckBox6, 0, 1);
    advanced->addWidget(CheckBox7, 1, 0);
    advanced->addWidget(CheckBox8, 1, 1);
    advanced->addWidget(CheckBox15, 2, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox3);
    frame.stackInto(layout);
    setMinimumWidth(520);

    // The stored options; the other fields and the advanced operations start empty. What
    // the user types is written as typed: the capitalisation is for values from names and
    // tags.
    Mp3EditOptions& o = options();
    o.capitalizeGiven = false;
    // Fills field_ and binds each control to its option through a pointer to member. Everything
    // that calls field() has to come after this loop.
    for (const TagFieldInfo& f : TagFields()) {
        field_[static_cast<std::size_t>(f.id)] = findChild<QWidget*>(QLatin1String(f.control));
        const auto given = Mp3EditOptions::Given(f.id);
        if (given == nullptr)
            continue;  // the genre box, bound below
        // The control's own type picks the binding: a multi-line box goes to BindMemo, any other
        // is taken to be a QLineEdit.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(field(f.id)))
            BindMemo(memo, o.*given);
        else
            BindLineEdit(qobject_cast<QLineEdit*>(field(f.id)), o.*given);
    }
    BindLineEdit(Edit6, o.fileNameTemplate);
    BindLineEdit(Edit7, o.dirNameTemplate);
    BindCheck(CheckBox10, o.upperFirst);
    BindCheck(CheckBox13, o.autoDetect);
    BindCheck(CheckBox1, o.useId3v1);
    BindCheck(CheckBox11, o.id3v1OnlyIfExists);
    BindCheck(CheckBox2, o.useId3v2);
    BindCheck(CheckBox12, o.id3v2OnlyIfExists);
    BindCheck(CheckBox14, o.id3v2OnlyIfNeed);
    BindCheck(CheckBox3, o.useFileName);
    BindCheck(CheckBox4, o.useDirName);
    BindCheck(CheckBox5, o.copyV1ToV2);
    BindCheck(CheckBox6, o.copyV2ToV1);
    BindCheck(CheckBox7, o.removeV1);
    BindCheck(CheckBox8, o.removeV2);
    BindCheck(CheckBox15, o.inPlace);
    // Comes before showValues is connected to the same box below. Qt calls slots in the order they
    // were connected, so the genre options are up to date when the values are shown.
    BindGenre();
    AcceptDigitsOnly(Edit4);
    AcceptDigitsOnly(Edit8);
    // QPlainTextEdit has no maximum length of its own, so the limit is applied after each change.
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TMP3Edit1::LimitMemo);

    // Just the boxes whose state setedit or setedit2 reads; the others switch no control on or off
    // there.
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox13})
        connect(c, &QCheckBox::toggled, this, &TMP3Edit1::setedit);
    // The codes in a template decide which fields it fills, so each edit of its text works the
    // field states out anew.
    for (QLineEdit* e : {Edit6, Edit7})
        connect(e, &QLineEdit::textChanged, this, &TMP3Edit1::setedit);
    // The two copies exclude each other.
    connect(CheckBox5, &QCheckBox::toggled, this, [this](bool on) {
        // Unticking the other box fires its toggled signal with false, which its handler ignores,
        // so the two do not call each other in circles.
        if (on)
            CheckBox6->setChecked(false);
    });
    connect(CheckBox6, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CheckBox5->setChecked(false);
    });

    // Esc closes the window from every input control, the text boxes included. A field is
    // called by its label; a template field by the box that switches it on.
    closeOnEscIn({Edit6, Edit7});
    for (const TagFieldInfo& f : TagFields()) {
        closeOnEscIn({field(f.id)});
        // The label is used without a null check: each label name in TagFields must belong to a
        // child of this window.
        findChild<QLabel*>(QLatin1String(f.label))->setBuddy(field(f.id));
    }
    NameAfter(Edit6, {CheckBox3});
    NameAfter(Edit7, {CheckBox4});
    connect(this, &ToolWindow::optionChanged, this, &TMP3Edit1::showValues);
    // BindGenre writes the genre options itself, so a picked genre needs its own connection to
    // refresh the values.
    connect(Edit5, &QComboBox::currentIndexChanged, this, &TMP3Edit1::showValues);
    // Brings the field states in line with the stored options, since no toggled signal has reached
    // setedit yet.
    setedit();
}

QWidget* TMP3Edit1::field(FieldId id) const {
    return field_[static_cast<std::size_t>(id)];
}

// Fills the genre box and keeps genreId and genreText in step with it. The positions are the
// stored values: two fixed entries come first, so genre byte 17 stands at position 19.
void TMP3Edit1::BindGenre() {
    Edit5->addItem(QStringLiteral("   (current)"));
    Edit5->addItem(QStringLiteral("   (none)"));
    for (const char* name : ID3v1GenreNames)
        Edit5->addItem(QString::fromLatin1(name));
    Edit5->setMaxVisibleItems(20);
    // Without this, Enter in the editable box would add the typed text as a new entry, and
    // positions would no longer match genre bytes.
    Edit5->setInsertPolicy(QComboBox::NoInsert);
    // A free text is not stored: a window that opens on one starts from " (current)".
    Mp3EditOptions& o = options();
    // Also catches a stored position past the end of the list.
    if (o.genreId < 0 || o.genreId >= Edit5->count())
        o.genreId = kGenreCurrent;
    Edit5->setCurrentIndex(o.genreId);
    // Set by hand because the handlers that fill it are connected only below.
    o.genreText = FromQString(Edit5->currentText());
    connect(Edit5, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means no entry is selected, so there is no text to take and the options
        // stay as they are.
        if (index < 0)
            return;
        options().genreId = index;
        options().genreText = FromQString(Edit5->itemText(index));
    });
    // A typed text is the entry spelled exactly so, or free text.
    connect(Edit5, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // Case and blanks count: "none" does not match the entry "   (none)", so findText gives -1
        // and it becomes free text.
        const int index = Edit5->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        options().genreId = index >= 0 ? index : kGenreFreeText;
        options().genreText = FromQString(text);
    });
}

// Refilling the values comes last because their captions are copied from the labels.
void TMP3Edit1::applyLanguage() {
    ToolWindow::applyLanguage();
    Edit5->setItemText(kGenreCurrent, languageText("GenreCurrent", "   (current)"));
    Edit5->setItemText(kGenreNone, languageText("GenreNone", "   (none)"));
    showValues();
}

void TMP3Edit1::showEvent(QShowEvent* event) {
    ToolWindow::showEvent(event);
    showValues();
}

// Refills the table for the preview file. ValuesToWrite reads that file's tags afresh, so each
// call, and with it each changed option, costs a file access. During a run nothing is refreshed;
// runEnded catches up.
void TMP3Edit1::showValues() {
    if (running())
        return;
    const std::string path = previewFile();
    if (path.empty()) {
        Label19->setText(languageText("ValuesNone", "No MP3 file to show the values for."));
        // The heading doubles as the table's name for screen readers.
        StringGrid1->setAccessibleName(Label19->text());
        for (int row = 0; row < StringGrid1->rowCount(); ++row)
            StringGrid1->setRowHidden(row, true);
        return;
    }
    Label19->setText(languageText("ValuesFor", "Values written into %s:")
                         .replace(QLatin1String("%s"), ToQString(ExtractFileName(path))));
    StringGrid1->setAccessibleName(Label19->text());
    const Mp3EditOptions& o = options();
    // The cast holds because the constructor gave the base class an Mp3Edit.
    const Mp3Tag values = static_cast<const Mp3Edit&>(tool()).ValuesToWrite(path);
    for (const TagFieldInfo& f : TagFields()) {
        const int row = static_cast<int>(f.id);
        // A field is shown when a tag in use holds it.
        StringGrid1->setRowHidden(
            row, !((o.useId3v1 && f.id3v1 != nullptr) || (o.useId3v2 && f.id3v23 != nullptr)));
        QString caption = findChild<QLabel*>(QLatin1String(f.label))->text();
        // "Title:" is shown as "Title", while "Composer" has no colon and stays whole.
        if (caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        StringGrid1->item(row, 0)->setText(caption);
        std::string value = values[f.id];
        // A genre without text is known only by its number and is shown by its list name. A number
        // past the end of the list leaves the cell empty.
        if (f.kind == FieldKind::Genre && value.empty() && values.genreId < ID3v1GenreNames.size())
            value = ID3v1GenreNames[values.genreId];
        std::string shown;
        AppendLineEscaped(shown, value);  // a comment's line breaks stay in its line
        StringGrid1->item(row, 1)->setText(ToQString(shown));
    }
}

// Cuts the comment to memoLimit_ characters, where 0 means no limit. With a limit of 30, a text of
// 34 keeps its first 30.
void TMP3Edit1::LimitMemo() {
    const QString text = Memo1->toPlainText();
    if (memoLimit_ <= 0 || text.size() <= memoLimit_)
        return;
    // This fires textChanged and enters LimitMemo again; the second call finds the text within the
    // limit and returns. The cursor is then at the start, so it is moved to the end for typing to
    // go on there.
    Memo1->setPlainText(text.left(memoLimit_));
    Memo1->moveCursor(QTextCursor::End);
}

// Works out all field states from the boxes. The tags in use come first and setedit2 then takes
// away what templates fill; as setedit2 never switches a tag field back on, a template change has
// to come through here too.
void TMP3Edit1::setedit() {
    const bool v1 = CheckBox1->isChecked();
    const bool v2 = CheckBox2->isChecked();
    CheckBox11->setEnabled(v1);
    CheckBox12->setEnabled(v2);
    CheckBox14->setEnabled(v2);
    CheckBox13->setEnabled(v2);
    CheckBox10->setEnabled(v1 || v2);

    // The fields ID3v1 holds are in use with either tag, the others with ID3v2; Encoded by
    // not while the detected encoder fills it. ID3v1 alone: its field sizes, and only the
    // genres of its list.
    const bool v1Only = v1 && !v2;
    for (const TagFieldInfo& f : TagFields()) {
        const bool detected = f.id == FieldId::EncodedBy && CheckBox13->isChecked();
        SetFieldActive(field(f.id), f.id3v1 != nullptr ? v1 || v2 : v2 && !detected);
        // 0 stands for no limit. A line edit needs kNoLimit instead, since a maximum length of 0
        // would let nothing be typed. Setting a shorter maximum also cuts text already in the box.
        const int limit = v1Only ? static_cast<int>(f.id3v1Width) : 0;
        if (auto* edit = qobject_cast<QLineEdit*>(field(f.id)))
            edit->setMaxLength(limit > 0 ? limit : kNoLimit);
        else if (qobject_cast<QPlainTextEdit*>(field(f.id)))
            memoLimit_ = limit;
    }
    // A new limit alone fires no textChanged, so a comment already too long is cut here.
    LimitMemo();
    // Free text needs ID3v2. The box is touched only when its state has to change, so the other
    // switches leave a typed genre alone.
    if (Edit5->isEditable() != v2) {
        const bool freeText = options().genreId == kGenreFreeText;
        Edit5->setEditable(v2);
        if (!v2 && freeText)
            Edit5->setCurrentIndex(kGenreCurrent);
        else if (!v2)
            Edit5->setCurrentIndex(options().genreId);
    }
    setedit2();
}

// Expects the states setedit has just set, and for the tag fields only switches off.
void TMP3Edit1::setedit2() {
    SetFieldActive(Edit6, CheckBox3->isChecked());
    SetFieldActive(Edit7, CheckBox4->isChecked());
    // The field of every code that stands in an active template.
    for (auto [use, templ] : {std::pair{CheckBox3, Edit6}, std::pair{CheckBox4, Edit7}}) {
        if (!use->isChecked())
            continue;
        // With "%1 - %2" in an active template, the artist and title fields go off, because the
        // name supplies them. A template whose box is unticked was skipped above and blocks
        // nothing.
        const std::bitset<kFieldCount> used = TemplateFields(FromQString(templ->text()));
        for (const TagFieldInfo& f : TagFields())
            if (used[static_cast<std::size_t>(f.id)])
                SetFieldActive(field(f.id), false);
    }
}

void TMP3Edit1::runEnded(const BatchResult&) {
    // The check before the run may have turned a track above 255 into "0".
    const QString track = ToQString(options().track);
    // After a run with track 300 the option holds "0" and the box follows; an unchanged text is
    // not set again.
    if (Edit8->text() != track)
        Edit8->setText(track);
    // The run may have changed the tags that the shown values are completed from.
    showValues();
}

}  // namespace qv
