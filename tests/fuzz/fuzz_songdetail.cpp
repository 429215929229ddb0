// SPDX-License-Identifier: MIT
// The song detail answer's reader: any bytes, facts within their bounds or none.
#include "fuzzcheck.h"
#include "service/songmetadata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Reads the input as a song detail answer and aborts when a fact breaks its bound. A second parse
// of the same bytes with Qt's JSON classes decides whether there must be facts at all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    const std::optional<AlbumFacts> facts = songDetailFacts(body);
    // A missing key, a wrong type or an empty array ends this chain in an undefined value, which
    // is no object.
    const QJsonValue first = QJsonDocument::fromJson(body).object().value(QLatin1String("songs")).toArray().first();
    FUZZ_CHECK(facts.has_value() == first.isObject());
    if (!facts)
        return 0;
    FUZZ_CHECK(facts->track >= 0 && facts->track <= MaxTrackNumber);
    FUZZ_CHECK(facts->year == 0 || (facts->year >= 1970 && facts->year <= MaxAlbumYear));
    FUZZ_CHECK(facts->disc.size() <= MaxDiscTextLength);
    for (const QChar c : facts->disc)
        FUZZ_CHECK(c.category() != QChar::Other_Control);
    for (const QString &artist : facts->albumArtists)
        FUZZ_CHECK(!artist.isEmpty());
    return 0;
}
