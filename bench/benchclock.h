// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The two helpers every benchmark program needs; free of Qt so that the bare
// reference programs link nothing beyond what they show.
namespace bench {

// Monotonic clock in nanoseconds; the same clock in every process, so a parent's
// timestamp before it starts a child can be compared with the child's.
std::int64_t monotonicNs();

// One figure as the line "result NAME VALUE" on stdout, which the driver reads.
void printResult(const char *name, double value);

} // namespace bench
