// SPDX-License-Identifier: MIT
// Audio: /audio/ID.mp3 and /audio/hq/ID.mp3, for catalogue songs, reserved ids and big songs.
#include "serverimpl.h"

#include <algorithm>

namespace standin {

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
    if (*bigSize > 0) {
        *bytes = &catalog.fallbackAudio(hq);
        return true;
    }
    if (const SongRecord *song = catalog.song(id)) {
        if (!(hq ? song->hasHq : song->hasMedia))
            return false;
        *bytes = &catalog.audio(id, hq);
        return !(*bytes)->empty();
    }
    if (id == kOwnTagSong || id == kNotMpegSong) {
        *bytes = id == kOwnTagSong ? &catalog.ownTagAudio(hq) : &catalog.notMpegAudio();
        return true;
    }
    for (std::int64_t base : {kAudioFaultBase, kProxyFaultBase, kRedirectFaultBase}) {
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
    if (bigSize == 0)
        return *bytes;
    std::string out(bigSize, '\0');
    for (std::size_t i = 0; i < bigSize; ++i)
        out[i] = (*bytes)[i % bytes->size()];
    return out;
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
    if (bigSize > 0) {
        // Generated on the fly: the clip repeated, never held whole in memory.
        const std::string *clip = bytes;
        res.set_content_provider(bigSize, kMp3,
            [this, clip](size_t offset, size_t length, httplib::DataSink &sink) {
                if (stopping)
                    return false;
                std::string piece(std::min<std::size_t>(length, 64 * 1024), '\0');
                for (std::size_t i = 0; i < piece.size(); ++i)
                    piece[i] = (*clip)[(offset + i) % clip->size()];
                return sink.write(piece.data(), piece.size());
            });
        return;
    }
    send(res, *bytes, kMp3, f);
}

} // namespace standin
