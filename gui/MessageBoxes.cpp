/*
 * Runs a modal box on the stack, so the call returns once it is dismissed.
 */
#include "gui/MessageBoxes.h"

namespace qv {

void ShowMessageBox(QWidget* parent, const QString& caption, const QString& text,
                    QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace qv
