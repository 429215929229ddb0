// SPDX-License-Identifier: MIT
#include "app/textfit.h"

#include <algorithm>
#include <cmath>

namespace {
// Quotients of sizes that are whole steps apart come out a hair off the whole number.
constexpr qreal StepSlack = 1e-9;
} // namespace

qreal fittingPointSize(qreal largest, qreal smallest, qreal step, qreal room, const std::function<qreal(qreal)> &widthAt)
{
    // Sizes are counted in steps down from the largest; the last is the first at or below smallest.
    const int last = std::max(0, int(std::ceil((largest - smallest) / step - StepSlack)));
    const auto size = [largest, step](int steps) { return largest - steps * step; };
    const auto fits = [&](int steps) { return widthAt(size(steps)) <= room; };
    if (last == 0)
        return largest;
    const qreal widest = widthAt(largest);
    if (widest <= room)
        return largest;
    int steps = std::clamp(int(std::ceil((largest - largest * room / widest) / step - StepSlack)), 1, last);
    if (!fits(steps)) {
        while (steps < last && !fits(++steps)) {
        }
        return size(steps);
    }
    while (steps > 1 && fits(steps - 1))
        --steps;
    return size(steps);
}
