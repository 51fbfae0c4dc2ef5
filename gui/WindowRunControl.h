// The RunControl of the windows: a long loop of the engine lets the program's pending
// events run, so the windows repaint and a Stop press or a close request arrives.
#pragma once

#include "core/RunControl.h"

namespace qv {

class WindowRunControl : public RunControl {
  protected:
    void pump() override;
};

}  // namespace qv
