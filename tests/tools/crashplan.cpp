// SPDX-License-Identifier: MIT
#include "crashplan.h"

#include "standin/standinserver.h"

#include <QRandomGenerator>

#include <algorithm>
#include <iterator>

namespace crash {

namespace {
using standin::Fault;
using standin::faultId;

// Fast catalogue songs (two and three artists among them, one without a high-quality file, one
// without media), slow songs that a kill meets mid-transfer, big ones, the tag cases, lossless
// high quality (FLAC and MP4, fast and slow; normal quality is MPEG), one that
// always fails, and songs that pass when tried again: a 429, a body cut short (with ranges and
// without) and a 503 of the media redirect. Every one with audio but the cut one without ranges
// answers ranges.
const std::int64_t SongPool[] = {
    186001,
    186002,
    186003,
    186005,
    186008,
    186022,
    faultId(standin::AudioFaultBase, Fault::Drip, 256),
    faultId(standin::AudioFaultBase, Fault::Drip, 512),
    faultId(standin::AudioFaultBase, Fault::Drip, 1024),
    standin::BigSongBase + 3,
    standin::BigSongBase + 8,
    standin::OwnTagSong,
    standin::NotMpegSong,
    standin::FlacSong,
    standin::SlowFlacSong,
    standin::SlowM4aSong,
    faultId(standin::AudioFaultBase, Fault::Http500),
    faultId(standin::AudioFaultBase, Fault::TooManyRequests, 1),
    faultId(standin::AudioFaultBase, Fault::Cut, 40),
    faultId(standin::AudioFaultBase, Fault::CutNoRanges, 40),
    faultId(standin::RedirectFaultBase, Fault::Unavailable, 1),
};

// Rainy Morning Mix (8 tracks, one without media) and 华语精选 (15).
const std::int64_t Playlists[] = {31415926, 24381616};
} // namespace

const QStringList &folderNames()
{
    static const QStringList names = {QStringLiteral("Miusc"), QStringLiteral("歌 曲")};
    return names;
}

QString pagedKeyword()
{
    // 43 catalogue songs: a second page, of songs with audio but the few without media.
    return QStringLiteral("e");
}

int pagedRow(int pick, int listed)
{
    return listed > PageSize ? PageSize + pick % (listed - PageSize) : -1;
}

bool alwaysFails(std::int64_t songId)
{
    return songId == faultId(standin::AudioFaultBase, Fault::Http500);
}

Plan planOf(quint32 seed)
{
    QRandomGenerator random(seed);
    Plan plan;
    if (random.bounded(4) == 0)
        plan.folderChoice = int(random.bounded(folderNames().size() + 1));
    const int batches = 1 + int(random.bounded(3));
    for (int b = 0; b < batches; ++b) {
        PlannedBatch batch;
        batch.highQuality = random.bounded(2) == 1;
        batch.gapMs = b == 0 ? 0 : int(random.bounded(1500));
        const int count = 1 + int(random.bounded(4));
        if (random.bounded(6) == 0) {
            batch.paged = true;
            for (int k = 0; k < count; ++k)
                batch.rows.append(int(random.bounded(1000)));
        } else if (random.bounded(4) == 0) {
            batch.playlistId = Playlists[random.bounded(int(std::size(Playlists)))];
            for (int row = 0; row < PlaylistRowsPicked; ++row)
                batch.rows.append(row);
            std::shuffle(batch.rows.begin(), batch.rows.end(), random);
            batch.rows.resize(count);
            std::sort(batch.rows.begin(), batch.rows.end());
        } else {
            QVector<std::int64_t> pool(std::begin(SongPool), std::end(SongPool));
            std::shuffle(pool.begin(), pool.end(), random);
            batch.songIds = pool.mid(0, count);
        }
        plan.batches.append(batch);
    }
    if (random.bounded(5) == 0)
        plan.quitAtMs = int(random.bounded(3000));
    plan.parallel = random.bounded(2) == 0 ? 3 : 1 + int(random.bounded(8));
    if (random.bounded(3) == 0) {
        plan.outageAtMs = int(random.bounded(2500));
        plan.outageMs = 200 + int(random.bounded(2000));
    }
    if (random.bounded(3) == 0) {
        plan.cancelAtMs = int(random.bounded(1500));
        plan.cancelPick = int(random.bounded(8));
    }
    return plan;
}

} // namespace crash
