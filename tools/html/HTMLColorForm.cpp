/*
 * Lets the user pick five body colours and a background picture, and keeps them in the options of
 * the tool that the base class runs. The text field is the centre of each colour row: a swatch
 * click or key press opens the colour dialog, the dialog writes only to the field, and the field's
 * change signal repaints the swatch. One event filter serves all five swatches and finds the field
 * through a property set on the swatch. The constructor therefore has to create the controls
 * first, then bind the fields, then connect them.
 */
#include "tools/html/HTMLColorForm.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/FormHelpers.h"
#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {
namespace {

QFrame* NewSwatch(QWidget* parent, const char* name) {
    auto* swatch = Named(new QFrame(parent), name);
    swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
    swatch->setFixedSize(22, 22);
    // Without this the frame would not paint the palette's Window colour, which is how the swatch
    // shows its colour.
    swatch->setAutoFillBackground(true);
    swatch->setCursor(Qt::PointingHandCursor);
    // Tab stops at it, and Space or Enter opens the colour dialog as a click does.
    swatch->setFocusPolicy(Qt::StrongFocus);
    return swatch;
}

}  // namespace

THTMLColor1::THTMLColor1(QWidget* parent) : ToolWindow(std::make_unique<HtmlColor>(), parent) {
    setObjectName("HTMLColor1");
    setWindowTitle(QStringLiteral("HTML Color Manager"));

    Label1 = Named(new QLabel(QStringLiteral("Background: color"), this), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("Font color:"), this), "Label2");
    Label3 = Named(new QLabel(QStringLiteral("Normal link color:"), this), "Label3");
    Label4 = Named(new QLabel(QStringLiteral("Visited link color:"), this), "Label4");
    Label5 = Named(new QLabel(QStringLiteral("Active link color:"), this), "Label5");
    Label7 = Named(new QLabel(QStringLiteral("Background: picture:"), this), "Label7");
    Panel1 = NewSwatch(this, "Panel1");
    Panel2 = NewSwatch(this, "Panel2");
    Panel3 = NewSwatch(this, "Panel3");
    Panel4 = NewSwatch(this, "Panel4");
    Panel5 = NewSwatch(this, "Panel5");
    Edit1 = Named(new QLineEdit(this), "Edit1");
    Edit2 = Named(new QLineEdit(this), "Edit2");
    Edit3 = Named(new QLineEdit(this), "Edit3");
    Edit4 = Named(new QLineEdit(this), "Edit4");
    Edit5 = Named(new QLineEdit(this), "Edit5");
    Edit6 = Named(new QLineEdit(this), "Edit6");
    Button7 = Named(new QPushButton(QStringLiteral("Browse"), this), "Button7");
    const Frame frame = makeFrame("Button6", "Label6", "ProgressBar1", "PreviewButton");
    Button6 = frame.process;
    PreviewButton = frame.preview;
    Label6 = frame.status;
    ProgressBar1 = frame.progress;

    auto* grid = new QGridLayout;
    // Edit numbers run one ahead of panel numbers, because Edit1 is the picture: Panel1 goes with
    // Edit2, Panel5 with Edit6. The table is used again below to name the controls.
    const std::pair<QLabel*, std::pair<QFrame*, QLineEdit*>> rows[] = {
        {Label1, {Panel1, Edit2}}, {Label2, {Panel2, Edit3}}, {Label3, {Panel3, Edit4}},
        {Label4, {Panel4, Edit5}}, {Label5, {Panel5, Edit6}},
    };
    int row = 0;
    for (const auto& [label, controls] : rows) {
        grid->addWidget(label, row, 0);
        grid->addWidget(controls.first, row, 1);
        // The field spans columns 2 and 3, so its right edge lines up with the Browse button in
        // column 3 of the picture row.
        grid->addWidget(controls.second, row, 2, 1, 2);
        ++row;
    }
    grid->addWidget(Label7, row, 0);
    grid->addWidget(Edit1, row, 1, 1, 2);
    grid->addWidget(Button7, row, 3);
    grid->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    frame.stackInto(layout);
    // The window stays at the size its contents ask for and cannot be dragged larger, so the
    // minimum widths decide how wide it is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Edit1->setMinimumWidth(220);

    HtmlColorOptions& o = options();
    // The pointers go straight into the tool's options. A wrong pair here would still compile and
    // would write one colour under another's attribute.
    const std::pair<QLineEdit*, std::pair<QFrame*, std::string*>> colors[] = {
        {Edit2, {Panel1, &o.bgColor}},    {Edit3, {Panel2, &o.textColor}},
        {Edit4, {Panel3, &o.linkColor}},  {Edit5, {Panel4, &o.vlinkColor}},
        {Edit6, {Panel5, &o.alinkColor}},
    };
    for (const auto& [edit, bound] : colors) {
        QFrame* swatch = bound.first;
        BindLineEdit(edit, *bound.second);
        // Called once by hand, because the signal is connected only on the next line and the text
        // already in the field would otherwise not show.
        UpdateSwatch(edit, swatch);
        connect(edit, &QLineEdit::textChanged, this,
                [this, edit, swatch] { UpdateSwatch(edit, swatch); });
        swatch->installEventFilter(this);
        // Stored as a QObject pointer, the type eventFilter asks the property for.
        swatch->setProperty("field", QVariant::fromValue(static_cast<QObject*>(edit)));
    }
    BindLineEdit(Edit1, o.picture);
    connect(Button7, &QPushButton::clicked, this, &THTMLColor1::Button7Click);
    closeOnEscIn({Edit1, Edit2, Edit3, Edit4, Edit5, Edit6});
    // Each field and its swatch are called by the label of their row.
    for (const auto& [label, controls] : rows) {
        label->setBuddy(controls.second);
        NameAfter(controls.first, {label});
    }
    Label7->setBuddy(Edit1);
    NameAfter(Button7, {Label7, Button7});
}

// Starting from a fresh copy of the window's palette is what removes an earlier colour: when the
// text goes from 0000ff to 0000f, ColorValue gives nothing and the swatch falls back to the
// window's own colour.
void THTMLColor1::UpdateSwatch(QLineEdit* edit, QFrame* swatch) {
    QPalette palette = this->palette();
    if (const auto color = ColorValue(FromQString(edit->text())))
        palette.setColor(QPalette::Window, QColor(color->red, color->green, color->blue));
    swatch->setPalette(palette);
}

// Sees the events of each swatch before the swatch does. An object without the "field" property
// gives a null edit, and its events go on to the base class untouched.
bool THTMLColor1::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched->property("field").value<QObject*>());
    const bool click = event->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    bool key = false;
    if (event->type() == QEvent::KeyPress) {
        const int code = static_cast<QKeyEvent*>(event)->key();
        key = code == Qt::Key_Space || code == Qt::Key_Return || code == Qt::Key_Enter;
    }
    // Returning true ends the event here, so neither the swatch nor the base class handles a click
    // or key that opened the dialog.
    if (edit && (click || key)) {
        PanelClick(edit);
        return true;
    }
    if (edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        static_cast<QFrame*>(watched)->setLineWidth(event->type() == QEvent::FocusIn ? 3 : 1);
    return ToolWindow::eventFilter(watched, event);
}

// Cancel gives an invalid colour, and then both the field and lastColor_ stay as they were.
// lastColor_ is shared by the five swatches, so a colour chosen for one is where the dialog starts
// for the next.
void THTMLColor1::PanelClick(QLineEdit* edit) {
    const QColor chosen = QColorDialog::getColor(lastColor_, this);
    if (!chosen.isValid())
        return;
    lastColor_ = chosen;
    const Rgb rgb{static_cast<std::uint8_t>(chosen.red()),
                  static_cast<std::uint8_t>(chosen.green()),
                  static_cast<std::uint8_t>(chosen.blue())};
    edit->setText(ToQString(ColorText(rgb)));  // the swatch follows the field
}

void THTMLColor1::Button7Click() {
    QFileDialog dialog(this);
    dialog.setObjectName("OpenPictureDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({languageText("FilterJpeg", "JPEG images") + QStringLiteral(" (*.jpg)"),
                           languageText("FilterGif", "GIF images") + QStringLiteral(" (*.gif)"),
                           languageText("FilterPng", "PNG images") + QStringLiteral(" (*.png)")});
    // Cancel, or an empty selection, leaves the picture field alone; constFirst needs at least one
    // entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    Edit1->setText(dialog.selectedFiles().constFirst());
}

}  // namespace qv
