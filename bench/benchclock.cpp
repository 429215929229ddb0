// SPDX-License-Identifier: MIT
#include "benchclock.h"

#include <chrono>
#include <cstdio>

namespace bench {

// Reads std::chrono::steady_clock as a plain nanosecond count and prints figures with six
// decimals.
std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void printResult(const char *name, double value)
{
    std::printf("result %s %.6f\n", name, value);
    // Into a pipe stdout is block-buffered, so the line would otherwise wait.
    std::fflush(stdout);
}

} // namespace bench
