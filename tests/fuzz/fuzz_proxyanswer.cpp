// SPDX-License-Identifier: MIT
// The link proxy's answer: any body under any Content-Encoding; what comes out is either
// nothing or an address, and only a plain web address is ever fetched.
#include "download/hqlink.h"
#include "fuzzcheck.h"
#include "service/serviceaddress.h"
#include "service/webaddress.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QByteArray encodings[] = {"", "gzip", "deflate", "x-gzip", " GZIP ", "identity", "br"};
    const QByteArray encoding = encodings[data[0] % std::size(encodings)];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), int(size - 1));

    FUZZ_CHECK(decodedBody(body, QByteArray()) == body);
    // Far more than any answer; a decompression bomb is refused, not inflated.
    FUZZ_CHECK(decodedBody(body, encoding).size() <= (1 << 20));
    const QString link = hqLinkAnswerOf(body, encoding).link;
    if (isWebAddress(link)) {
        const QUrl url = serviceUrl(link);
        FUZZ_CHECK(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
        FUZZ_CHECK(!url.isLocalFile() && !url.host().isEmpty());
    }
    return 0;
}
