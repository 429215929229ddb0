// SPDX-License-Identifier: MIT
#include "songlist/textcontrast.h"

#include <algorithm>
#include <cmath>

namespace {
// One sRGB channel, 0..255, as linear light.
double linearChannel(quint32 value)
{
    // The mask drops the higher channels that a shifted colour still carries: 0x112233 >> 8 is
    // 0x1122, of which 0x22 is used.
    const double channel = double(value & 0xFF) / 255.0;
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
} // namespace

double relativeLuminance(quint32 rgb)
{
    return 0.2126 * linearChannel(rgb >> 16) + 0.7152 * linearChannel(rgb >> 8) + 0.0722 * linearChannel(rgb);
}

double contrastRatio(quint32 first, quint32 second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // Adding 0.05 keeps the divisor above zero when the darker colour is black.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}
