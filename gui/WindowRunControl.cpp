/*
 * Handles the Qt events now pending, without waiting for more.
 */
#include "gui/WindowRunControl.h"

#include <QCoreApplication>

namespace qv {

void WindowRunControl::pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace qv
