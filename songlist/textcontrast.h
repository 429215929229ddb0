// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// The WCAG 2 measures of how well a text reads on its ground. Colours are sRGB as 0xRRGGBB.

// The relative luminance: 0 for black to 1 for white.
double relativeLuminance(quint32 rgb);

// (lighter + 0.05) / (darker + 0.05), in either order: 1 for the same colour, 21 for black on
// white. Body text wants 4.5 or more.
double contrastRatio(quint32 first, quint32 second);

constexpr double ReadableContrast = 4.5;
