// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QUrl>

// How often an entry is tried, how long it waits between tries, and where a resumed transfer
// picks up: plain rules, so that the driver only wires them.

// The first attempt and three retries.
constexpr int MaxAttempts = 4;
// The longest wait a server's Retry-After may ask for.
constexpr int MaxRetryAfterSeconds = 30;

// A failure another attempt may cure. A network-level error: refused, reset, closed, timed out
// (the stall time-out aborts a reply, which reports it as cancelled), host not found or a broken
// network; or an HTTP answer of 5xx, 408 or 429. status is 0 when no HTTP answer came; an answer's
// status decides over the error Qt derived from it.
bool isTransientStatus(int status);
bool isTransientFailure(QNetworkReply::NetworkError error, int status);

// What a failed step (the media redirect HEAD, the link proxy POST, the audio GET) says about
// the next attempt.
struct StepFailure
{
    bool transient = false;
    QByteArray retryAfter; // the answer's Retry-After, empty when none came
    // No HTTP answer came: the host could not be reached at all.
    bool unreachable = false;
};
StepFailure stepFailure(const QNetworkReply *reply);
// A transient network-level failure with no HTTP answer: refused, reset before any answer, host
// not found, timed out. On an entry's last attempt it pauses the queue instead of failing it.
bool isUnreachable(QNetworkReply::NetworkError error, int status);

// Whether the host is down or only one song's request goes unanswered is asked of the host
// itself, with a HEAD on its root: the address for the host of the request that got no answer,
// invalid when that has no host.
QUrl hostProbeUrl(const QUrl &unanswered);
// Any HTTP status, a 404 too, means the host answers; so does any failure that is not one of
// the unreachable kinds above.
bool hostAnswered(QNetworkReply::NetworkError error, int status);

// Retry-After in whole seconds; -1 when absent or not delta-seconds (an HTTP date is not read).
int retryAfterSeconds(const QByteArray &value);
// The wait after the failed attempt (1 for the first): firstWaitMs, doubled for each attempt
// before (1 s, 2 s, 4 s by default), or the answer's Retry-After, at most 30 s.
int retryWaitMs(int failedAttempt, int firstWaitMs, const QByteArray &retryAfter);
// Whether the failed attempt may be followed by another.
bool mayRetry(int failedAttempt);
// The wait before the host is asked again while it cannot be reached (pausedWait 1 for the first):
// firstWaitMs, twice and four times that, then twelve times that for good (5, 10, 20 s, then
// every 60 s by default).
int outageWaitMs(int pausedWait, int firstWaitMs);

// The Range header of a GET that continues after heldAudio audio bytes; empty for a GET from
// the start, which sends none.
QByteArray rangeHeader(qint64 heldAudio);

// "bytes START-END/TOTAL" of a 206; total is -1 for "*".
struct ContentRange
{
    bool valid = false;
    qint64 start = -1;
    qint64 end = -1;
    qint64 total = -1;
};
ContentRange parseContentRange(const QByteArray &value);

// What to do with the body of an answer to the audio GET, decided from its head.
enum class BodyUse {
    Append,    // a 206 that continues at the held bytes: add the body behind them
    FromStart, // a 200 (the server sends the whole song): drop what is held, write from the start
    Restart,   // any other 416, a Content-Range that does not continue the held bytes, or a 206
               // to a request without Range: drop what is held and ask again from zero
    Discard,   // any other status: the body is no audio; the finished reply tells what failed
    AllHeld,   // a 416 whose Content-Range ("bytes */N") says the song is as long as what is held
};
// requestedStart: the Range start sent (0 for none). knownTotal: the whole size an earlier answer
// of this entry announced, -1 when none did.
BodyUse bodyUse(int status, qint64 requestedStart, const QByteArray &contentRange, qint64 knownTotal);
// The whole audio size an answer announces: a 206's Content-Range total (else start + length),
// a 200's Content-Length; -1 when it tells none.
qint64 announcedAudioTotal(int status, const QByteArray &contentRange, qint64 contentLength);
