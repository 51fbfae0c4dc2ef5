// The window report of the display test: what a person would see of each window, measured
// from inside, so that a script driving the real program can tell whether a window fits
// its screen and whether a caption is cut.
#include "app/WindowReport.h"

#include "gui/ToolWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTimer>

namespace qv {
namespace {

QJsonArray RectJson(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// The widget's rectangle on the screen, as far as its parents let it be seen (a control
// scrolled out of a scroll area's view is not seen).
QRect ShownRect(const QWidget* w) {
    QRect shown(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        shown &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    return shown;
}

// A caption's width as drawn, mnemonic marks left out.
int TextWidth(const QWidget* w, const QString& text) {
    return w->fontMetrics().size(Qt::TextShowMnemonic, text).width();
}

// Fills need and room (and the heights where the text wraps) for a control that shows a
// caption; false for any other control.
bool MeasureText(const QWidget* w, QJsonObject& out) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty())
            return false;
        out[QStringLiteral("text")] = label->text();
        if (label->wordWrap()) {
            // A wrapped text needs the height its lines take at the label's width.
            out[QStringLiteral("need")] = label->heightForWidth(label->width());
            out[QStringLiteral("room")] = label->height();
            out[QStringLiteral("measure")] = QStringLiteral("height");
        } else {
            const QSize need = label->sizeHint();
            out[QStringLiteral("need")] = need.width();
            out[QStringLiteral("room")] = label->width();
            out[QStringLiteral("needHeight")] = label->fontMetrics().height();
            out[QStringLiteral("roomHeight")] = label->contentsRect().height();
            out[QStringLiteral("measure")] = QStringLiteral("width");
        }
        return true;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (button->text().isEmpty())
            return false;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton*>(button))
            contents = QStyle::SE_RadioButtonContents;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        int need = TextWidth(button, button->text());
        if (!button->icon().isNull())
            need += button->iconSize().width() + 4;
        out[QStringLiteral("text")] = button->text();
        out[QStringLiteral("need")] = need;
        out[QStringLiteral("room")] = room.width();
        out[QStringLiteral("needHeight")] = button->fontMetrics().height();
        out[QStringLiteral("roomHeight")] = room.height();
        out[QStringLiteral("measure")] = QStringLiteral("width");
        return true;
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        if (group->title().isEmpty())
            return false;
        // The title sits on the frame, a few pixels in from either side.
        const int inset = group->style()->pixelMetric(QStyle::PM_LayoutLeftMargin) * 2;
        out[QStringLiteral("text")] = group->title();
        out[QStringLiteral("need")] = TextWidth(group, group->title()) + inset;
        out[QStringLiteral("room")] = group->width();
        out[QStringLiteral("measure")] = QStringLiteral("width");
        return true;
    }
    return false;
}

// Whether the measured text needs more room than its control has.
bool IsCut(const QJsonObject& measured) {
    const auto more = [&](const char* need, const char* room) {
        return measured.contains(QLatin1String(need)) &&
               measured[QLatin1String(need)].toInt() > measured[QLatin1String(room)].toInt();
    };
    return more("need", "room") || more("needHeight", "roomHeight");
}

QJsonObject WidgetJson(const QWidget* w) {
    QJsonObject o;
    o[QStringLiteral("name")] = w->objectName();
    // Borrowed controls may share a name with the window's own (the wizard shows the main
    // window's buttons): the parent tells them apart.
    o[QStringLiteral("parent")] = w->parentWidget() ? w->parentWidget()->objectName() : QString();
    o[QStringLiteral("class")] = QString::fromLatin1(w->metaObject()->className());
    o[QStringLiteral("rect")] = RectJson(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    o[QStringLiteral("shown")] = RectJson(ShownRect(w));
    o[QStringLiteral("enabled")] = w->isEnabled();
    if (MeasureText(w, o))
        o[QStringLiteral("cut")] = IsCut(o);
    if (const auto* button = qobject_cast<const QAbstractButton*>(w);
        button && button->isCheckable())
        o[QStringLiteral("checked")] = button->isChecked();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->model())
        o[QStringLiteral("rows")] = view->model()->rowCount();
    if (const auto* bar = qobject_cast<const QProgressBar*>(w))
        o[QStringLiteral("value")] = bar->value();
    return o;
}

// Each entry of a menu bar, to be clicked by name ("<bar>#<action or menu>").
void AddMenuEntries(const QMenuBar* bar, QJsonArray& widgets) {
    for (QAction* action : bar->actions()) {
        const QRect place = bar->actionGeometry(action);
        if (!action->isVisible() || place.isEmpty())
            continue;
        QJsonObject o;
        const QString name = action->menu() ? action->menu()->objectName() : action->objectName();
        o[QStringLiteral("name")] = bar->objectName() + QLatin1Char('#') + name;
        o[QStringLiteral("class")] = QStringLiteral("MenuEntry");
        o[QStringLiteral("rect")] =
            RectJson(QRect(bar->mapToGlobal(place.topLeft()), place.size()));
        o[QStringLiteral("shown")] = o[QStringLiteral("rect")];
        o[QStringLiteral("enabled")] = action->isEnabled();
        o[QStringLiteral("text")] = action->text();
        widgets.append(o);
    }
}

// Each tab of a tab bar is measured as a control of its own ("<bar>#<n>").
void AddTabs(const QTabBar* bar, QJsonArray& widgets) {
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        QJsonObject o;
        const QRect tab = bar->tabRect(i);
        o[QStringLiteral("name")] = bar->objectName() + QStringLiteral("#%1").arg(i);
        o[QStringLiteral("class")] = QStringLiteral("Tab");
        o[QStringLiteral("rect")] = RectJson(QRect(bar->mapToGlobal(tab.topLeft()), tab.size()));
        o[QStringLiteral("shown")] = o[QStringLiteral("rect")];
        o[QStringLiteral("enabled")] = bar->isTabEnabled(i);
        o[QStringLiteral("text")] = bar->tabText(i);
        o[QStringLiteral("need")] = TextWidth(bar, bar->tabText(i)) + space;
        o[QStringLiteral("room")] = tab.width();
        o[QStringLiteral("measure")] = QStringLiteral("width");
        o[QStringLiteral("cut")] = IsCut(o);
        widgets.append(o);
    }
}

// The controls of the window that are shown, each with the tabs of a tab bar and the
// entries of a menu bar.
QJsonArray WidgetsJson(const QWidget* window) {
    QJsonArray widgets;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        widgets.append(WidgetJson(w));
        if (const auto* bar = qobject_cast<const QTabBar*>(w))
            AddTabs(bar, widgets);
        if (const auto* bar = qobject_cast<const QMenuBar*>(w))
            AddMenuEntries(bar, widgets);
    }
    return widgets;
}

QJsonObject WindowJson(QWidget* window) {
    QJsonObject o;
    o[QStringLiteral("name")] = window->objectName();
    o[QStringLiteral("class")] = QString::fromLatin1(window->metaObject()->className());
    o[QStringLiteral("title")] = window->windowTitle();
    // The window system's own id, for asking the X server where the framed window is.
    o[QStringLiteral("wid")] = QString::number(window->winId());
    o[QStringLiteral("frame")] = RectJson(window->frameGeometry());
    o[QStringLiteral("geometry")] = RectJson(window->geometry());
    o[QStringLiteral("active")] = window->isActiveWindow();
    o[QStringLiteral("modal")] = window == QApplication::activeModalWidget();
    if (const QScreen* screen = window->screen()) {
        o[QStringLiteral("available")] = RectJson(screen->availableGeometry());
        o[QStringLiteral("screen")] = RectJson(screen->geometry());
        o[QStringLiteral("dpr")] = screen->devicePixelRatio();
    }
    if (const auto* tool = qobject_cast<const ToolWindow*>(window)) {
        o[QStringLiteral("process")] = tool->processButton()->objectName();
        o[QStringLiteral("status")] = tool->statusLine()->objectName();
        o[QStringLiteral("progress")] = tool->progressBar()->objectName();
        o[QStringLiteral("running")] = tool->running();
    }
    o[QStringLiteral("widgets")] = WidgetsJson(window);
    return o;
}

}  // namespace

QStringList CutTexts(const QWidget* window) {
    QStringList cut;
    for (const QJsonValue& value : WidgetsJson(window)) {
        const QJsonObject w = value.toObject();
        if (w[QStringLiteral("cut")].toBool()) {
            cut << QStringLiteral("%1 \"%2\" needs %3 of %4")
                       .arg(w[QStringLiteral("name")].toString(),
                            w[QStringLiteral("text")].toString())
                       .arg(w[QStringLiteral("need")].toInt())
                       .arg(w[QStringLiteral("room")].toInt());
        }
    }
    return cut;
}

QByteArray WindowReport() {
    QJsonObject report;
    QJsonArray windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->isMinimized() && w->windowType() != Qt::ToolTip &&
            w->windowType() != Qt::Popup)
            windows.append(WindowJson(w));
    }
    report[QStringLiteral("windows")] = windows;
    const QWidget* focus = QApplication::focusWidget();
    report[QStringLiteral("focus")] = focus ? focus->objectName() : QString();
    const QWidget* modal = QApplication::activeModalWidget();
    report[QStringLiteral("modal")] = modal ? modal->objectName() : QString();
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

void StartWindowReports() {
    const QString dir = qEnvironmentVariable("QUORVANE_WINDOW_REPORT");
    if (dir.isEmpty())
        return;
    // A timer of the application's event loop: it also runs inside dialogs and while a
    // run lets events through.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [dir] {
        const QString request = dir + QStringLiteral("/request");
        if (!QFile::exists(request))
            return;
        // Written beside and renamed, so the script never reads half a report.
        const QString report = dir + QStringLiteral("/report.json");
        QFile out(report + QStringLiteral(".part"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(WindowReport());
            out.close();
            QFile::remove(report);
            QFile::rename(report + QStringLiteral(".part"), report);
        }
        QFile::remove(request);
    });
    timer->start(50);
}

}  // namespace qv
