/*
 * Builds the window that sets the options for turning texts into HTML pages, and fills its font
 * controls from Qt's font dialog. The constructor hands the tool to the base window, creates the
 * controls, lays them out and then binds them to the tool's options struct. From then on the
 * controls are the way in: the font dialog's answer is written to the boxes, and the bindings
 * carry it on to the options that the run uses.
 */
#include "tools/text/Text2HTMLForm.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "gui/FormHelpers.h"

namespace qv {

TText2HTML1::TText2HTML1(QWidget* parent) : ToolWindow(std::make_unique<Text2HtmlTool>(), parent) {
    setObjectName("Text2HTML1");
    setWindowTitle(QStringLiteral("Text to HTML"));

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Font"), this), "GroupBox1");
    Label2 =
        Named(new QLabel(QStringLiteral("Font (clear boxes to default):"), GroupBox1), "Label2");
    Button2 = Named(new QPushButton(QStringLiteral("Choose"), GroupBox1), "Button2");
    Label3 = Named(new QLabel(QStringLiteral("Name:"), GroupBox1), "Label3");
    Edit1 = Named(new QLineEdit(GroupBox1), "Edit1");
    Label4 = Named(new QLabel(QStringLiteral("Size:"), GroupBox1), "Label4");
    Edit2 = Named(new QLineEdit(GroupBox1), "Edit2");
    CheckBox1 = Named(new QCheckBox(QStringLiteral("Bold"), GroupBox1), "CheckBox1");
    CheckBox2 = Named(new QCheckBox(QStringLiteral("Italic"), GroupBox1), "CheckBox2");
    CheckBox3 = Named(new QCheckBox(QStringLiteral("Convert URLs to links"), this), "CheckBox3");
    CheckBox4 = Named(new QCheckBox(QStringLiteral("Create new files"), this), "CheckBox4");
    // The shared frame makes the run button, the status label and the progress bar under these
    // names. They are kept in members like the window's own controls.
    const Frame frame = makeFrame("Button1", "Label1", "ProgressBar1");
    Button1 = frame.process;
    Label1 = frame.status;
    ProgressBar1 = frame.progress;

    auto* font = new QGridLayout(GroupBox1);
    // The grid has four columns: the caption takes the first three, and the Choose button the
    // last.
    font->addWidget(Label2, 0, 0, 1, 3);
    font->addWidget(Button2, 0, 3);
    font->addWidget(Label3, 1, 0);
    font->addWidget(Edit1, 1, 1, 1, 3);
    font->addWidget(Label4, 2, 0);
    font->addWidget(Edit2, 2, 1);
    font->addWidget(CheckBox1, 2, 2);
    font->addWidget(CheckBox2, 2, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(CheckBox3);
    layout->addWidget(CheckBox4);
    layout->addSpacing(8);
    frame.stackInto(layout);
    setMinimumWidth(360);

    // Binding comes after all controls exist. The struct belongs to the tool that the base window
    // was given, so it is already there.
    Text2HtmlOptions& o = options();
    BindLineEdit(Edit1, o.fontName);
    BindLineEdit(Edit2, o.fontSize);
    BindCheck(CheckBox1, o.bold);
    BindCheck(CheckBox2, o.italic);
    BindCheck(CheckBox3, o.links);
    BindCheck(CheckBox4, o.newFiles);
    connect(Button2, &QPushButton::clicked, this, &TText2HTML1::Button2Click);
    // This rules typing only. A stored size such as 12pt still gets into the options and is
    // refused when the run starts.
    AcceptDigitsOnly(Edit2);
    closeOnEscIn({Edit1, Edit2});
    Label3->setBuddy(Edit1);
    Label4->setBuddy(Edit2);
}

// Opens the dialog on the font the boxes describe, so the user goes on from the present choice.
void TText2HTML1::Button2Click() {
    QFont initial;
    if (!Edit1->text().isEmpty())
        initial.setFamily(Edit1->text());
    // An empty box or a text that is no number gives 0 here, and the dialog then starts at the
    // default size, as QFont takes only sizes above zero.
    if (const int points = Edit2->text().toInt(); points > 0)
        initial.setPointSize(points);
    initial.setBold(CheckBox1->isChecked());
    initial.setItalic(CheckBox2->isChecked());
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, this);
    // Cancel leaves the four controls, and so the options, as they were.
    if (!ok)
        return;
    Edit1->setText(chosen.family());
    const int points = chosen.pointSize() > 0 ? chosen.pointSize()
                                              : static_cast<int>(std::lround(chosen.pointSizeF()));
    Edit2->setText(QString::number(points));
    CheckBox1->setChecked(chosen.bold());
    CheckBox2->setChecked(chosen.italic());
}

}  // namespace qv
