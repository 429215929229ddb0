// SPDX-License-Identifier: MIT
// The routing of the search line text: whatever is typed or pasted, the request goes to the
// service host and the endpoint the routing chose, carrying the text (or the cut id) intact.
#include "fuzzcheck.h"
#include "service/hostsettings.h"
#include "service/serviceaddress.h"
#include "songlist/searchrouting.h"

#include <QUrl>
#include <QUrlQuery>

namespace {
void checkRequest(const QString &address, const char *path, const QString &key, const QString &value)
{
    const QUrl url = serviceUrl(address);
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(url.scheme() == QLatin1String("http"));
    FUZZ_CHECK(url.authority() == hostSettings().serviceHost);
    FUZZ_CHECK(url.path() == QLatin1String(path));
    FUZZ_CHECK(!url.hasFragment());
    // Compared encoded: Qt 5 lets encoded surrogates through UTF-8 both ways, while the query
    // decoder turns them into U+FFFD.
    FUZZ_CHECK(QUrlQuery(url).queryItemValue(key, QUrl::FullyEncoded) == percentEncoded(value));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const std::optional<QString> playlistId = playlistIdFromText(text);
    if (playlistId) {
        // Digits that follow "id=" somewhere after "playlist".
        FUZZ_CHECK(!playlistId->isEmpty());
        for (const QChar c : *playlistId)
            FUZZ_CHECK(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        const int pageAt = text.indexOf(QLatin1String("playlist"));
        FUZZ_CHECK(pageAt >= 0);
        FUZZ_CHECK(text.indexOf(QLatin1String("id=") + *playlistId, pageAt) >= 0);
        checkRequest(playlistDetailAddress(*playlistId), "/api/playlist/detail", QStringLiteral("id"), *playlistId);
    } else {
        checkRequest(songSearchAddress(text, 1, 0, 30), "/api/search/get/web", QStringLiteral("s"), text);
    }
    return 0;
}
