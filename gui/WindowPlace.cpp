#include "gui/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace qv {
namespace {

// The frames the window system has put around the window, when it has told them.
QMargins KnownFrame(const QWidget* window) {
    const QRect frame = window->frameGeometry(), client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

// The frame a window has, or until the window system has told it (before the showing, and
// for a moment after it while the window manager frames the window) a border and a title
// bar above it, so that the title bar is not placed off the screen.
QMargins FrameOf(const QWidget* window) {
    const QMargins known = KnownFrame(window);
    if (!known.isNull())
        return known;
    constexpr int kBorder = 4;
    return {kBorder,
            window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + kBorder,
            kBorder, kBorder};
}

QSize MinimumOf(const QWidget* window) {
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

QList<QRect> AvailableAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    return areas;
}

QRect PrimaryArea() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}

// Once the window is on the screen, and again once the window manager has framed it (a
// moment later, on a real display), it is brought whole onto the screen, in case the frame
// is larger than the one foreseen.
class OnScreenWhenFramed : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        const QEvent::Type type = event->type();
        const bool framed = (type == QEvent::Move || type == QEvent::Resize) &&
                            window->isVisible() && !KnownFrame(window).isNull();
        if (type == QEvent::Show || framed)
            QTimer::singleShot(0, window, [window] { KeepOnScreen(window); });
        if (framed) {
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void KeepOnScreen(QWidget* window) {
    const QRect place = BringOnScreen(window->geometry(), FrameOf(window), AvailableAreas(),
                                      PrimaryArea(), MinimumOf(window));
    if (place != window->geometry())
        window->setGeometry(place);
}

void KeepOnScreenWhenFramed(QWidget* window) {
    if (!window->findChild<OnScreenWhenFramed*>(QString(), Qt::FindDirectChildrenOnly))
        window->installEventFilter(new OnScreenWhenFramed(window));
}

QSize ClientRoom(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return screen->availableGeometry().marginsRemoved(FrameOf(window)).size();
}

QRect BringOnScreen(const QRect& place, const QMargins& frame, const QList<QRect>& areas,
                    const QRect& primary, const QSize& minimum) {
    const QRect outer = place.marginsAdded(frame);
    QRect area = primary;
    qint64 most = 0;
    for (const QRect& a : areas) {
        const QRect common = a.intersected(outer);
        const qint64 size = qint64(common.width()) * common.height();
        if (size > most) {
            most = size;
            area = a;
        }
    }
    if (area.isEmpty())
        return place;
    const QRect room = area.marginsRemoved(frame);
    const QSize size = place.size().boundedTo(room.size()).expandedTo(minimum);
    // Moved in from the right and bottom first, so that a window larger than the room
    // keeps its top left corner (and its title bar) on the screen.
    const int left = std::max(room.left(), std::min(place.left(), room.right() + 1 - size.width()));
    const int top = std::max(room.top(), std::min(place.top(), room.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}

void CenterOnScreen(QWidget* window) {
    window->adjustSize();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    QRect place(QPoint(), window->size());
    place.moveCenter(area.center());
    place.translate((frame.left() - frame.right()) / 2, (frame.top() - frame.bottom()) / 2);
    window->setGeometry(BringOnScreen(place, frame, {area}, area, MinimumOf(window)));
    KeepOnScreenWhenFramed(window);
}

void RestoreOnScreen(QWidget* window, const QRect& stored) {
    const QSize minimum = MinimumOf(window);
    window->setGeometry(BringOnScreen(QRect(stored.topLeft(), stored.size().expandedTo(minimum)),
                                      FrameOf(window), AvailableAreas(), PrimaryArea(), minimum));
    KeepOnScreenWhenFramed(window);
}

}  // namespace qv
