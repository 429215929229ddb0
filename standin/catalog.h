// SPDX-License-Identifier: MIT
#pragma once

#include "standinserver.h"

#include <map>
#include <string>
#include <vector>

namespace standin {

// The catalogue folder: catalog.json plus audio/ID.mp3 and audio/hq/ID.mp3, the fallback clip
// in both, and audio/hq/lossless.flac and lossless.m4a.
class Catalog {
public:
    bool load(const std::string &dir, std::string *error);

    const std::vector<SongRecord> &songs() const { return m_songs; }
    const std::vector<PlaylistRecord> &playlists() const { return m_playlists; }
    const SongRecord *song(std::int64_t id) const;
    const PlaylistRecord *playlist(std::int64_t id) const;
    std::vector<SongRecord> search(const std::string &keyword) const;

    // The audio frames of the song's clip, which repeated make its audio; empty when the song has
    // no such file.
    const std::string &audio(std::int64_t id, bool highQuality) const;
    // The size of the song's audio: as many whole frames as its listed duration takes.
    std::size_t audioSize(std::int64_t id, bool highQuality) const;
    // The clip that reserved and generated ids serve.
    const std::string &fallbackAudio(bool highQuality) const;
    // The fallback clip with its second half changed: another take of the same length.
    const std::string &secondTakeAudio(bool highQuality) const { return m_secondTake[highQuality ? 1 : 0]; }
    // The fallback clip behind an ID3v2 tag of the service's own (OwnTagSong).
    const std::string &ownTagAudio(bool highQuality) const;
    // Ogg pages of noise (NotMpegSong): audio, but no MPEG; the same in both qualities.
    const std::string &notMpegAudio() const;
    // Bytes of no audio kind at all (RandomBytesSong).
    const std::string &randomBytes() const;
    // The high-quality audio of FlacSong and M4aSong.
    const std::string &flacAudio() const { return m_flac; }
    const std::string &m4aAudio() const { return m_m4a; }

private:
    std::vector<SongRecord> m_songs;
    std::map<std::int64_t, std::size_t> m_songIndex;
    std::vector<PlaylistRecord> m_playlists;
    std::map<std::int64_t, std::string> m_audio[2];
    std::map<std::int64_t, std::size_t> m_audioSize[2];
    std::string m_fallback[2];
    std::string m_ownTag[2];
    std::string m_secondTake[2];
    std::string m_notMpeg;
    std::string m_randomBytes;
    std::string m_flac;
    std::string m_m4a;
    std::string m_none;
};

} // namespace standin
