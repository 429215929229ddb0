// SPDX-License-Identifier: MIT
#include "download/progresswidth.h"


quint32 wholeKib(qint64 bytes)
{
    return static_cast<quint32>(bytes / 1024);
}

quint32 progressWidth(qint64 bytesReceived, qint64 bytesTotal)
{
    const quint32 received = wholeKib(bytesReceived);
    const quint32 total = wholeKib(bytesTotal);
    // A total of -1 ends here too, as -1 / 1024 truncates to 0; past this test the division has no
    // zero.
    if (received == 0 || total == 0)
        return 0;
    // 1024 KiB of 4096 gives 4, so a quarter of ProgressBarWidth.
    const long double width = ProgressBarWidth / (static_cast<long double>(total) / received);
    return static_cast<quint32>(static_cast<quint64>(width));
}
