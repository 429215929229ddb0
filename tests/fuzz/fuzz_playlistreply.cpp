// SPDX-License-Identifier: MIT
// The playlist reply reader: any bytes, the tracks it lists, and the same read split.
#include "fuzzcheck.h"
#include "splitcheck.h"
#include "service/songjson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject reply = jsonObjectFromText(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    const QList<ListedSong> tracks = playlistReplyTracks(reply);
    const QJsonArray elements = resultArray(reply, QStringLiteral("tracks"));
    FUZZ_CHECK(tracks.size() == elements.size());

    // A duration that is a whole positive number of milliseconds always reads as "mm:ss" or "h:mm:ss".
    static const QRegularExpression durationPattern(QStringLiteral("^([1-9][0-9]*:)?[0-5][0-9]:[0-5][0-9]$"));
    for (int i = 0; i < tracks.size(); ++i) {
        const ItemData &track = tracks.at(i).record;
        bool isNumber = false;
        track.id.toLongLong(&isNumber);
        FUZZ_CHECK(isNumber);
        FUZZ_CHECK(track.pageUrl.isEmpty() && track.mediaUrl.isEmpty());
        if (jsonInteger(elements.at(i).toObject().value(QLatin1String("duration"))) > 0)
            FUZZ_CHECK(durationPattern.match(track.duration).hasMatch());
        else
            FUZZ_CHECK(track.duration.isEmpty() || track.duration == QLatin1String("00:00"));
    }
    checkSplitReadsAsTheWhole(QByteArray(reinterpret_cast<const char *>(data), int(size)), ListKind::Playlist);
    return 0;
}
