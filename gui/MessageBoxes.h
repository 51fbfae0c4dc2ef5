// The program's message boxes: the text exactly as given, a caption and one OK button,
// shown modally over the window that asks.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace qv {

void ShowMessageBox(QWidget* parent, const QString& caption, const QString& text,
                    QMessageBox::Icon icon = QMessageBox::NoIcon);

}  // namespace qv
