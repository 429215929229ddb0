// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QWidget;

// Runs the work once, from the event loop right after the window's first frame is painted; the
// work is the window's to do, so it goes with the window.
void runAfterFirstPaint(QWidget *window, std::function<void()> work);
