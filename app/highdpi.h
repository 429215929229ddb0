// SPDX-License-Identifier: MIT
#pragma once

// Scales the window to the screen and draws icons from their full-size images, so the fixed
// 779 x 527 window keeps its size in device-independent pixels and its glyphs stay sharp on a
// high-density screen. Qt reads both settings only before the QApplication exists.
void enableHighDpiScaling();
