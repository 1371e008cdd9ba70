#include "app/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace app {

int FrameClock::Advance(double wallSeconds, double stepSeconds) {
    if (!(stepSeconds > 0)) return 1;
    if (std::isfinite(wallSeconds) && wallSeconds > 0) owed_ += wallSeconds;
    // A quarter step of slack: timer jitter around one frame still gives one step, not none.
    double owed = std::floor(owed_ / stepSeconds + 0.25);
    long due = owed > 0 ? static_cast<long>(std::min(owed, 1e9)) : 0;
    int run = static_cast<int>(std::min<long>(due, kMaxStepsPerFrame));
    dropped_ += due - run;
    steps_ += run;
    // Dropped steps take their time with them.
    owed_ = std::max(owed_ - static_cast<double>(due) * stepSeconds, -0.25 * stepSeconds);
    return run;
}

}  // namespace app
