#pragma once

// The window's game clock: fixed game steps owed by the wall clock. A slow machine runs up to
// kMaxStepsPerFrame steps per drawn frame so game time keeps up with the clock; further behind
// than that (a long hitch, a machine far too slow) the rest is dropped rather than owed, so the
// game never spirals into ever longer catch-ups.
namespace app {

class FrameClock {
public:
    static constexpr int kMaxStepsPerFrame = 4;

    // `wallSeconds` passed since the last call; answers how many steps of `stepSeconds` to run
    // before the next drawn frame (0 while less than about one step is owed).
    int Advance(double wallSeconds, double stepSeconds);

    // Steps the clock owed but dropped, since the start.
    long dropped() const { return dropped_; }
    long steps() const { return steps_; }

private:
    double owed_ = 0;
    long dropped_ = 0;
    long steps_ = 0;
};

}  // namespace app
