#include "gui/FormHelpers.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QValidator>

#include "i18n/QtText.h"

#include <vector>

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

// A control Tab stops at by itself (the text box inside a combo or spin box goes with it,
// and a tab widget hands its focus to its tab bar).
bool TakesTab(const QWidget* w, const QWidget* window) {
    if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || w->window() != window)
        return false;
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
            return false;
    }
    return true;
}

}  // namespace

void OrderTabsByPlace(QWidget* window) {
    struct Placed {
        QWidget* control;
        QRect place;
    };
    std::vector<Placed> left;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (TakesTab(w, window))
            left.push_back({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    }
    const auto before = [](const QRect& a, const QRect& b) {
        const bool sameBand = a.top() <= b.bottom() && b.top() <= a.bottom();
        return a.bottom() < b.top() || (sameBand && a.right() < b.left());
    };
    // Each step takes the control that no control still to come stands before; of several,
    // the topmost, then the leftmost. The first one comes right after the window, where Tab
    // starts (and where it goes on from the last one): a control given back to the window
    // from elsewhere joined its chain at the end.
    QWidget* previous = nullptr;
    const auto follow = [&previous, window](QWidget* next) {
        if (previous) {
            QWidget::setTabOrder(previous, next);
        } else {
            const Qt::FocusPolicy own = window->focusPolicy();
            window->setFocusPolicy(Qt::TabFocus);  // setTabOrder takes focusable widgets only
            QWidget::setTabOrder(window, next);
            window->setFocusPolicy(own);
        }
        previous = next;
    };
    while (!left.empty()) {
        std::size_t pick = left.size();
        for (std::size_t i = 0; i < left.size(); ++i) {
            bool first = true;
            for (std::size_t j = 0; j < left.size() && first; ++j)
                first = j == i || !before(left[j].place, left[i].place);
            const auto higher = [&](std::size_t a, std::size_t b) {
                const QRect& p = left[a].place;
                const QRect& q = left[b].place;
                return p.top() != q.top() ? p.top() < q.top() : p.left() < q.left();
            };
            if (first && (pick == left.size() || higher(i, pick)))
                pick = i;
        }
        if (pick == left.size()) {  // places that overlap oddly: the topmost goes first
            pick = 0;
            for (std::size_t i = 1; i < left.size(); ++i) {
                const QRect& p = left[i].place;
                const QRect& q = left[pick].place;
                if (p.top() < q.top() || (p.top() == q.top() && p.left() < q.left()))
                    pick = i;
            }
        }
        QWidget* next = left[pick].control;
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
        follow(next);
    }
}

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
