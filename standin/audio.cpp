// SPDX-License-Identifier: MIT
// Audio: /audio/ID.mp3 and /audio/hq/ID.mp3, for catalogue songs (as long as they are listed),
// reserved ids and big songs (made piece by piece, or sent from memory in one write).
#include "serverimpl.h"

#include <algorithm>

namespace standin {

namespace {
constexpr std::size_t DefaultCutPercent = 50;
// Past half, where the second take differs from the clip: the held part is no part of the grown song.
constexpr std::size_t GrowsCutPercent = 75;
constexpr std::size_t DefaultGrowth = 100;
constexpr std::size_t DefaultOffset = 100;
constexpr std::size_t DefaultShortPiece = 1024;
constexpr std::size_t DefaultOverlong = 100;

std::size_t orDefault(int n, std::size_t fallback)
{
    return n > 0 ? static_cast<std::size_t>(n) : fallback;
}

// The clip repeated up to size bytes, as both generated sources send it.
std::string repeated(const std::string &clip, std::size_t size)
{
    std::string out;
    out.reserve(size);
    while (out.size() < size)
        out.append(clip, 0, std::min(clip.size(), size - out.size()));
    return out;
}

bool answersRangesAmiss(Fault fault)
{
    return fault == Fault::Offset || fault == Fault::Short206 || fault == Fault::Overlong;
}

// A range of a song bytes long, answered as the fault has it; the start asked lies inside the song.
void answerRangeAmiss(const Request &req, Response &res, const std::string &bytes, FaultChoice f)
{
    const std::size_t asked = static_cast<std::size_t>(req.ranges.front().first);
    const std::size_t start = f.fault == Fault::Offset ? asked + orDefault(f.n, DefaultOffset) : asked;
    const std::size_t end = f.fault == Fault::Short206 ? std::min(bytes.size(), asked + orDefault(f.n, DefaultShortPiece))
                                                       : bytes.size();
    // The answer is made here; httplib would cut the body by the Range once more.
    const_cast<Request &>(req).ranges.clear();
    if (start >= bytes.size()) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(bytes.size()));
        return;
    }
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(start) + '-' + std::to_string(end - 1) + '/'
                       + std::to_string(bytes.size()));
    if (f.fault != Fault::Overlong) {
        res.set_content(bytes.substr(start, end - start), Mp3Type);
        return;
    }
    // Chunked, the body ends cleanly where the chunks do, whatever the Content-Length says.
    res.set_header("Content-Length", std::to_string(end - start + orDefault(f.n, DefaultOverlong)));
    auto body = std::make_shared<std::string>(bytes.substr(start, end - start));
    res.set_chunked_content_provider(Mp3Type, [body](size_t offset, httplib::DataSink &sink) {
        if (offset < body->size() && !sink.write(body->data() + offset, body->size() - offset))
            return false;
        sink.done();
        return true;
    });
}
} // namespace

std::int64_t audioSongId(const Request &req)
{
    std::int64_t id = 0;
    return req.matches.size() > 1 && parseInt(req.matches[1], &id) ? id : -1;
}

bool StandInServer::Impl::audioOf(std::int64_t id, bool hq, const std::string **bytes,
                                  std::size_t *bigSize) const
{
    *bytes = nullptr;
    *bigSize = bigSongSize(id);
    if (*bigSize == 0)
        *bigSize = batchSongOf(id).size;
    if (*bigSize > 0 || id == WideIdSong) {
        *bytes = isNotMpegBigSong(id) ? &catalog.notMpegAudio() : &catalog.fallbackAudio(hq);
        return true;
    }
    if (const SongRecord *song = catalog.song(id)) {
        if (!(hq ? song->hasHq : song->hasMedia))
            return false;
        // Made like a big song: the clip's frames repeated up to the song's length.
        *bytes = &catalog.audio(id, hq);
        *bigSize = catalog.audioSize(id, hq);
        return !(*bytes)->empty() && *bigSize > 0;
    }
    // A batch of thousands of different songs to fetch needs each of them short.
    if (isShortSong(id) || isAlbumFactSong(id) || isGeneratedSong(id)) {
        *bytes = &catalog.fallbackAudio(hq);
        return true;
    }
    if (isLosslessSong(id) || isSplitSong(id)) {
        if (id == SplitMpegSong) {
            *bytes = &catalog.fallbackAudio(hq);
            return true;
        }
        const bool flac = id == FlacSong || id == SlowFlacSong;
        *bytes = !hq ? &catalog.fallbackAudio(false) : flac ? &catalog.flacAudio() : &catalog.m4aAudio();
        return true;
    }
    if (id == OwnTagSong || id == NotMpegSong || id == RandomBytesSong) {
        *bytes = id == OwnTagSong ? &catalog.ownTagAudio(hq)
            : id == NotMpegSong   ? &catalog.notMpegAudio()
                                  : &catalog.randomBytes();
        return true;
    }
    // audioBytes() tells what a complete answer holds: the changing song's is its second take.
    if (isNamesakeSong(id) || id == ChangingSong || id == HdTitleSong) {
        *bytes = id == NamesakeSong || id == HdTitleSong ? &catalog.fallbackAudio(hq) : &catalog.secondTakeAudio(hq);
        return true;
    }
    const FaultChoice audioFault = faultOfId(id, AudioFaultBase);
    if (audioFault.fault == Fault::Grows) {
        *bytes = &catalog.secondTakeAudio(hq);
        *bigSize = catalog.fallbackAudio(hq).size() + orDefault(audioFault.n, DefaultGrowth);
        return true;
    }
    for (std::int64_t base : {AudioFaultBase, ProxyFaultBase, RedirectFaultBase}) {
        if (faultOfId(id, base).fault != Fault::None) {
            *bytes = &catalog.fallbackAudio(hq);
            return true;
        }
    }
    return false;
}

std::string StandInServer::Impl::audioBytes(const std::string &songId, bool hq) const
{
    std::int64_t id = 0;
    const std::string *bytes = nullptr;
    std::size_t bigSize = 0;
    if (!parseInt(songId, &id) || !audioOf(id, hq, &bytes, &bigSize))
        return std::string();
    return bigSize == 0 ? *bytes : repeated(*bytes, bigSize);
}

std::shared_ptr<const std::string> StandInServer::Impl::fastBody(const std::string &clip, std::size_t size)
{
    std::lock_guard<std::mutex> lock(fastMutex);
    if (!fastBodyCache || fastBodyCache->size() != size || fastBodyClip != &clip) {
        fastBodyCache.reset();
        fastBodyCache = std::make_shared<const std::string>(repeated(clip, size));
        fastBodyClip = &clip;
    }
    return fastBodyCache;
}

void StandInServer::Impl::serveGenerated(Response &res, const std::string &clip, std::size_t size,
                                         std::size_t bytesPerSecond)
{
    // Small pieces when paced, so the rate holds within a few milliseconds.
    const std::size_t pieceSize = bytesPerSecond > 0 ? 16 * 1024 : 64 * 1024;
    // Set at the first piece: the pace counts from the body's first byte, whatever the range.
    struct Pace {
        std::chrono::steady_clock::time_point start;
        std::size_t firstOffset = 0;
        bool started = false;
    };
    auto pace = std::make_shared<Pace>();
    res.set_content_provider(size, Mp3Type,
        [this, &clip, pieceSize, bytesPerSecond, pace](size_t offset, size_t length, httplib::DataSink &sink) {
            if (stopping)
                return false;
            std::string piece(std::min(length, pieceSize), '\0');
            if (bytesPerSecond > 0) {
                if (!pace->started) {
                    pace->start = std::chrono::steady_clock::now();
                    pace->firstOffset = offset;
                    pace->started = true;
                }
                // A piece goes once the rate has earned all of it: never more than the rate allows.
                const std::size_t earned = offset + piece.size() - pace->firstOffset;
                const auto due = pace->start + std::chrono::microseconds(earned * 1000000 / bytesPerSecond);
                if (due > std::chrono::steady_clock::now() && !pauseUntil(due))
                    return false;
            }
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = clip[(offset + i) % clip.size()];
            return sink.write(piece.data(), piece.size());
        });
}

std::size_t StandInServer::Impl::audioSize(std::int64_t id, bool hq) const
{
    const std::string *bytes = nullptr;
    std::size_t bigSize = 0;
    if (!audioOf(id, hq, &bytes, &bigSize))
        return 0;
    return bigSize ? bigSize : bytes->size();
}

void StandInServer::Impl::handleAudio(const Request &req, Response &res, bool hq, FaultChoice f)
{
    const std::int64_t id = audioSongId(req);
    const std::string *bytes = nullptr;
    std::size_t bigSize = 0;
    if (id < 0 || !audioOf(id, hq, &bytes, &bigSize)) {
        notFound(res);
        return;
    }
    if (id == ChangingSong) {
        const bool firstTake = f.round == 1;
        const std::string etag = firstTake ? "\"take-1\"" : "\"take-2\"";
        res.set_header("ETag", etag);
        if (firstTake)
            bytes = &catalog.fallbackAudio(hq);
        // httplib answers a range from req.ranges after the handler: a stale If-Range gets the
        // whole song, as RFC 7233 asks.
        if (req.has_header("If-Range") && req.get_header_value("If-Range") != etag)
            const_cast<Request &>(req).ranges.clear();
    }
    // The first answer is of the song before it grew; audioOf() tells the grown one.
    std::string grown;
    if (f.fault == Fault::Grows) {
        if (f.round == 1) {
            bytes = &catalog.fallbackAudio(hq);
            f = FaultChoice{Fault::Reset, static_cast<int>(bytes->size() * GrowsCutPercent / 100)};
        } else {
            grown = repeated(*bytes, bigSize);
            bytes = &grown;
            f = FaultChoice{};
        }
        bigSize = 0;
    }
    // A range from the end on is answered as RFC 7233 asks: a 416 that names the whole length.
    const std::size_t size = bigSize > 0 ? bigSize : bytes->size();
    if (!req.ranges.empty() && req.ranges.front().first >= 0 && std::size_t(req.ranges.front().first) >= size) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    const BatchSong batch = batchSongOf(id);
    if (bigSize > 0 && (isFastSong(id) || (batch.size > 0 && batch.bytesPerSecond == 0))) {
        // All that is left in one write, as fast as loopback takes it (ranges start later).
        const std::shared_ptr<const std::string> body = fastBody(*bytes, bigSize);
        res.set_content_provider(bigSize, Mp3Type,
            [body](size_t offset, size_t length, httplib::DataSink &sink) {
                return sink.write(body->data() + offset, length);
            });
        return;
    }
    if (bigSize > 0) {
        serveGenerated(res, *bytes, bigSize, batch.bytesPerSecond);
        return;
    }
    if (f.fault == Fault::Cut || f.fault == Fault::CutNoRanges || answersRangesAmiss(f.fault)) {
        if (f.round > 1 && answersRangesAmiss(f.fault) && !req.ranges.empty() && req.ranges.front().first >= 0) {
            answerRangeAmiss(req, res, *bytes, f);
            return;
        }
        const bool cut = f.fault == Fault::Cut || f.fault == Fault::CutNoRanges;
        const std::size_t percent = cut && f.n > 0 && f.n < 100 ? static_cast<std::size_t>(f.n) : DefaultCutPercent;
        f = f.round == 1 ? FaultChoice{Fault::Reset, static_cast<int>(bytes->size() * percent / 100)} : FaultChoice{};
    }
    send(res, *bytes, Mp3Type, f);
}

} // namespace standin
