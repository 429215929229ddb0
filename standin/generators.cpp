// SPDX-License-Identifier: MIT
// Generators: the records the stand-in makes up for reserved and generated ids, and the
// searches that list them (fault-songs, fault-mix).
#include "serverimpl.h"

#include <algorithm>
#include <iterator>

namespace standin {

namespace {
constexpr std::int64_t MaxGeneratedTracks = 200000; // keeps a typo from building gigabytes
// An exclusive bound: bigSongMiB() accepts 1 to 99999 MiB.
constexpr std::int64_t MaxBigSongMiB = 100000;
constexpr std::int64_t MaxShortSongs = 10000;
constexpr std::int64_t MaxPagedSongs = 10000;
constexpr std::int64_t ClipMs = 2560; // 98 frames of 576 samples at 22.05 kHz
} // namespace

// The base itself is not a song: ids run from base + 1 to base + 200000 inclusive. findPlaylist()
// caps its distinct lists with the same constant, so the track ids it makes there stay inside this
// range; change both together.
bool isGeneratedSong(std::int64_t id)
{
    return id > GeneratedSongBase && id <= GeneratedSongBase + MaxGeneratedTracks;
}

// Unlike isGeneratedSong(), the upper end is excluded, so N runs from 1 to 9999.
bool isShortSong(std::int64_t id)
{
    return id > ShortSongBase && id < ShortSongBase + MaxShortSongs;
}

namespace {
// N of base + N or base + NotMpegBigSongOffset + N; 0 for any other id.
std::int64_t bigSongMiB(std::int64_t id, std::int64_t base)
{
    std::int64_t mib = id - base;
    // The non-MPEG variants sit at a fixed offset above the plain ones and share their sizes: base
    // + NotMpegBigSongOffset + 5 is reduced to 5 here, the same as base + 5.
    if (mib > NotMpegBigSongOffset)
        mib -= NotMpegBigSongOffset;
    // An id below the base gives a negative number and one far above it a number past the limit;
    // both become 0, which the callers read as "not in this range".
    return mib > 0 && mib < MaxBigSongMiB ? mib : 0;
}
} // namespace

bool isFastSong(std::int64_t id)
{
    return bigSongMiB(id, FastSongBase) > 0;
}

// Size in bytes, or 0 when the id is in neither the fast nor the big range. The shift turns MiB
// into bytes: BigSongBase + 5 gives 5 << 20 = 5242880.
std::size_t bigSongSize(std::int64_t id)
{
    return static_cast<std::size_t>(bigSongMiB(id, isFastSong(id) ? FastSongBase : BigSongBase)) << 20;
}

// Reads a song's size, number and pace out of the decimal digits of its id, so no table of such
// songs is kept. The last three digits of the offset are the number within the batch. A size of 0
// means that the id is no batch song, and callers test for that.
BatchSong batchSongOf(std::int64_t id)
{
    BatchSong song;
    const bool dressed = id > DressedSongBase && id < ShortSongBase;
    if ((id > SizedSongBase && id < PacedSongBase) || dressed) {
        const std::int64_t base = dressed ? DressedSongBase : SizedSongBase;
        // The offset is size * 1000 + number: SizedSongBase + 64003 is song 3 of the 64 KiB batch.
        const std::int64_t kib = (id - base) / 1000;
        song.number = (id - base) % 1000;
        // A dressed song's size field counts KiB up to 100 and whole MiB above that, which lets
        // the same digits reach large files: 100 means 100 KiB, while 105 means 5 MiB.
        const std::size_t size = dressed && kib > 100 ? static_cast<std::size_t>(kib - 100) << 20
                                                      : static_cast<std::size_t>(kib) << 10;
        // Number 0 is refused, so a batch starts at 1, as the track ids made in findPlaylist()
        // expect.
        song.size = song.number > 0 ? size : 0;
    } else if (id > PacedSongBase && id < PacedSongBase + 1000000) {
        // The offset has six digits: one for the rate in MiB per second, two for the size in MiB
        // and three for the number. An offset of 205007 is song 7, 5 MiB long, at 2 MiB per
        // second.
        const std::int64_t rate = (id - PacedSongBase) / 100000;
        const std::int64_t mib = (id - PacedSongBase) / 1000 % 100;
        song.number = (id - PacedSongBase) % 1000;
        song.size = song.number > 0 ? static_cast<std::size_t>(mib) << 20 : 0;
        song.bytesPerSecond = static_cast<std::size_t>(rate) << 20;
    }
    return song;
}

bool isNotMpegBigSong(std::int64_t id)
{
    // bigSongMiB() drops the offset from its result, so the id has to be compared with it again
    // here. The size test comes first to rule out ids that merely lie above the offset without
    // being big songs.
    return bigSongSize(id) > 0 && id - (isFastSong(id) ? FastSongBase : BigSongBase) > NotMpegBigSongOffset;
}

// Lends a made-up song the album, track, disc, cover and lyrics of a catalogue song, leaving its
// id, name, artists and duration alone. The donor is picked by number modulo the count of donors,
// so the same number gets the same donor while the catalogue is unchanged: with 3 donors, number 7
// takes the one at index 1.
void StandInServer::Impl::dressSong(SongRecord *song, std::int64_t number) const
{
    std::vector<const SongRecord *> dressed;
    for (const SongRecord &listed : catalog.songs()) {
        // Songs whose cover is told in the detail alone are passed over, since withAlbumFacts()
        // would leave the picture out of their list entries.
        if (!listed.cover.empty() && !listed.lyrics.empty() && !listed.coverInDetail)
            dressed.push_back(&listed);
    }
    // Without a donor the song stays undressed; going on would take a remainder by zero.
    if (dressed.empty())
        return;
    const SongRecord &from = *dressed[static_cast<std::size_t>(number) % dressed.size()];
    song->albumId = from.albumId;
    song->album = from.album;
    song->track = from.track;
    song->disc = from.disc;
    song->albumArtists = from.albumArtists;
    song->cover = from.cover;
    song->lyrics = from.lyrics;
}

// Resolves an id to a record: the catalogue comes first, then each reserved range in turn, and the
// first match wins. The record is made afresh from the id at each call, so nothing has to be
// registered beforehand. On false, the ranges tested here have left *out as it was.
bool StandInServer::Impl::findSong(std::int64_t id, SongRecord *out) const
{
    if (const SongRecord *song = catalog.song(id)) {
        *out = *song;
        return true;
    }
    // Defaults shared by the made-up songs below; each branch sets the name and album, and changes
    // other fields where its kind needs it.
    SongRecord song;
    song.id = id;
    song.artists = {{4242, "Stand-in"}};
    song.albumId = 4242;
    song.durationMs = 3000;
    const struct {
        std::int64_t base;
        const char *kind;
    } ranges[] = {{AudioFaultBase, "audio"}, {ProxyFaultBase, "proxy"},
                  {RedirectFaultBase, "redirect"}};
    for (const auto &range : ranges) {
        const FaultChoice f = faultOfId(id, range.base);
        if (f.fault != Fault::None) {
            song.name = std::string("Fault ") + range.kind + " " + faultName(f.fault) + " "
                + std::to_string(f.n);
            song.album = "Faults";
            *out = song;
            return true;
        }
    }
    if (isGeneratedSong(id)) {
        song.name = "Generated song " + std::to_string(id - GeneratedSongBase);
        song.album = "Benchmarks";
        *out = song;
        return true;
    }
    if (const std::size_t size = bigSongSize(id)) {
        song.name = (isFastSong(id) ? "Fast " : "Big ") + std::to_string(size >> 20) + " MiB"
            + (isNotMpegBigSong(id) ? " of Ogg noise" : "");
        song.album = "Benchmarks";
        *out = song;
        return true;
    }
    if (const BatchSong batch = batchSongOf(id); batch.size > 0) {
        const bool kib = batch.size < (1u << 20);
        // The prefix follows from pace and size, not from the range: any unpaced batch song of 1
        // MiB or more is called "Fast", even one from the sized range.
        song.name = std::string(batch.bytesPerSecond ? "Paced " : kib ? "Sized " : "Fast ")
            + std::to_string(kib ? batch.size >> 10 : batch.size >> 20) + (kib ? " KiB" : " MiB") + " song "
            + std::to_string(batch.number);
        song.album = "Benchmarks";
        // The batch record does not say which range it came from, so the id is tested again.
        if (id > DressedSongBase && id < ShortSongBase)
            dressSong(&song, batch.number);
        *out = song;
        return true;
    }
    if (isShortSong(id)) {
        song.name = "Short " + std::to_string(id - ShortSongBase);
        song.album = "Short songs";
        song.durationMs = ClipMs;
        *out = song;
        return true;
    }
    if (id == OwnTagSong || id == NotMpegSong || id == RandomBytesSong) {
        song.name = id == OwnTagSong ? "Own tag" : id == NotMpegSong ? "Not MPEG" : "Random bytes";
        song.album = "Tags";
        *out = song;
        return true;
    }
    if (id > PagedSongBase && id <= PagedSongBase + MaxPagedSongs) {
        song.name = "Paged " + std::to_string(id - PagedSongBase);
        song.album = "Pages";
        *out = song;
        return true;
    }
    if (isLosslessSong(id)) {
        static const char *const names[] = {"Lossless FLAC", "Lossless M4A", "Slow lossless FLAC", "Slow lossless M4A"};
        // Indexed by distance from FlacSong, so the ids that isLosslessSong() accepts must be four
        // in a row, in the order of these names.
        song.name = names[id - FlacSong];
        song.artists.push_back({4243, "无损"});
        song.album = "Lossless";
        *out = song;
        return true;
    }
    if (isNamesakeSong(id) || id == ChangingSong || id == HdTitleSong) {
        song.name = isNamesakeSong(id) ? "Namesake" : id == ChangingSong ? "Changing" : "Clip (HD)";
        song.album = "Names";
        *out = song;
        return true;
    }
    if (isSplitSong(id)) {
        song.name = id == SplitMpegSong ? "Split MPEG" : "Split M4A";
        song.album = "Split";
        *out = song;
        return true;
    }
    // This one fills *out itself, because its songs carry album facts that the shared defaults
    // lack.
    if (albumFactSong(id, out))
        return true;
    if (id == WideIdSong) {
        song.name = "Wide id";
        song.album = "Ids";
        *out = song;
        return true;
    }
    return false;
}

// Finds a catalogue playlist or makes one whose length is coded in its id. Track ids come from one
// of three sources: the songs of a batch, distinct generated songs, or the catalogue repeated as
// often as needed.
bool StandInServer::Impl::findPlaylist(std::int64_t id, PlaylistRecord *out) const
{
    if (const PlaylistRecord *list = catalog.playlist(id)) {
        *out = *list;
        return true;
    }
    const auto &songs = catalog.songs();
    const FaultChoice f = faultOfId(id, PlaylistFaultBase);
    // Stays at -1 when no range claims the id, which is what the check further down turns into
    // "not found".
    std::int64_t count = -1;
    if (f.fault == Fault::Huge)
        count = f.n > 0 ? f.n : DefaultHugeCount;
    else if (f.fault != Fault::None)
        count = 12;
    else if (id > BigPlaylistBase && id <= BigPlaylistBase + MaxGeneratedTracks)
        count = id - BigPlaylistBase;
    const bool distinct = id > DistinctPlaylistBase && id <= DistinctPlaylistBase + MaxGeneratedTracks;
    if (distinct)
        count = id - DistinctPlaylistBase;
    // A batch song's id doubles as a playlist id, and its number is then the track count:
    // SizedSongBase + 64003 as a playlist holds the 64 KiB songs 1 to 3.
    const bool batch = batchSongOf(id).size > 0;
    if (batch)
        count = batchSongOf(id).number;
    if (count < 0)
        return false;
    PlaylistRecord list;
    list.id = id;
    list.name = f.fault != Fault::None ? std::string("Fault playlist ") + faultName(f.fault)
                                       : "Generated " + std::to_string(count) + " tracks";
    list.creator = "stand-in";
    // For a batch, id - count is the batch's number 0, so k = 0 gives song 1 and the last track is
    // the id itself. Catalogue tracks wrap around, so a list longer than the catalogue holds
    // duplicates.
    for (std::int64_t k = 0; k < count; ++k)
        list.trackIds.push_back(batch      ? id - count + k + 1
                                : distinct ? GeneratedSongBase + k + 1
                                           : songs[static_cast<std::size_t>(k) % songs.size()].id);
    *out = list;
    return true;
}

// One song of each reserved kind, so a demo or test can reach them through a search.
std::vector<SongRecord> StandInServer::Impl::faultSongs() const
{
    // The second value of each choice is the fault's parameter. faultId() packs the pair into an
    // id, and findSong() unpacks it to build the name.
    const std::vector<std::pair<std::int64_t, std::vector<FaultChoice>>> kinds = {
        {RedirectFaultBase,
         {{Fault::Http500, 0}, {Fault::Empty, 0}, {Fault::Delay, 1000}, {Fault::Stall, 0},
          {Fault::Reset, 0}, {Fault::FileLocation, 0}, {Fault::PipelineLocation, 0},
          {Fault::NoLocation, 0}}},
        {AudioFaultBase,
         {{Fault::Http500, 0}, {Fault::NotJson, 0}, {Fault::Empty, 0}, {Fault::Delay, 1000},
          {Fault::Stall, 1000}, {Fault::Reset, 2000}, {Fault::Chunked, 0}, {Fault::Drip, 0},
          {Fault::Unannounced, 0}}},
        {ProxyFaultBase,
         {{Fault::Http500, 0}, {Fault::NotJson, 0}, {Fault::Empty, 0}, {Fault::Mistyped, 0},
          {Fault::Delay, 1000}, {Fault::Stall, 10}, {Fault::Reset, 10}, {Fault::NoUrl, 0},
          {Fault::FileLocation, 0}, {Fault::PipelineLocation, 0}, {Fault::Gzip, 0}}},
    };
    std::vector<SongRecord> out;
    for (const auto &kind : kinds) {
        for (const FaultChoice &f : kind.second) {
            SongRecord song;
            findSong(faultId(kind.first, f.fault, f.n), &song);
            out.push_back(song);
        }
    }
    SongRecord big;
    findSong(BigSongBase + 5, &big);
    out.push_back(big);
    return out;
}

// Catalogue songs that have media in both qualities, with a reserved song in every fifth
// place that fails its own way: batches in which no song may go missing.
std::vector<SongRecord> StandInServer::Impl::mixedSongs() const
{
    // Each misbehaves its own way; the last five pass when tried again.
    const std::int64_t failing[] = {
        faultId(AudioFaultBase, Fault::Http500),          faultId(AudioFaultBase, Fault::NotJson),
        faultId(AudioFaultBase, Fault::Empty),            faultId(AudioFaultBase, Fault::Stall, 1000),
        faultId(AudioFaultBase, Fault::Reset, 2000),      faultId(RedirectFaultBase, Fault::FileLocation),
        faultId(ProxyFaultBase, Fault::NoUrl),            faultId(RedirectFaultBase, Fault::Reset),
        faultId(AudioFaultBase, Fault::Unavailable, 2),   faultId(AudioFaultBase, Fault::TooManyRequests, 0),
        faultId(AudioFaultBase, Fault::Cut, 40),          faultId(AudioFaultBase, Fault::CutNoRanges, 60),
        faultId(RedirectFaultBase, Fault::Dropped, 2),
    };
    std::vector<SongRecord> out;
    std::size_t next = 0;
    for (const SongRecord &song : catalog.songs()) {
        if (!song.hasMedia || !song.hasHq)
            continue;
        out.push_back(song);
        // Tested right after a catalogue song is added: at 4, 9, 14 and so on, a failing song
        // follows and takes the fifth place. Fewer than four songs at the end get none.
        if (out.size() % 5 == 4) {
            SongRecord fault;
            // The thirteen faults are used in turn and start over after the last, so it takes 52
            // catalogue songs to meet each of them once.
            findSong(failing[next++ % std::size(failing)], &fault);
            out.push_back(fault);
        }
    }
    return out;
}

// The songs of the search "many-N", one page after another.
std::vector<SongRecord> StandInServer::Impl::pagedSongs(std::int64_t count) const
{
    std::vector<SongRecord> out;
    // The cap equals the range findSong() accepts for paged ids, so each id made here has a
    // record. A count of zero or less gives an empty list.
    for (std::int64_t k = 1; k <= std::min(count, MaxPagedSongs); ++k) {
        SongRecord song;
        findSong(PagedSongBase + k, &song);
        out.push_back(song);
    }
    return out;
}

} // namespace standin
