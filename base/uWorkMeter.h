#pragma once
// Counts the work an evaluation does, in units, as it does it, and stops it once a bound
// is passed. Opening a file hands one meter to every modifier stack it evaluates, so that
// a small file cannot keep the editor busy for minutes; editing runs without one.
//
// Work is counted, never timed, so that one file opens the same way on every machine. A
// unit is at most 2 ns of kernel work on one core of the machine the weights were measured
// on, as a file opens: on fresh memory, over inputs shaped against each kernel
// (bench/bench_work_calibration.cpp prints nanoseconds per unit for every kernel and input
// family). Loops whose cost per element the evaluator's charge for a step's real input and
// output covers need not charge. A loop that can run longer (pairs compared, iterations,
// repeated searches) or costs more per element (a set-up per loop found, a sort) charges as
// it runs, through a TWorkTally.
//
// Charge only from the thread that runs the evaluation: the exception it raises must
// reach the evaluator. A loop split over helper threads charges its total on the calling
// thread, before or after.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

// Raised by TWorkMeter::Charge once the meter's bound is passed. The evaluator turns it
// into a failed step that names the modifier.
class EWorkLimitReached : public std::runtime_error {
public:
    EWorkLimitReached() : std::runtime_error("the work bound of the evaluation is reached") {}
};

class TWorkMeter {
public:
    explicit TWorkMeter(int64_t Bound = std::numeric_limits<int64_t>::max()) : Limit(Bound) {}

    // Adds Units (negative counts as none) and raises EWorkLimitReached when the total
    // then passes the bound. Saturates instead of wrapping.
    void Charge(int64_t Units)
    {
        if (Units > 0)
            Spent = Units > std::numeric_limits<int64_t>::max() - Spent
                        ? std::numeric_limits<int64_t>::max()
                        : Spent + Units;
        if (Spent > Limit)
            throw EWorkLimitReached();
    }
    // True when the total has passed the bound: any further charge raises.
    bool Exhausted() const { return Spent > Limit; }
    int64_t Used() const { return Spent; }
    int64_t Bound() const { return Limit; }
    // What may still be charged before the bound is passed (0 once it is).
    int64_t Left() const { return Spent >= Limit ? 0 : Limit - Spent; }

private:
    int64_t Limit;
    int64_t Spent = 0;
};

// Charge through an optional meter: nothing without one.
inline void ChargeWork(TWorkMeter* Meter, int64_t Units)
{
    if (Meter)
        Meter->Charge(Units);
}

// A loop's work, charged as the loop runs: units add up here and reach the meter a chunk at
// a time, so that counting costs nothing measurable beside the loop. Every loop that
// charges as it runs counts through one of these and flushes it when it ends (a tally is
// not flushed on destruction: a charge can raise).
class TWorkTally {
public:
    static constexpr int64_t kChunk = int64_t{1} << 16;

    explicit TWorkTally(TWorkMeter* Meter) : Meter(Meter) {}
    TWorkTally(const TWorkTally&) = delete;
    TWorkTally& operator=(const TWorkTally&) = delete;

    // Raises EWorkLimitReached once the chunks charged pass the meter's bound.
    void Add(int64_t Units)
    {
        if (Units < kChunk - Pending) {
            Pending += std::max<int64_t>(Units, 0);
            return;
        }
        Flush();
        ChargeWork(Meter, Units);  // a large sum at once: nothing to wrap
    }
    // Charges what is still pending.
    void Flush()
    {
        const int64_t units = Pending;
        Pending = 0;
        ChargeWork(Meter, units);
    }

private:
    TWorkMeter* Meter;
    int64_t Pending = 0;
};

// Products of counts for charges, saturating instead of wrapping.
inline int64_t WorkProduct(int64_t A, int64_t B)
{
    if (A <= 0 || B <= 0)
        return 0;
    return A > std::numeric_limits<int64_t>::max() / B ? std::numeric_limits<int64_t>::max()
                                                       : A * B;
}
