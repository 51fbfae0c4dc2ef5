// The read-only view of a unified diff that a tool window's Preview button opens: the diff in a
// fixed-width font, removed lines on red, added lines on green, hunk headers in blue, the two
// lines that name the files in bold.
#pragma once

#include <QString>

class QWidget;

namespace qv {

// Shows diff (or, when it is empty, emptyText) in a modal view with the title given.
void ShowDiffView(QWidget* parent, const QString& title, const QString& diff,
                  const QString& emptyText);

}  // namespace qv
