// Placing windows: the program's windows open centred on the screen they appear on.
#pragma once

class QWidget;

namespace qv {

void CenterOnScreen(QWidget* window);

}  // namespace qv
