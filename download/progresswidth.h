// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// A row's bar width: 0..729 while downloading, 730 done, anything above means "no bar".
constexpr int ProgressBarWidth = 730;
constexpr int ProgressNone = 740;

// Whole KiB of a byte count, as the progress bar counts them (low 32 bits, unsigned).
quint32 wholeKib(qint64 bytes);

// Width in pixels of a row's progress bar for bytes received of the total announced;
// 0 while less than 1 KiB arrived or no total (-1) is known.
quint32 progressWidth(qint64 bytesReceived, qint64 bytesTotal);
