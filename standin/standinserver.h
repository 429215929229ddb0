// SPDX-License-Identifier: MIT
#pragma once

#include "tlscert.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// One request as it arrived on a listener, kept for tests that check what the program sends.
struct RecordedRequest {
    std::string listener; // "service" or "proxy"
    std::string method;   // "GET", "HEAD", "POST", ...
    std::string target;   // raw request target exactly as received (path + "?" + query)
    std::vector<std::pair<std::string, std::string>> headers; // in received order, names as received
    std::string body;
    // When the request had arrived whole, before any fault delayed its answer: the gaps between
    // a client's requests (its waits before trying again) show here.
    std::chrono::steady_clock::time_point received;

    // First value of a header, compared case-insensitively; empty when absent.
    std::string header(const std::string &name) const;
};

struct ArtistRecord {
    std::int64_t id = 0;
    std::string name;
};

struct SongRecord {
    std::int64_t id = 0;
    std::string name;
    std::vector<ArtistRecord> artists;
    std::int64_t albumId = 0;
    std::string album;
    std::int64_t durationMs = 0;
    bool hasMedia = true; // false: the media redirect points at the not-found page
    bool hasHq = true;    // false: the proxy answers {"url":""}
    // Album facts: "no" (0: left out), "cd" (empty: left out), the album's own artists (empty:
    // "album" -> "artist" is the song's first artist) and the cover, a name under /cover/
    // (empty: no "picUrl"). coverInDetail: only the detail endpoint tells the cover.
    std::int64_t track = 0;
    std::string disc;
    std::vector<ArtistRecord> albumArtists;
    std::string cover;
    bool coverInDetail = false;
    // LRC text; empty: the lyric endpoint answers "nolyric".
    std::string lyrics;
};

struct PlaylistRecord {
    std::int64_t id = 0;
    std::string name;
    std::string creator;
    std::vector<std::int64_t> trackIds;
};

// Misbehaviours a reserved id or keyword selects; the numbers are part of the reserved ids.
enum class Fault : int {
    None = 0,
    Http500 = 1,       // status 500 with an HTML page
    NotJson = 2,       // status 200, HTML instead of JSON (or instead of audio)
    Empty = 3,         // status 200, empty body (media redirect: empty Location)
    Mistyped = 4,      // JSON with strings for numbers, fractions, ids beyond 32 bits, missing members
    Delay = 5,         // the normal answer after N ms
    Stall = 6,         // Content-Length announced, N bytes sent, then nothing until stop/disconnect/120 s
    Reset = 7,         // N bytes of the body, then a TCP reset (media redirect: reset without answer)
    Chunked = 8,       // normal body, chunked transfer encoding, no Content-Length
    Drip = 9,          // normal body in pieces of N bytes (default 256), 20 ms apart
    Unannounced = 10,  // normal body, no Content-Length, ended by closing the connection
    Huge = 11,         // a very large answer (N entries, default 20000)
    BadUtf8 = 12,      // JSON with invalid UTF-8 bytes inside a string
    FileLocation = 13, // media redirect / proxy url: "file:///etc/passwd"
    PipelineLocation = 14, // media redirect / proxy url: a "gst-pipeline:" address
    NoLocation = 15,   // media redirect: 302 without a Location header
    NoUrl = 16,        // proxy: JSON object without "url"
    Gzip = 17,         // proxy: the normal answer, gzip-compressed when the request accepts gzip
    Oversized = 18,    // JSON answers: the normal answer padded with white space to 65 MiB (N = 1: chunked)
    // Faults that change with the requests for the same thing (same listener, target and body)
    // since the server started: a client that tries again sees them pass.
    Unavailable = 19,  // status 503 to the first N requests, then the normal answer; N = 0: always
    TooManyRequests = 20, // status 429 with "Retry-After: N" to the first request, then the normal answer
    Dropped = 21,      // a TCP reset before any answer to the first N requests (at least one), then normal
    Cut = 22,          // audio: the first answer reset after N % of the body (default 50); ranges served
    CutNoRanges = 23,  // audio: as Cut, but every answer is a 200 with the whole body, Range ignored
    Bomb = 24,         // JSON answers: gzip of about 1 MB that inflates to the normal answer and white space up to N MiB (default 1024)
    Split = 25,        // audio: the first N bytes (default 2) alone, then the rest after a pause
    // Audio whose first answer is reset halfway, as Cut, and whose later answers to a range are amiss.
    Offset = 26,       // every range a 206 of what lies N bytes (default 100) after the start asked
    Grows = 27,        // first answer the clip, reset after 75 %; later ones the second take, N (default 100) bytes longer
    Short206 = 28,     // every range a 206 of the next N bytes (default 1024) only, of the whole song's total
    Overlong = 29,     // every range a chunked 206 of the rest, with a Content-Length N (default 100) bytes more
};

// Reserved id ranges; each id is base + fault * 10000 + parameter N (0..9999).
constexpr std::int64_t PlaylistFaultBase = 61000000; // playlist detail
constexpr std::int64_t AudioFaultBase = 62000000;    // audio GET, normal and high quality
constexpr std::int64_t ProxyFaultBase = 63000000;    // proxy POST
constexpr std::int64_t RedirectFaultBase = 64000000; // media redirect HEAD/GET
constexpr std::int64_t ShortSongBase = 66000000;   // + N (1..9999): a song of the clip alone, 2.56 s, both qualities
constexpr std::int64_t BigSongBase = 77000000;       // + N: an audio file of N MiB, made piece by piece
constexpr std::int64_t FastSongBase = 78000000;      // + N: the same N MiB held in memory, sent in one write
// + N on either of the two: the same sizes made of Ogg pages of noise, audio of no MPEG kind.
constexpr std::int64_t NotMpegBigSongOffset = 500000;
constexpr std::int64_t BigPlaylistBase = 88000000;   // + N: a playlist of N tracks (N <= 200000)
constexpr std::int64_t PagedSongBase = 79000000;     // + K: song K (1-based) of the search "many-N"
constexpr std::int64_t DistinctPlaylistBase = 89000000; // + N: a playlist of N different songs (N <= 200000)
constexpr std::int64_t GeneratedSongBase = 90000000;    // + K (1..200000): the K-th song of such a playlist
// Batches of distinct songs of one size, the clip repeated, both qualities. A playlist id of
// either form lists songs 1 to K of that kind.
// + S * 1000 + K: song K (1..999) of S KiB (1..999), sent from memory in one write.
constexpr std::int64_t SizedSongBase = 67000000;
// + R * 100000 + N * 1000 + K: song K (1..999) of N MiB (1..99), each answer paced at R MiB/s
// (1..9), so every connection gets that rate; R = 0: from memory in one write.
constexpr std::int64_t PacedSongBase = 68000000;
constexpr std::int64_t sizedSongId(int kib, int k)
{
    return SizedSongBase + std::int64_t(kib) * 1000 + k;
}
constexpr std::int64_t pacedSongId(int mibPerSecond, int mib, int k)
{
    return PacedSongBase + std::int64_t(mibPerSecond) * 100000 + std::int64_t(mib) * 1000 + k;
}
// + S * 1000 + K: song K (1..999) of S KiB (1..99) or of S - 100 MiB (101..499), sent from
// memory in one write, with the album facts, cover and lyrics of the catalogue's songs that have
// both, taken in turn (so the batch's covers repeat as an album's do). A playlist id of this form
// lists songs 1 to K.
constexpr std::int64_t DressedSongBase = 65500000;
constexpr std::int64_t dressedKibSongId(int kib, int k)
{
    return DressedSongBase + std::int64_t(kib) * 1000 + k;
}
constexpr std::int64_t dressedMibSongId(int mib, int k)
{
    return DressedSongBase + std::int64_t(100 + mib) * 1000 + k;
}
// Audio the program must save exactly as served, without a tag of its own.
constexpr std::int64_t OwnTagSong = 65000001;  // begins with an ID3v2 tag of the service's own
constexpr std::int64_t NotMpegSong = 65000002; // Ogg pages of noise: audio, but no MPEG
// High quality served as FLAC or as AAC in an MP4 container; normal quality the fallback clip.
constexpr std::int64_t FlacSong = 65000003;
constexpr std::int64_t M4aSong = 65000004;
// The same two sent in 256-byte pieces 20 ms apart (about 1.5 s), so that a transfer can be
// caught, or killed, halfway.
constexpr std::int64_t SlowFlacSong = 65000005;
constexpr std::int64_t SlowM4aSong = 65000006;
constexpr bool isLosslessSong(std::int64_t id)
{
    return id >= FlacSong && id <= SlowM4aSong;
}
constexpr bool isSlowLosslessSong(std::int64_t id)
{
    return id == SlowFlacSong || id == SlowM4aSong;
}
// Sent with a first piece of two bytes, then the rest: the fallback clip in both qualities, and
// M4aSong's audio.
constexpr std::int64_t SplitMpegSong = 65000007;
constexpr std::int64_t SplitM4aSong = 65000008;
constexpr bool isSplitSong(std::int64_t id)
{
    return id == SplitMpegSong || id == SplitM4aSong;
}
// Random bytes in both qualities: no audio of any kind.
constexpr std::int64_t RandomBytesSong = 65000009;
// Namesakes: one title by one artist on one album, audio of one length but other bytes (the
// second take of the clip for the second one), sent in 256-byte pieces 20 ms apart, so that a
// transfer of one can be left halfway.
constexpr std::int64_t NamesakeSong = 65000021;
constexpr std::int64_t OtherNamesakeSong = 65000022;
constexpr bool isNamesakeSong(std::int64_t id)
{
    return id == NamesakeSong || id == OtherNamesakeSong;
}
// A song that changes on the service after its first answer: that answer (ETag "take-1") is reset
// halfway, every later one is the second take (ETag "take-2") of the same length, and a range
// whose If-Range names another take gets the whole second take.
constexpr std::int64_t ChangingSong = 65000023;
// The fallback clip in both qualities, titled "Clip (HD)".
constexpr std::int64_t HdTitleSong = 65000024;
// The fallback clip under an id beyond the signed 32-bit range.
constexpr std::int64_t WideIdSong = 5000000001;
// Album facts, covers and lyrics that are bad input, each song one of them; the fallback clip in
// both qualities. The covers live under /cover/fault/.
constexpr std::int64_t HugeCoverSong = 69000001;          // a JPEG of 1 GiB, made as it is sent
constexpr std::int64_t PageCoverSong = 69000002;          // an HTML page at the cover address
constexpr std::int64_t WidePngCoverSong = 69000003;       // a PNG whose header says 100000 x 100000
constexpr std::int64_t TruncatedJpegCoverSong = 69000004; // the first half of a 1000 px JPEG
constexpr std::int64_t FileCoverSong = 69000005;          // "picUrl": "file:///etc/passwd"
constexpr std::int64_t NotWebCoverSong = 69000006;        // "picUrl": "ftp://HOST/cover/..."
constexpr std::int64_t HugeLyricsSong = 69000011;         // 50 MB of lyrics, made as they are sent
constexpr std::int64_t DirtyLyricsSong = 69000012;        // lyrics with NUL bytes and invalid UTF-8
constexpr std::int64_t NoLyricsSong = 69000013;           // "nolyric": true
constexpr std::int64_t DetailNotJsonSong = 69000021;      // no "picUrl" in lists; the detail answer is a page
constexpr std::int64_t NegativeYearSong = 69000022;       // "publishTime": -86400000
constexpr std::int64_t StringYearSong = 69000023;         // "publishTime": "1500000000000"
constexpr std::int64_t BeyondYearSong = 69000024;         // "publishTime": 2^53 + 1
constexpr std::int64_t NegativeTrackSong = 69000025;      // "no": -1
constexpr std::int64_t HugeTrackSong = 69000026;          // "no": 10^12
constexpr std::int64_t HugeCoverBytes = std::int64_t(1) << 30;
constexpr std::int64_t HugeLyricsBytes = 50000000;
constexpr bool isAlbumFactSong(std::int64_t id)
{
    return (id >= HugeCoverSong && id <= NotWebCoverSong) || (id >= HugeLyricsSong && id <= NoLyricsSong)
        || (id >= DetailNotJsonSong && id <= HugeTrackSong);
}

constexpr std::int64_t faultId(std::int64_t base, Fault fault, int n = 0)
{
    return base + static_cast<std::int64_t>(fault) * 10000 + n;
}
// The search keyword that selects a fault, e.g. "fault-500", "fault-delay-1500".
std::string faultKeyword(Fault fault, int n = 0);

std::string defaultCatalogDir(); // the source tree's standin/catalog

// Requests a connection may carry before the stand-in closes it: httplib's own default.
constexpr std::size_t DefaultKeepAliveRequests = 5;

class StandInServer {
public:
    explicit StandInServer(const std::string &catalogDir = defaultCatalogDir());
    ~StandInServer(); // stops
    StandInServer(const StandInServer &) = delete;
    StandInServer &operator=(const StandInServer &) = delete;

    // For the next start(); a benchmark that counts a client's connections sets it high, so that
    // the stand-in is not the one that closes them.
    void setKeepAliveRequests(std::size_t requests);
    bool start(int servicePort = 0, int proxyPort = 0); // 0 = free port; binds 127.0.0.1
    // Before start(): both listeners speak TLS only, showing a certificate of this kind made now,
    // and the addresses in answers are https. False when OpenSSL could not make it.
    bool useTls(Certificate kind = Certificate::Good);
    bool usesTls() const;
    // While running over TLS: connections from now on show a new certificate of this kind, as
    // when a service's certificate is replaced or runs out; those open keep theirs.
    bool showCertificate(Certificate kind);
    // PEM of the authority a client must trust for the Good certificate; empty without TLS.
    std::string authorityPem() const;
    // TLS connections begun on both listeners since start, taken or refused by the client.
    int tlsHandshakes() const;
    void stop(); // returns promptly, also while stalled or slow connections are open
    bool isRunning() const;
    std::string catalogError() const; // why the catalogue did not load; empty when it did
    std::string startError() const; // why the last start() could not listen; empty when it could

    int servicePort() const;
    int proxyPort() const;
    std::string serviceHost() const; // "127.0.0.1:PORT"
    std::string proxyHost() const;

    std::vector<RecordedRequest> requests() const; // thread-safe copy
    std::vector<RecordedRequest> requests(const std::string &listener) const;
    void clearRequests();
    // TCP connections the listener ("service" or "proxy") accepted since it started; also served
    // as GET /stand-in/connections, for a client in another process.
    std::uint64_t acceptedConnections(const std::string &listener) const;

    // The catalogue as loaded; reserved and generated ids are not in it.
    const std::vector<SongRecord> &songs() const;
    const std::vector<PlaylistRecord> &playlists() const;
    // A catalogue song, or the record the stand-in makes up for a reserved or generated id.
    bool findSong(std::int64_t id, SongRecord *out) const;
    // The songs a search for keyword finds, all of them (before paging).
    std::vector<SongRecord> search(const std::string &keyword) const;
    // The tracks of a catalogue or generated playlist.
    bool findPlaylist(std::int64_t id, PlaylistRecord *out) const;

    // Exactly the bytes the audio addresses serve (catalogue songs: as long as their listed duration) (for faults: the bytes a complete answer holds).
    std::string audioBytes(const std::string &songId, bool highQuality) const;
    std::size_t audioSize(const std::string &songId, bool highQuality) const;

    // Addresses on the service listener.
    // "http://" or, with TLS, "https://".
    std::string playlistLink(std::int64_t playlistId) const; // "http://HOST/#/playlist?id=ID"
    std::string audioUrl(std::int64_t songId, bool highQuality) const;
    std::string notFoundUrl() const; // "http://HOST/404"
    // "http://HOST/cover/NAME"; NAME is a catalogue song's cover or "fault/..." of the bad ones.
    std::string coverUrl(const std::string &name) const;
    // The bytes /cover/NAME serves for a made cover ("ALBUM-SIZE.jpg" or ".png"); empty for any other.
    std::string coverBytes(const std::string &name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace standin
