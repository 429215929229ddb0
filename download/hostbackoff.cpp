// SPDX-License-Identifier: MIT
#include "download/hostbackoff.h"

#include "download/attemptplan.h"

#include <QtGlobal>

void HostBackoff::take(const QString &host, int status, const QByteArray &retryAfter, qint64 nowMs)
{
    if (status != 429 && status != 503)
        return;
    const int seconds = retryAfterSeconds(retryAfter);
    if (seconds <= 0)
        return;
    const qint64 resumeAt = nowMs + qint64(seconds) * 1000;
    if (resumeAt > m_resumeAt.value(host, 0))
        m_resumeAt.insert(host, resumeAt);
}

qint64 HostBackoff::waitMs(const QString &host, qint64 nowMs) const
{
    const auto held = m_resumeAt.constFind(host);
    return held == m_resumeAt.cend() ? 0 : qMax<qint64>(0, *held - nowMs);
}
