// For scripts/display-test.sh, which drives the program on a real display as a person
// would: with QUORVANE_WINDOW_REPORT naming a folder, the program answers each file
// "request" that appears there with "report.json", the facts of every window on the screen
// (places, the screen's area, each text's width against the room it has, the status line),
// and then removes the request. Without the variable nothing of this runs.
#pragma once

#include <QByteArray>
#include <QStringList>

class QWidget;

namespace qv {

// Starts watching for requests when QUORVANE_WINDOW_REPORT is set.
void StartWindowReports();

// The report of the windows shown now, as JSON.
QByteArray WindowReport();

// The shown controls of the window whose text needs more room than they have (wider than
// the control, or taller where it wraps), each as its name, text and the two sizes.
QStringList CutTexts(const QWidget* window);

}  // namespace qv
