#include "tools/text/Text2HTMLForm.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/QtText.h"

namespace qv {

TText2HTML1::TText2HTML1(QWidget* parent) : ToolWindow(std::make_unique<Text2HtmlTool>(), parent) {
    setObjectName("Text2HTML1");
    setWindowTitle(QStringLiteral("Text to HTML"));

    GroupBox1 = new QGroupBox(QStringLiteral("Font"), this);
    GroupBox1->setObjectName("GroupBox1");
    Label2 = new QLabel(QStringLiteral("Font (clear boxes to default):"), GroupBox1);
    Label2->setObjectName("Label2");
    Button2 = new QPushButton(QStringLiteral("Choose"), GroupBox1);
    Button2->setObjectName("Button2");
    Label3 = new QLabel(QStringLiteral("Name:"), GroupBox1);
    Label3->setObjectName("Label3");
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName("Edit1");
    Label4 = new QLabel(QStringLiteral("Size:"), GroupBox1);
    Label4->setObjectName("Label4");
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setObjectName("Edit2");
    CheckBox1 = new QCheckBox(QStringLiteral("Bold"), GroupBox1);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox(QStringLiteral("Italic"), GroupBox1);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox3 = new QCheckBox(QStringLiteral("Convert URLs to links"), this);
    CheckBox3->setObjectName("CheckBox3");
    CheckBox4 = new QCheckBox(QStringLiteral("Create new files"), this);
    CheckBox4->setObjectName("CheckBox4");
    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");

    auto* font = new QGridLayout(GroupBox1);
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
    layout->addWidget(Button1, 0, Qt::AlignLeft);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    setMinimumWidth(360);

    const Text2HtmlOptions& o = options();
    Edit1->setText(ToQString(o.fontName));
    Edit2->setText(ToQString(o.fontSize));
    CheckBox1->setChecked(o.bold);
    CheckBox2->setChecked(o.italic);
    CheckBox3->setChecked(o.links);
    CheckBox4->setChecked(o.newFiles);
    connect(Edit1, &QLineEdit::textChanged, this,
            [this](const QString& t) { options().fontName = FromQString(t); });
    connect(Edit2, &QLineEdit::textChanged, this,
            [this](const QString& t) { options().fontSize = FromQString(t); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { options().bold = on; });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { options().italic = on; });
    connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) { options().links = on; });
    connect(CheckBox4, &QCheckBox::toggled, this, [this](bool on) { options().newFiles = on; });
    connect(Button2, &QPushButton::clicked, this, &TText2HTML1::Button2Click);
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    bindFrame(Button1, Label1, ProgressBar1);
}

void TText2HTML1::Button2Click() {
    QFont initial;
    if (!Edit1->text().isEmpty())
        initial.setFamily(Edit1->text());
    if (const int points = Edit2->text().toInt(); points > 0)
        initial.setPointSize(points);
    initial.setBold(CheckBox1->isChecked());
    initial.setItalic(CheckBox2->isChecked());
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, this);
    if (!ok)
        return;
    Edit1->setText(chosen.family());
    const int points = chosen.pointSize() > 0 ? chosen.pointSize()
                                              : static_cast<int>(std::lround(chosen.pointSizeF()));
    Edit2->setText(QString::number(points));
    CheckBox1->setChecked(chosen.bold());
    CheckBox2->setChecked(chosen.italic());
}

bool TText2HTML1::eventFilter(QObject* watched, QEvent* event) {
    // A line edit keeps the release of Esc to itself, so the text boxes hand it on: Esc
    // closes the window from them as from the rest of it.
    if ((watched == Edit1 || watched == Edit2) && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
            close();
            return true;
        }
    }
    // The size box takes typed digits only; Backspace is ignored too, Delete still works.
    if (watched == Edit2 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace)
            return true;
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9'))
            return true;
    }
    return ToolWindow::eventFilter(watched, event);
}

}  // namespace qv
