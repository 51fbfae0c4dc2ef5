#include "tools/html/HTML2TextForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

THTML2Text1::THTML2Text1(QWidget* parent) : ToolWindow(std::make_unique<Html2TextTool>(), parent) {
    setObjectName("HTML2Text1");
    setWindowTitle(QStringLiteral("HTML To Text"));

    CheckBox1 = new QCheckBox(QStringLiteral("Type link addresses after links"), this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox(QStringLiteral("Create new files"), this);
    CheckBox2->setObjectName("CheckBox2");
    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addSpacing(8);
    layout->addWidget(Button1, 0, Qt::AlignLeft);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    setMinimumWidth(320);

    // The options are read for each file, so a change during a run counts from the next.
    CheckBox1->setChecked(options().linkAddresses);
    CheckBox2->setChecked(options().newFiles);
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this](bool on) { options().linkAddresses = on; });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { options().newFiles = on; });
    bindFrame(Button1, Label1, ProgressBar1);
}

}  // namespace qv
