#include "gui/FormHelpers.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "i18n/QtText.h"

namespace qv {
namespace {

// Drops typed characters other than digits, and Backspace, before the text box sees them.
class DigitsOnlyFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace)
            return true;
        const QString text = key->text();
        return !text.isEmpty() && text.at(0).isPrint() &&
               !(text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9');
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
}

void SetFieldActive(QWidget* field, bool active) {
    field->setEnabled(active);
    QPalette p = field->window()->palette();
    if (!active)
        p.setColor(QPalette::Base, p.color(QPalette::Window));
    field->setPalette(p);
}

}  // namespace qv
