// The About box. Its two links act like web links: blue and underlined, purple while the
// pointer is over them, and a click hands the address to the browser or mail client.
#include "app/AboutUnit.h"

#include "core/Version.h"
#include "gui/FormHelpers.h"
#include "gui/WindowPlace.h"
#include "i18n/DocsMenu.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

namespace qv {
namespace {

// Builds a fixed-size dialog in code, at set pixel positions. LinkLabel keeps its target apart
// from its text, and both its key and mouse handlers pass that target to OpenOrSay along with the
// window the label sits in. The TAbout constructor creates the banner, labels and button from top
// to bottom, most labels through MakeLabel, and sets the tab order only once they all stand in
// place. Qt's parent ownership deletes the controls with the dialog.
const QColor kLinkColor(0, 0, 255);
const QColor kHoverColor(128, 0, 128);
const QColor kTitleColor(128, 128, 0);

class LinkLabel : public QLabel {
  public:
    LinkLabel(const QString& text, QUrl target, QWidget* parent)
        : QLabel(text, parent), target_(std::move(target)) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
        SetColor(kLinkColor);
        // Tab stops at the link, which then shows as under the pointer; Enter or Space
        // opens it.
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void enterEvent(QEnterEvent* event) override {
        SetColor(kHoverColor);
        QLabel::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        SetColor(kLinkColor);
        QLabel::leaveEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        SetColor(kHoverColor);
        QLabel::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        SetColor(kLinkColor);
        QLabel::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // Return is the key of the main block and Enter that of the number pad. The early return
        // leaves the event accepted. Passed on, it would reach the dialog, where Enter presses the
        // default button and closes the box.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            OpenOrSay(window(), target_);
            return;
        }
        // QLabel leaves other keys unhandled, so Esc still travels up to the dialog and closes it.
        QLabel::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the label that was pressed even if the pointer has moved off it,
        // so the position test lets a user cancel by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            OpenOrSay(window(), target_);
        QLabel::mouseReleaseEvent(event);
    }

  private:
    void SetColor(const QColor& color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        setPalette(p);
    }

    QUrl target_;
};

// The banner is a picture, not a caption: a language file cannot replace it.
class Banner : public QWidget {
  public:
    explicit Banner(QWidget* parent)
        : QWidget(parent), picture_(QStringLiteral(":/icons/banner.png")) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The picture is stretched or shrunk to the widget's size, here 264 by 59, whatever its
        // own proportions.
        painter.drawPixmap(rect(), picture_);
    }

  private:
    QPixmap picture_;
};

// Takes a label created without a parent and hands its ownership to parent. With a client width of
// 264 the label is 248 wide, which leaves 8 pixels on each side.
QLabel* MakeLabel(QWidget* parent, const char* name, QLabel* label, int top) {
    label->setParent(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(8, top, TAbout::kClientWidth - 16, 16);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

}  // namespace

const char* const TAbout::kWebAddress = "https://quorvane.example.org/";
const char* const TAbout::kMailAddress = "team@quorvane.example.org";

TAbout::TAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto* banner = new Banner(this);
    banner->setObjectName(QStringLiteral("Image1"));
    banner->setGeometry(0, 0, kClientWidth, 59);

    Label1 = MakeLabel(this, "Label1",
                       new QLabel(QStringLiteral("Quorvane ") + QLatin1String(kVersion)), 66);
    // Replaces the 16-pixel row from MakeLabel: the 24-pixel title needs more height. It ends at
    // 98, just above Label12 at 102.
    Label1->setGeometry(0, 66, kClientWidth, 32);
    QFont title = Label1->font();
    title.setPixelSize(24);
    title.setBold(true);
    Label1->setFont(title);
    QPalette olive = Label1->palette();
    olive.setColor(QPalette::WindowText, kTitleColor);
    Label1->setPalette(olive);

    // This row and the next start without text but keep their places.
    Label12 = MakeLabel(this, "Label12", new QLabel, 102);
    Label6 = MakeLabel(this, "Label6", new QLabel, 120);
    Label2 = MakeLabel(this, "Label2", new QLabel(QStringLiteral("Сайт программы:")), 142);
    const QString web = QString::fromLatin1(kWebAddress);
    // The text is only the host name, while the click target stays the full address.
    Label4 = MakeLabel(this, "Label4", new LinkLabel(QUrl(web).host(), QUrl(web), nullptr), 160);
    Label3 = MakeLabel(this, "Label3", new QLabel(QStringLiteral("Написать автору:")), 186);
    // The subject names the program and version, blanks written as %20.
    const QString mail = QString::fromLatin1(kMailAddress);
    // QUrl keeps the %20 as it is and does not encode it again. The version goes in unescaped, so
    // it must hold only characters that may stand in a query.
    const QUrl mailto(QStringLiteral("mailto:") + mail + QStringLiteral("?subject=Quorvane%20") +
                      QLatin1String(kVersion));
    Label5 = MakeLabel(this, "Label5", new LinkLabel(mail, mailto, nullptr), 204);

    Button1 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Integer division puts the left edge at (264 - 75) / 2 = 94.
    Button1->setGeometry((kClientWidth - 75) / 2, 244, 75, 25);
    Button1->setDefault(true);
    // The links take focus too, so the button is given it explicitly: Enter or Space closes the
    // box at once.
    Button1->setFocus();
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // Must follow the creation and placing of the controls; the expected Tab order is Label4,
    // Label5, Button1, by their tops 160, 204 and 244.
    OrderTabsByPlace(this);

    CenterOnScreen(this);
}

}  // namespace qv
