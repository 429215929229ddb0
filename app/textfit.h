// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <functional>

// The largest of the sizes largest, largest - step, ... at which a text's width fits room, as a
// search from the largest down finds it; the first size at or below smallest when none above it
// fits. widthAt measures the text at a size. Each size measured loads a font of its own, so the
// search starts where the width's proportion to the size puts the fit and measures about three.
qreal fittingPointSize(qreal largest, qreal smallest, qreal step, qreal room, const std::function<qreal(qreal)> &widthAt);
