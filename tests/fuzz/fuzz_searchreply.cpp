// SPDX-License-Identifier: MIT
// The blocking search's reply reader: any bytes, the records it lists, and the same read split.
#include "fuzzcheck.h"
#include "splitcheck.h"
#include "service/songjson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject reply = jsonObjectFromBytes(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    const QList<ListedSong> songs = searchReplySongs(reply);
    FUZZ_CHECK(songs.size() == resultArray(reply, QStringLiteral("songs")).size());

    static const QRegularExpression durationPattern(QStringLiteral("^([1-9][0-9]*:)?[0-5][0-9]:[0-5][0-9]$"));
    for (const ListedSong &listed : songs) {
        const ItemData &song = listed.record;
        // The joined text is the names one after the other, nothing lost or added.
        FUZZ_CHECK(song.artists == listed.artistNames.join(QString()));
        bool isNumber = false;
        song.id.toLongLong(&isNumber);
        FUZZ_CHECK(isNumber);
        FUZZ_CHECK(song.pageUrl.isEmpty() && song.mediaUrl.isEmpty());
        FUZZ_CHECK(song.duration.isEmpty() || durationPattern.match(song.duration).hasMatch());
    }
    checkSplitReadsAsTheWhole(QByteArray(reinterpret_cast<const char *>(data), int(size)), ListKind::Search);
    return 0;
}
