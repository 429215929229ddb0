// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// A host that answered 429 or 503 with Retry-After is asked nothing more, by any entry, until the
// time it named: the entries running beside the one it told would only be told the same. Times
// are milliseconds of one steady clock, given by the caller.
class HostBackoff
{
public:
    // Takes an answer of host; a Retry-After of whole seconds on 429 or 503 (at most
    // MaxRetryAfterSeconds) holds the host until then, or longer if it is held longer already.
    void take(const QString &host, int status, const QByteArray &retryAfter, qint64 nowMs);
    // How long a request to host waits from now; 0 for none.
    qint64 waitMs(const QString &host, qint64 nowMs) const;

private:
    QHash<QString, qint64> m_resumeAt;
};
