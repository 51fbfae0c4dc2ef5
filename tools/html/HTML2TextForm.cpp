/*
 * Builds the converter's window by handing the tool to the base class, stacking two check boxes
 * above the shared frame and binding each box to a field of the tool's options.
 */
#include "tools/html/HTML2TextForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/FormHelpers.h"

namespace qv {

THTML2Text1::THTML2Text1(QWidget* parent) : ToolWindow(std::make_unique<Html2TextTool>(), parent) {
    setObjectName("HTML2Text1");
    setWindowTitle(QStringLiteral("HTML To Text"));

    CheckBox1 =
        Named(new QCheckBox(QStringLiteral("Type link addresses after links"), this), "CheckBox1");
    CheckBox2 = Named(new QCheckBox(QStringLiteral("Create new files"), this), "CheckBox2");
    // The names given here are the object names by which the tests find these controls.
    const Frame frame = makeFrame("Button1", "Label1", "ProgressBar1");
    Button1 = frame.process;
    Label1 = frame.status;
    ProgressBar1 = frame.progress;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addSpacing(8);
    frame.stackInto(layout);
    setMinimumWidth(320);

    // The options are read for each file, so a change during a run counts from the next.
    BindCheck(CheckBox1, options().linkAddresses);
    // options() reaches into the tool the base class holds, so the bound field lives outside this
    // window's own members.
    BindCheck(CheckBox2, options().newFiles);
}

}  // namespace qv
