#include "gui/FormHelpers.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QValidator>

#include "i18n/QtText.h"

namespace qv {
namespace {

bool IsDigits(const QString& text) {
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Drops typed characters other than digits before the text box sees them; editing keys
// (Backspace, Delete, arrows, Home, End, shortcuts) pass, as they carry no printable text.
class DigitsOnlyFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = key->text();
        return !text.isEmpty() && text.at(0).isPrint() && !IsDigits(text);
    }
};

// Refuses a pasted or dropped text that holds anything but digits: the box keeps what it had.
// A text set by the program (a stored value) is shown as it is, and a box that holds one can
// still be edited, as the box only refuses a change away from an all-digit text.
class DigitsValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return IsDigits(input) ? Acceptable : Invalid;
    }
};

}  // namespace

void BindCheck(QCheckBox* box, bool& option) {
    box->setChecked(option);
    QObject::connect(box, &QCheckBox::toggled, box, [&option](bool on) { option = on; });
}

void BindRadioPair(QRadioButton* on, QRadioButton* off, bool& option) {
    on->setChecked(option);
    off->setChecked(!option);
    QObject::connect(on, &QRadioButton::toggled, on, [&option](bool checked) { option = checked; });
}

void BindSpin(QSpinBox* spin, int& option) {
    spin->setValue(option);
    option = spin->value();
    QObject::connect(spin, &QSpinBox::valueChanged, spin, [&option](int value) { option = value; });
}

void BindLineEdit(QLineEdit* edit, std::string& option) {
    edit->setText(ToQString(option));
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [&option](const QString& text) { option = FromQString(text); });
}

std::string MemoText(const QPlainTextEdit* memo) {
    QString text = memo->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return FromQString(text);
}

void BindMemo(QPlainTextEdit* memo, std::string& option) {
    QString text = ToQString(option);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    memo->setPlainText(text);
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo,
                     [memo, &option] { option = MemoText(memo); });
}

void AcceptDigitsOnly(QLineEdit* edit) {
    edit->installEventFilter(new DigitsOnlyFilter(edit));
    edit->setValidator(new DigitsValidator(edit));
}

void SetFieldActive(QWidget* field, bool active) {
    field->setEnabled(active);
    QPalette p = field->window()->palette();
    if (!active)
        p.setColor(QPalette::Base, p.color(QPalette::Window));
    field->setPalette(p);
}

}  // namespace qv
