// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QSize>

// The main window's first size, for which the form places its widgets; also its smallest.
constexpr QSize FirstWindowSize(779, 527);

// Where a widget the form places at `first` lies once the form has grown by `growth` past its
// first size: an edge anchored to the form's edge of that side keeps its distance to it, so a
// widget anchored on both sides of an axis stretches, one anchored on the far side (right,
// bottom) moves, and one anchored on the near side only stays. A form smaller than its first
// size keeps the first places.
QRect anchoredGeometry(const QRect &first, Qt::Edges anchors, const QSize &growth);
