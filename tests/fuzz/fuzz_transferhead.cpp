// SPDX-License-Identifier: MIT
// The head of an answer to a resumed GET, as a server may send it: any status, Content-Range and
// Retry-After. A body is appended only where it continues the held bytes, a wait never passes
// 30 s, and a range read as valid is one a file can hold.
#include "download/attemptplan.h"
#include "fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    static const int statuses[] = {200, 206, 416, 429, 503, 0, 302, 404};
    const int status = statuses[data[0] % std::size(statuses)];
    const qint64 requested = qint64(data[1]) * 1000;
    const qint64 knownTotal = data[2] % 2 ? -1 : qint64(data[3]) * 1000 + 100000;
    const QByteArray text(reinterpret_cast<const char *>(data + 4), int(size - 4));
    const int split = text.indexOf('\n');
    const QByteArray contentRange = split < 0 ? text : text.left(split);
    const QByteArray retryAfter = split < 0 ? QByteArray() : text.mid(split + 1);

    const ContentRange range = parseContentRange(contentRange);
    if (range.valid) {
        FUZZ_CHECK(range.start >= 0 && range.start <= range.end);
        FUZZ_CHECK(range.total < 0 || range.end < range.total);
    }
    const BodyUse use = bodyUse(status, requested, contentRange, knownTotal);
    if (use == BodyUse::Append) {
        FUZZ_CHECK(status == 206 && requested > 0 && range.valid && range.start == requested);
        FUZZ_CHECK(knownTotal < 0 || range.total < 0 || range.total == knownTotal);
    }
    FUZZ_CHECK((status == 200) == (use == BodyUse::FromStart));
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
        const int wait = retryWaitMs(attempt, 1000, retryAfter);
        FUZZ_CHECK(wait >= 0 && wait <= MaxRetryAfterSeconds * 1000);
    }
    return 0;
}
