/*
 * Builds the rename window and keeps a preview of the new names beside the options. Option changes
 * reported by the base window restart a short timer; when it fires, the tool, the file list and
 * the texts are copied into a PreviewJob and planned on a pool thread, and the finished plan comes
 * back through the event queue to fill the preview table. latestJob_ is the one job whose result
 * is still wanted, and its cancelled flag calls a plan off. The start of a run calls the preview
 * off too, and its end begins a new one. lastRun_ holds the renames just performed, which Undo
 * takes back either with a run of its own or through the base window's undo of a kept run.
 */
#include "tools/renamer/RenamerForm.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "core/FileOps.h"
#include "core/RunError.h"
#include "gui/FormHelpers.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {
namespace {

// The pause in typing after which the preview is computed again.
constexpr int kPreviewDelayMs = 250;

// Stops a preview's planning once a newer one is asked for or the window goes.
class PreviewControl : public RunControl {
  public:
    // Keeps a reference, not a copy, so the flag must outlive this object. startPreview sees to
    // that: the lambda that creates the control also owns the job holding the flag.
    explicit PreviewControl(const std::atomic<bool>& cancelled) : cancelled_(cancelled) {}
    // Called on the planning thread while the window's thread may set the flag. Relaxed order is
    // enough because the flag announces no other data; the results travel by the queued call.
    bool stopRequested() const override { return cancelled_.load(std::memory_order_relaxed); }

  private:
    const std::atomic<bool>& cancelled_;
};

// A multi-line field, since a delimiter may itself contain line breaks. Without wrapping, each
// break seen is one that is really in the text.
QPlainTextEdit* DelimiterField(QWidget* parent, const char* name) {
    auto* field = Named(new QPlainTextEdit(parent), name);
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    field->setFixedHeight(44);
    field->setTabChangesFocus(true);  // Tab goes on to the next control, as everywhere
    return field;
}

}  // namespace

// ---- CodeLabel ----

CodeLabel::CodeLabel(const QString& caption, QString code, QWidget* parent)
    : QLabel(caption, parent), code_(std::move(code)) {
    setCursor(Qt::PointingHandCursor);
}

// Counts as a click only when the left button is let go over the label, so pressing it and
// dragging off before the release inserts nothing.
void CodeLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(code_);
}

// ---- RenamePreviewModel ----

void RenamePreviewModel::setPlan(std::vector<PlannedAction> plan) {
    // The plan and commonFolder_ change together inside the reset, so a view never reads rows of
    // one plan with the folder length of another.
    beginResetModel();
    plan_ = std::move(plan);
    // The longest folder, with its final "/", that holds every file.
    commonFolder_ = 0;
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        const std::string& path = plan_[i].item.path;
        // rfind gives npos when there is no slash, and npos + 1 wraps to 0.
        const std::size_t folder = path.rfind('/') + 1;  // 0 for a bare name
        if (i == 0) {
            commonFolder_ = folder;
            continue;
        }
        // Comparing with the first path is enough: commonFolder_ is always a length within that
        // path, and the entries before this one already share that much.
        const std::string& first = plan_.front().item.path;
        std::size_t same = 0;
        const std::size_t most = std::min(commonFolder_, folder);
        while (same < most && first[same] == path[same])
            ++same;
        // The shared characters may end inside a folder name, so the length goes back to just
        // after the last slash among them. "/a/music/x" gives 9; "/a/musings/y" then agrees for 7
        // characters ("/a/musi"), and the search back from index 6 finds the slash at index 2,
        // which leaves 3, or "/a/".
        if (same < commonFolder_)
            commonFolder_ = first.rfind('/', same == 0 ? 0 : same - 1) + 1;
    }
    endResetModel();
}

void RenamePreviewModel::setHeaders(const QString& current, const QString& renamed) {
    headers_[0] = current;
    headers_[1] = renamed;
    // The header views keep showing the old captions until they are told of the change.
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

int RenamePreviewModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent has none; only the root reports the plan's
    // size.
    return parent.isValid() ? 0 : static_cast<int>(plan_.size());
}

int RenamePreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

// Column 0 is the current path and column 1 the planned one. The first shows what follows the
// common folder, the second the bare file name, and the tooltip of both has the full path. With
// "/a/" in common, "/a/music/x.mp3" reads "music/x.mp3". A new name that differs is bold; a row
// that stays as it is appears in the disabled text colour in both columns.
QVariant RenamePreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PlannedAction& step = plan_[static_cast<std::size_t>(index.row())];
    const std::string& path = index.column() == 0 ? step.item.path : step.target;
    // Whole paths are compared, so a target equal to the current path marks a file that keeps its
    // name.
    const bool changes = step.target != step.item.path;
    switch (role) {
        case Qt::DisplayRole:
            // substr throws when its start lies beyond the end of the text, hence the limit to the
            // path's size.
            if (index.column() == 0)
                return ToQString(
                    std::string_view(path).substr(std::min(commonFolder_, path.size())));
            return ToQString(ExtractFileName(path));
        case Qt::ToolTipRole:
            return ToQString(path);
        case Qt::FontRole:
            if (changes && index.column() == 1) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::ForegroundRole:
            if (!changes)
                return QPalette().color(QPalette::Disabled, QPalette::Text);
            return {};
        default:
            return {};
    }
}

QVariant RenamePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range test guards headers_, which is read here for two columns; vertical headers and the
    // other roles are left to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2)
        return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- The window ----

// One computation of the preview: a copy of the tool and of the list, so the window can
// go on changing its own while the plan is made on another thread.
struct TRenamer1::PreviewJob {
    // Set by the window's thread and read by the planning thread, hence atomic. The other fields
    // need no lock: the window fills them before the job starts, and reads plan and error only
    // after the queued call has arrived.
    std::atomic<bool> cancelled{false};
    Renamer tool;
    std::vector<std::string> selected;
    LanguageTexts texts;
    std::vector<PlannedAction> plan;
    std::string error;
};

TRenamer1::TRenamer1(QWidget* parent)
    : ToolWindow(std::make_unique<Renamer>(), parent), previewPool_(new QThreadPool) {
    setObjectName("Renamer1");
    setWindowTitle(QStringLiteral("Renamer"));
    // With one thread the plans are made one after another, so a new job waits until the cancelled
    // one before it has noticed its flag and returned.
    previewPool_->setMaxThreadCount(1);

    Label1 = Named(new QLabel(QStringLiteral("New name:"), this), "Label1");
    Edit1 = Named(new QLineEdit(this), "Edit1");
    auto code = [this](const char* caption, const char* codeText, const char* name,
                       QWidget* parent) {
        auto* label = Named(
            new CodeLabel(QString::fromUtf8(caption), QString::fromUtf8(codeText), parent), name);
        // The code goes at the end of the template, wherever the cursor stands.
        connect(label, &CodeLabel::clicked, this,
                [this](const QString& c) { Edit1->setText(Edit1->text() + c); });
        return label;
    };
    Label2 = code("%%1 - Current filename", "%%1", "Label2", this);
    Label4 = code("%%2 - Date of creation", "%%2", "Label4", this);
    Label5 = code("%%3 - Numbers from", "%%3", "Label5", this);
    Edit2 = Named(new QLineEdit(this), "Edit2");
    Label6 = Named(new QLabel(QStringLiteral("to"), this), "Label6");
    Edit3 = Named(new QLineEdit(this), "Edit3");
    CheckBox1 = Named(new QCheckBox(QStringLiteral("With zeroes"), this), "CheckBox1");
    Label7 = code("%%4 - between ", "%%4", "Label7", this);
    Edit4 = DelimiterField(this, "Edit4");
    Label8 = Named(new QLabel(QStringLiteral("and"), this), "Label8");
    Edit5 = DelimiterField(this, "Edit5");
    Label12 = code("%%5 - between", "%%5", "Label12", this);
    Memo1 = DelimiterField(this, "Memo1");
    Label13 = Named(new QLabel(QStringLiteral("and"), this), "Label13");
    Memo2 = DelimiterField(this, "Memo2");
    Label23 = code("%%6- String number", "%%6", "Label23", this);
    SpinEdit2 = Named(new QSpinBox(this), "SpinEdit2");
    SpinEdit2->setRange(1, 100000000);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("MP3"), this), "GroupBox1");
    Label15 = code("%T - Title", "%T", "Label15", GroupBox1);
    Label16 = code("%A - Artist", "%A", "Label16", GroupBox1);
    Label17 = code("%AL - Album", "%AL", "Label17", GroupBox1);
    Label18 = code("%Y - Year", "%Y", "Label18", GroupBox1);
    Label19 = code("%G - Genre", "%G", "Label19", GroupBox1);
    Label20 = code("%C - Comment", "%C", "Label20", GroupBox1);
    Label11 = code("%TR - Track", "%TR", "Label11", GroupBox1);

    CheckBox6 = Named(new QCheckBox(this), "CheckBox6");
    GroupBox2 = Named(new QGroupBox(QStringLiteral("Change Extensions"), this), "GroupBox2");
    Label9 = Named(new QLabel(QStringLiteral("Old:"), GroupBox2), "Label9");
    Edit6 = Named(new QLineEdit(GroupBox2), "Edit6");
    Label10 = Named(new QLabel(QStringLiteral("New:"), GroupBox2), "Label10");
    Edit7 = Named(new QLineEdit(GroupBox2), "Edit7");

    GroupBox3 = Named(new QGroupBox(QStringLiteral("Advanced"), this), "GroupBox3");
    CheckBox4 = Named(new QCheckBox(QStringLiteral("Lowercase"), GroupBox3), "CheckBox4");
    CheckBox3 = Named(new QCheckBox(QStringLiteral("Uppercase"), GroupBox3), "CheckBox3");
    CheckBox7 =
        Named(new QCheckBox(QStringLiteral("Uppercase first characters"), GroupBox3), "CheckBox7");
    Label14 = Named(new QLabel(QStringLiteral("Convert "), GroupBox3), "Label14");
    Edit10 = Named(new QLineEdit(GroupBox3), "Edit10");
    Label21 = Named(new QLabel(QStringLiteral("to"), GroupBox3), "Label21");
    Edit11 = Named(new QLineEdit(GroupBox3), "Edit11");
    Label22 = Named(new QLabel(QStringLiteral("Remove"), GroupBox3), "Label22");
    SpinEdit1 = Named(new QSpinBox(GroupBox3), "SpinEdit1");
    SpinEdit1->setRange(0, 1000);
    Label24 = Named(new QLabel(QStringLiteral("chars"), GroupBox3), "Label24");
    ComboBox1 = Named(new QComboBox(GroupBox3), "ComboBox1");

    const Frame frame = makeFrame("Button1", "Label3", "ProgressBar1");
    Button1 = frame.process;
    Label3 = frame.status;
    ProgressBar1 = frame.progress;
    Button2 = Named(new QPushButton(QStringLiteral("Undo"), this), "Button2");
    // Stays off until a run has performed at least one rename.
    Button2->setEnabled(false);

    Label25 = Named(new QLabel(QStringLiteral("Preview:"), this), "Label25");
    Label26 = Named(new QLabel(this), "Label26");
    Label26->setWordWrap(true);
    ListView1 = Named(new QTableView(this), "ListView1");
    previewModel_ = new RenamePreviewModel(this);
    ListView1->setModel(previewModel_);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setWordWrap(false);
    ListView1->setShowGrid(false);
    ListView1->setTabKeyNavigation(false);  // Tab leaves the list; arrows move in it
    ListView1->verticalHeader()->hide();
    // Fixed row heights and columns keep a list of 100,000 names as quick as a short one.
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // The current names take the room they need up to half the view (or what the user
    // gives them); the new names take the rest, and all the room the window gains.
    ListView1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    // The signal also comes when the code sets the width. sizingColumn_ marks that case, so only a
    // width from elsewhere ends the automatic sizing; changes of the stretched last column are
    // ignored.
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column == 0 && !sizingColumn_)
            currentColumnSized_ = true;
    });
    ListView1->setMinimumWidth(360);

    // Layout: the options on the left, from top to bottom; the preview on the right.
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(Label5);
    numbers->addWidget(Edit2);
    numbers->addWidget(Label6);
    numbers->addWidget(Edit3);
    numbers->addWidget(CheckBox1);
    numbers->addStretch();
    Edit2->setMaximumWidth(90);
    Edit3->setMaximumWidth(90);
    auto* between = new QGridLayout;
    between->addWidget(Label7, 0, 0);
    between->addWidget(Edit4, 0, 1);
    between->addWidget(Label8, 0, 2);
    between->addWidget(Edit5, 0, 3);
    between->addWidget(Label12, 1, 0);
    between->addWidget(Memo1, 1, 1);
    between->addWidget(Label13, 1, 2);
    between->addWidget(Memo2, 1, 3);
    auto* line = new QHBoxLayout;
    line->addWidget(Label23);
    line->addWidget(SpinEdit2);
    line->addStretch();
    auto* mp3 = new QGridLayout(GroupBox1);
    mp3->addWidget(Label15, 0, 0);
    mp3->addWidget(Label16, 0, 1);
    mp3->addWidget(Label17, 0, 2);
    mp3->addWidget(Label18, 0, 3);
    mp3->addWidget(Label19, 1, 0);
    mp3->addWidget(Label20, 1, 1);
    mp3->addWidget(Label11, 1, 2);
    auto* ext = new QHBoxLayout(GroupBox2);
    ext->addWidget(Label9);
    ext->addWidget(Edit6);
    ext->addWidget(Label10);
    ext->addWidget(Edit7);
    auto* extRow = new QHBoxLayout;
    extRow->addWidget(CheckBox6, 0, Qt::AlignTop);
    extRow->addWidget(GroupBox2, 1);
    auto* advanced = new QGridLayout(GroupBox3);
    advanced->addWidget(CheckBox4, 0, 0, 1, 2);
    advanced->addWidget(CheckBox3, 0, 2, 1, 2);
    advanced->addWidget(CheckBox7, 1, 0, 1, 4);
    advanced->addWidget(Label14, 2, 0);
    advanced->addWidget(Edit10, 2, 1);
    advanced->addWidget(Label21, 2, 2);
    advanced->addWidget(Edit11, 2, 3);
    auto* remove = new QHBoxLayout;
    remove->addWidget(Label22);
    remove->addWidget(SpinEdit1);
    remove->addWidget(Label24);
    remove->addWidget(ComboBox1, 1);
    advanced->addLayout(remove, 3, 0, 1, 4);
    // Its own Undo, which also brings the names in the list back, stands for the frame's.
    QHBoxLayout* buttons = frame.row;
    frame.undo->hide();
    buttons->insertWidget(1, Button2);

    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(Edit1);
    left->addWidget(Label2);
    left->addWidget(Label4);
    left->addLayout(numbers);
    left->addLayout(between);
    left->addLayout(line);
    left->addWidget(GroupBox1);
    left->addLayout(extRow);
    left->addWidget(GroupBox3);
    left->addStretch();
    left->addLayout(buttons);
    left->addWidget(Label3);
    left->addWidget(ProgressBar1);
    auto* right = new QVBoxLayout;
    right->addWidget(Label25);
    right->addWidget(ListView1, 1);
    right->addWidget(Label26);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    // The case options are settled before the check boxes are bound to them, so the boxes never
    // start with two of them on. If upperCase and capitalize were both saved, capitalize alone
    // remains.
    RenamerOptions& o = options();
    // Of the case options read from the settings only the last one set stays on.
    if (o.capitalize)
        o.upperCase = o.lowerCase = false;
    else if (o.lowerCase)
        o.upperCase = false;
    BindLineEdit(Edit1, o.newName);
    BindLineEdit(Edit2, o.startNumber);
    BindLineEdit(Edit3, o.widthSample);
    BindCheck(CheckBox1, o.zeroes);
    BindMemo(Edit4, o.opening4);
    BindMemo(Edit5, o.closing4);
    BindMemo(Memo1, o.opening5);
    BindMemo(Memo2, o.closing5);
    BindSpin(SpinEdit2, o.lineNumber);
    BindCheck(CheckBox6, o.changeExt);
    BindLineEdit(Edit6, o.oldExt);
    BindLineEdit(Edit7, o.newExt);
    BindCheck(CheckBox3, o.upperCase);
    BindCheck(CheckBox4, o.lowerCase);
    BindCheck(CheckBox7, o.capitalize);
    BindLineEdit(Edit10, o.convertFrom);
    BindLineEdit(Edit11, o.convertTo);
    BindSpin(SpinEdit1, o.removeChars);
    // activated is sent only for a choice made by the user, so applyLanguage can empty and refill
    // the box without altering fromEnd.
    connect(ComboBox1, &QComboBox::activated, this,
            [this](int index) { options().fromEnd = index != 0; });
    AcceptDigitsOnly(Edit2);
    AcceptDigitsOnly(Edit3);

    // The starting state is set by hand because the toggled handler is connected only after the
    // box has been bound.
    SetFieldActive(Edit6, o.changeExt);
    SetFieldActive(Edit7, o.changeExt);
    connect(CheckBox6, &QCheckBox::toggled, this, [this](bool on) {
        SetFieldActive(Edit6, on);
        SetFieldActive(Edit7, on);
    });
    connect(CheckBox1, &QCheckBox::clicked, this, &TRenamer1::zeroesClicked);
    // The new text set by padStartNumber brings this handler up again; that second call finds the
    // number already padded and changes nothing, which ends the chain.
    connect(Edit2, &QLineEdit::textChanged, this, [this] {
        if (CheckBox1->isChecked())
            padStartNumber();
    });
    // While the width sample is empty, as when it is being retyped, the number keeps its present
    // zeros instead of losing them to a width of 0.
    connect(Edit3, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (CheckBox1->isChecked() && !text.isEmpty())
            padStartNumber();
    });
    // A saved setting sends no click, so the number is padded here once.
    if (o.zeroes)
        padStartNumber();
    // clicked, unlike toggled, is not sent when caseClicked clears the other boxes, so one click
    // gives one call.
    for (QCheckBox* box : {CheckBox3, CheckBox4, CheckBox7})
        connect(box, &QCheckBox::clicked, this, [this, box](bool on) { caseClicked(box, on); });
    connect(Button2, &QPushButton::clicked, this, &TRenamer1::undoClicked);

    // Every change of an option computes the preview again after a pause in typing.
    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(kPreviewDelayMs);
    connect(previewTimer_, &QTimer::timeout, this, &TRenamer1::startPreview);
    connect(this, &ToolWindow::optionChanged, this, &TRenamer1::schedulePreview);

    closeOnEscIn({Edit1, Edit2, Edit3, Edit6, Edit7, Edit10, Edit11, SpinEdit1, SpinEdit2});
    // A field is called by its label; the second field of a pair and the fields whose label
    // alone says little by the labels before them.
    for (auto [label, field] : {std::pair<QLabel*, QWidget*>{Label1, Edit1},
                                {Label5, Edit2},
                                {Label7, Edit4},
                                {Label12, Memo1},
                                {Label23, SpinEdit2},
                                {Label9, Edit6},
                                {Label10, Edit7},
                                {Label14, Edit10},
                                {Label22, SpinEdit1},
                                {Label24, ComboBox1}})
        label->setBuddy(field);
    NameAfter(ListView1, {Label25});  // a list is called by its accessible name alone
    NameAfter(Edit3, {Label5, Label6});
    NameAfter(Edit5, {Label7, Label8});
    NameAfter(Memo2, {Label12, Label13});
    NameAfter(Edit11, {Label14, Label21});
    NameAfter(ComboBox1, {Label22, Label24});
    NameAfter(CheckBox6, {GroupBox2});
    setFixedSize(sizeHint().expandedTo(QSize(900, 0)));
}

// The flag has to be set before the pool is destroyed, since the pool's destructor waits for its
// thread and would otherwise sit through the whole plan. Waiting here also means that the worker
// never outlives the window whose pointer it uses.
TRenamer1::~TRenamer1() {
    // A computation still under way stops at its next file; the pool waits for it.
    if (latestJob_)
        latestJob_->cancelled = true;
    previewPool_.reset();
}

void TRenamer1::applyLanguage() {
    ToolWindow::applyLanguage();
    // The direction box has no items of its own: these two are all it holds.
    ComboBox1->clear();
    ComboBox1->addItem(languageText("FromBegin", "from the beginning"));
    ComboBox1->addItem(languageText("FromEnd", "from the end"));
    // Emptying and refilling the box loses its selection, so the direction is set again from the
    // option.
    ComboBox1->setCurrentIndex(options().fromEnd ? 1 : 0);
    previewModel_->setHeaders(languageText("ColumnOld", "Current name"),
                              languageText("ColumnNew", "New name"));
}

// Brings the start number to the width of the sample text, whose length counts and not its value.
// ZeroPad drops the old zeros before adding new ones, so typing goes on naturally: with the sample
// "100", "7" becomes "007", and a "1" typed after it makes "0071", which becomes "071".
void TRenamer1::padStartNumber() {
    const QString padded = ToQString(
        ZeroPad(FromQString(Edit2->text()), static_cast<std::size_t>(Edit3->text().size())));
    // Setting the text moves the cursor to the end, so a number that already fits is left alone.
    if (padded != Edit2->text())
        Edit2->setText(padded);
}

// Switching the option off takes the leading zeros away again: "007" becomes "7". The box is
// already unchecked when the click arrives, so the textChanged handler does not pad the number
// anew.
void TRenamer1::zeroesClicked(bool on) {
    if (on) {
        padStartNumber();
        return;
    }
    QString digits = Edit2->text();
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    Edit2->setText(digits);
}

// Makes the three case boxes exclude one another while still letting all of them be off, which a
// group of radio buttons would not.
void TRenamer1::caseClicked(QCheckBox* box, bool on) {
    if (!on)
        return;
    for (QCheckBox* other : {CheckBox3, CheckBox4, CheckBox7}) {
        if (other != box)
            other->setChecked(false);
    }
}

// ---- Preview ----

bool TRenamer1::previewPending() const {
    // A job counts as pending until showPreview has taken its result, even if its planning is
    // done. A cancelled one does not count, as nothing of it will be shown.
    return previewTimer_->isActive() || (latestJob_ && !latestJob_->cancelled);
}

void TRenamer1::showEvent(QShowEvent* event) {
    ToolWindow::showEvent(event);
    // Without the typing pause, each time the window is shown.
    startPreview();
}

// Calls off the plan under way at once but starts the next one only after the pause. Each call
// restarts the timer: changes at 0, 100 and 200 ms lead to one preview, at 450 ms.
void TRenamer1::schedulePreview() {
    if (latestJob_)
        latestJob_->cancelled = true;  // its result would be out of date
    previewTimer_->start();
}

// Must run on the window's thread, since it reads the options and the list there and gives the
// worker copies only.
void TRenamer1::startPreview() {
    // A direct call makes a waiting timer needless; left running, it would plan the same thing
    // twice.
    previewTimer_->stop();
    if (latestJob_)
        latestJob_->cancelled = true;
    if (running())
        return;  // computed again when the run is over
    auto job = std::make_shared<PreviewJob>();
    job->tool.options = options();
    // With undo filled in, the plan would list the renames being taken back instead of new names.
    job->tool.options.undo.clear();
    job->selected = selectedFiles();
    job->texts = CurrentTexts;
    latestJob_ = job;
    // The lambda shares ownership of the job but only watches the window, so the job stays valid
    // even after latestJob_ has moved on to a newer one.
    QPointer<TRenamer1> window(this);
    previewPool_->start([job, window] {
        PreviewControl control(job->cancelled);
        try {
            job->plan = PlanBatch(job->tool, job->selected, control, job->texts);
        } catch (const RunError& e) {
            // The error is kept as text for the window to show. plan is then still empty, as its
            // assignment never took place.
            job->error = e.what();
        }
        if (job->cancelled)
            return;
        // Widgets may be touched only on their own thread, so the result is posted to the window's
        // event queue. If the window is destroyed first, the call is dropped.
        QMetaObject::invokeMethod(
            window.data(),
            [job, window] {
                if (window)
                    window->showPreview(job);
            },
            Qt::QueuedConnection);
    });
}

void TRenamer1::showPreview(const std::shared_ptr<PreviewJob>& job) {
    // The worker's own check is not enough: an option may change between the posting of the result
    // and its arrival, and the older plan must not replace what is wanted now.
    if (job != latestJob_ || job->cancelled)
        return;
    // job stays valid after this, because the calling lambda holds a reference of its own.
    latestJob_.reset();
    previewModel_->setPlan(std::move(job->plan));
    if (!currentColumnSized_) {
        // Measured on the rows in view, so a list of 100,000 names is as quick as a short one.
        sizingColumn_ = true;
        // At most half the view: a hint of 500 in a view 600 wide gives 300. The cast is needed
        // because QTableView makes sizeHintForColumn protected, while its base class has it
        // public.
        ListView1->setColumnWidth(
            0, std::min(static_cast<QAbstractItemView*>(ListView1)->sizeHintForColumn(0),
                        ListView1->viewport()->width() / 2));
        sizingColumn_ = false;
    }
    // An empty error also clears the message of an earlier preview.
    Label26->setText(ToQString(job->error));
    emit previewShown();
}

// ---- Runs and Undo ----

void TRenamer1::runStarting() {
    // Undo stays off during the run, since lastRun_ still describes the run before it.
    Button2->setEnabled(false);
    if (latestJob_)
        latestJob_->cancelled = true;
    previewTimer_->stop();
    // An empty template means the current name, so the field shows the code that the run will use.
    // Taking names back uses no template and leaves the field as it is.
    if (!undoing_ && Edit1->text().isEmpty() && !selectedFiles().empty())
        Edit1->setText(QString::fromUtf8(kCurrentNameCode));
}

// After an undo run, undo must be emptied, or the next run would take names back again instead of
// giving new ones. lastRun_ is emptied as well, so an undo cannot itself be undone. After an
// ordinary run it holds the renames that were really performed, and Undo stays off if there were
// none.
void TRenamer1::runEnded(const BatchResult&) {
    if (undoing_) {
        undoing_ = false;
        options().undo.clear();
        lastRun_.clear();
    } else {
        lastRun_ = renamer().Performed();
    }
    Button2->setEnabled(!lastRun_.empty());
    startPreview();  // the files have new names now
}

void TRenamer1::undoClicked() {
    if (running() || lastRun_.empty())
        return;
    // Two ways back: a run that was not kept is reversed by the tool itself from lastRun_, a kept
    // one by the base window.
    if (!lastRunKept()) {
        // A run made without Keep for undo: its names are taken back by a run of their own.
        undoing_ = true;
        // Both undoing_ and the list are in place before the run begins, because runStarting and
        // runEnded go by the flag and the tool by the list.
        options().undo = lastRun_;
        processClicked();
        return;
    }
    // The undo of the kept run, as in every window: it says what it brought back, and the
    // kept run is marked undone. The names brought back stand in the list again.
    const std::vector<PlannedAction> performed = std::exchange(lastRun_, {});
    // The steps now live in performed, and lastRun_ is already empty, so the same renames cannot
    // be offered for undo twice.
    ToolWindow::undoClicked();
    for (const PlannedAction& step : performed) {
        struct stat st {};
        // An entry changes back only when its old path is there and its new one is gone. If
        // "a.txt" had become "b.txt" and could not be brought back, the list goes on naming
        // "b.txt". lstat looks at a link itself, so a link whose target is missing still counts as
        // present.
        if (::lstat(step.item.path.c_str(), &st) == 0 && ::lstat(step.target.c_str(), &st) != 0)
            replaceSelected(step.target, step.item.path);
    }
    Button2->setEnabled(false);
    startPreview();
}

}  // namespace qv
