#include "gui/DiffView.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QVBoxLayout>

#include "i18n/Languages.h"
#include "i18n/QtText.h"

namespace qv {
namespace {

enum class DiffLineKind { Header, Hunk, Removed, Added, Context, Note };

// The kind of the line of one file's diff: its first two lines name the files; below them,
// "@@" begins a hunk, "-" and "+" mark removed and added lines, "\" notes a missing line break.
DiffLineKind KindOfDiffLine(const QString& line, int lineNumber) {
    if (lineNumber < 2 &&
        (line.startsWith(QStringLiteral("--- ")) || line.startsWith(QStringLiteral("+++ "))))
        return DiffLineKind::Header;
    if (line.startsWith(QStringLiteral("@@")))
        return DiffLineKind::Hunk;
    if (line.startsWith(QLatin1Char('-')))
        return DiffLineKind::Removed;
    if (line.startsWith(QLatin1Char('+')))
        return DiffLineKind::Added;
    if (line.startsWith(QLatin1Char('\\')))
        return DiffLineKind::Note;
    return DiffLineKind::Context;
}

// Colours each line of the view by its kind.
class DiffHighlighter : public QSyntaxHighlighter {
  public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

  protected:
    void highlightBlock(const QString& text) override {
        QTextCharFormat format;
        switch (KindOfDiffLine(text, currentBlock().blockNumber())) {
            case DiffLineKind::Header:
                format.setFontWeight(QFont::Bold);
                break;
            case DiffLineKind::Hunk:
                format.setForeground(QColor(0x1f, 0x4e, 0xa8));
                break;
            case DiffLineKind::Removed:
                format.setForeground(QColor(0x8b, 0x00, 0x00));
                format.setBackground(QColor(0xff, 0xe0, 0xe0));
                break;
            case DiffLineKind::Added:
                format.setForeground(QColor(0x00, 0x5a, 0x00));
                format.setBackground(QColor(0xdc, 0xf5, 0xdc));
                break;
            case DiffLineKind::Note:
                format.setFontItalic(true);
                break;
            case DiffLineKind::Context:
                return;
        }
        setFormat(0, static_cast<int>(text.size()), format);
    }
};

}  // namespace

void ShowDiffView(QWidget* parent, const QString& title, const QString& diff,
                  const QString& emptyText) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("DiffView"));
    dialog.setWindowTitle(title);
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("DiffText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    if (diff.isEmpty()) {
        text->setPlainText(emptyText);
    } else {
        // A CR before a line's LF is no character to show; a lone CR is shown as a sign.
        QString shown = diff;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QChar(0x240D));
        if (shown.endsWith(QLatin1Char('\n')))
            shown.chop(1);
        new DiffHighlighter(text->document());  // colours the lines as they come in
        text->setPlainText(shown);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(ToQString(CurrentTexts.close));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog.resize(760, 480);
    dialog.exec();
}

}  // namespace qv
