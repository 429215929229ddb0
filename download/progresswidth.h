// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Whole KiB of a byte count, as the progress bar counts them (low 32 bits, unsigned).
quint32 wholeKib(qint64 bytes);

// Width in pixels of a row's progress bar for bytes received of the total announced;
// 0 while less than 1 KiB arrived or no total (-1) is known.
quint32 progressWidth(qint64 bytesReceived, qint64 bytesTotal);
