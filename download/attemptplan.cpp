// SPDX-License-Identifier: MIT
#include "download/attemptplan.h"

#include <QNetworkRequest>

#include <algorithm>
#include <limits>

// Holds the retry and resume rules as functions without state: everything they decide on comes in
// as arguments. stepFailure() condenses a reply into a transient flag and its raw Retry-After,
// which mayRetry() and retryWaitMs() can then turn into another attempt and its delay. For a
// resumed transfer, rangeHeader() asks for the rest, and bodyUse() and announcedAudioTotal() read
// the answer through parseContentRange().
bool isTransientStatus(int status)
{
    return (status >= 500 && status < 600) || status == 408 || status == 429;
}

bool isTransientFailure(QNetworkReply::NetworkError error, int status)
{
    // An error status decides; after a good status only the connection can have failed.
    if (status >= 400)
        return isTransientStatus(status);
    // Errors outside this list, NoError among them, are not worth another attempt.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

StepFailure stepFailure(const QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return {isTransientFailure(reply->error(), status), reply->rawHeader("Retry-After"),
            isUnreachable(reply->error(), status)};
}

bool isUnreachable(QNetworkReply::NetworkError error, int status)
{
    return status == 0 && error != QNetworkReply::NoError && isTransientFailure(error, status);
}

QUrl hostProbeUrl(const QUrl &unanswered)
{
    if (!unanswered.isValid() || unanswered.host().isEmpty())
        return QUrl();
    QUrl root;
    root.setScheme(unanswered.scheme());
    root.setHost(unanswered.host());
    root.setPort(unanswered.port());
    root.setPath(QStringLiteral("/"));
    return root;
}

bool hostAnswered(QNetworkReply::NetworkError error, int status)
{
    return !isUnreachable(error, status);
}

int retryAfterSeconds(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    // toLongLong() accepts a sign, but delta-seconds are digits only, so "+5" is refused as well
    // as "-5".
    if (!ok || seconds < 0 || text.startsWith('+') || text.startsWith('-'))
        return -1;
    // Capped while still 64 bits wide, so a huge value cannot overflow the int.
    return int(std::min<qint64>(seconds, MaxRetryAfterSeconds));
}

int retryWaitMs(int failedAttempt, int firstWaitMs, const QByteArray &retryAfter)
{
    const int asked = retryAfterSeconds(retryAfter);
    if (asked >= 0)
        return asked * 1000;
    const int doublings = std::clamp(failedAttempt - 1, 0, MaxAttempts);
    // In 64 bits, so that no first wait an int holds doubles past the cap into a negative timer.
    const qint64 waitMs = qint64(std::max(firstWaitMs, 0)) << doublings;
    return int(std::min<qint64>(waitMs, MaxRetryAfterSeconds * 1000));
}

bool mayRetry(int failedAttempt)
{
    return failedAttempt < MaxAttempts;
}

int outageWaitMs(int pausedWait, int firstWaitMs)
{
    // 1, 2, 4, then 12 times the first wait: 60 s for good after 20 s, with the default 5 s.
    const qint64 factor = pausedWait <= 1 ? 1 : pausedWait == 2 ? 2 : pausedWait == 3 ? 4 : 12;
    return int(std::min<qint64>(qint64(std::max(firstWaitMs, 0)) * factor, std::numeric_limits<int>::max()));
}

QByteArray rangeHeader(qint64 heldAudio)
{
    return heldAudio > 0 ? QByteArrayLiteral("bytes=") + QByteArray::number(heldAudio) + '-' : QByteArray();
}

ContentRange parseContentRange(const QByteArray &value)
{
    ContentRange range;
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return range;
    const QByteArray bounds = text.mid(6).trimmed();
    const int dash = bounds.indexOf('-');
    const int slash = bounds.indexOf('/');
    if (dash <= 0 || slash <= dash + 1)
        return range;
    bool startOk = false;
    bool endOk = false;
    range.start = bounds.left(dash).toLongLong(&startOk);
    range.end = bounds.mid(dash + 1, slash - dash - 1).toLongLong(&endOk);
    const QByteArray total = bounds.mid(slash + 1);
    bool totalOk = total == "*";
    if (!totalOk)
        range.total = total.toLongLong(&totalOk);
    // The end is inclusive, so "bytes 100-199/200" is valid and "bytes 100-200/200" is not. A
    // negative total passes only when it came from "*".
    range.valid = startOk && endOk && totalOk && range.start >= 0 && range.end >= range.start
        && (range.total < 0 ? total == "*" : range.end < range.total);
    return range;
}

BodyUse bodyUse(int status, qint64 requestedStart, const QByteArray &contentRange, qint64 knownTotal)
{
    if (status == 200)
        return BodyUse::FromStart;
    if (status == 416) {
        // A run killed between the last byte and the rename left the whole song.
        const QByteArray total = contentRange.trimmed();
        bool ok = false;
        const qint64 length = total.startsWith("bytes */") ? total.mid(8).toLongLong(&ok) : -1;
        const bool allHeld = ok && requestedStart > 0 && length == requestedStart
            && (knownTotal < 0 || knownTotal == length);
        return allHeld ? BodyUse::AllHeld : BodyUse::Restart;
    }
    if (status != 206)
        return BodyUse::Discard;
    const ContentRange range = parseContentRange(contentRange);
    const bool continues = requestedStart > 0 && range.valid && range.start == requestedStart
        && (knownTotal < 0 || range.total < 0 || range.total == knownTotal);
    return continues ? BodyUse::Append : BodyUse::Restart;
}

qint64 announcedAudioTotal(int status, const QByteArray &contentRange, qint64 contentLength)
{
    if (status == 200)
        return contentLength;
    if (status != 206)
        return -1;
    const ContentRange range = parseContentRange(contentRange);
    if (!range.valid)
        return -1;
    if (range.total >= 0)
        return range.total;
    // A 206's length covers only the part sent: start 100 and length 50 make 150.
    return contentLength >= 0 ? range.start + contentLength : -1;
}
