// How a long-running engine loop lets the front end's events run and learns of a stop.
#pragma once

#include <chrono>
#include <cstdint>

namespace qv {

class RunControl {
  public:
    virtual ~RunControl() = default;

    // Called at each position of a long loop. Cheap: the clock is read only every
    // few hundred calls, and the front end's pump runs at most every ~15 ms.
    void tick() {
        if ((++ticks_ & 0xFF) != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now < nextPump_)
            return;
        nextPump_ = now + std::chrono::milliseconds(15);
        pump();
    }
    // Lets pending events run when ~15 ms have passed since they last ran (once per
    // folder of a search, say: reads the clock at every call).
    void pumpSoon() {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextPump_)
            return;
        nextPump_ = now + std::chrono::milliseconds(15);
        pump();
    }
    // Lets pending events run now (between files).
    void pumpNow() {
        nextPump_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(15);
        pump();
    }

    virtual bool stopRequested() const { return stop_; }
    void requestStop() { stop_ = true; }
    void clearStop() { stop_ = false; }

  protected:
    // The front end's event pump; the default has none (plain CLI runs, tests).
    virtual void pump() {}

  private:
    std::uint32_t ticks_ = 0;
    std::chrono::steady_clock::time_point nextPump_{};
    bool stop_ = false;
};

}  // namespace qv
