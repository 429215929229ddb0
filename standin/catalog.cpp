// SPDX-License-Identifier: MIT
#include "catalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace standin {

namespace {

std::string readFile(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Goes through double, which holds whole numbers exactly up to 2^53; a missing or non-numeric
// value becomes 0.
std::int64_t toId(const QJsonValue &value)
{
    return static_cast<std::int64_t>(value.toDouble());
}

// folded must already be case folded; search() does that once for all songs.
bool matches(const SongRecord &song, const QString &folded)
{
    auto has = [&](const std::string &text) {
        return QString::fromStdString(text).toCaseFolded().contains(folded);
    };
    if (has(song.name) || has(song.album))
        return true;
    for (const ArtistRecord &artist : song.artists) {
        if (has(artist.name))
            return true;
    }
    return false;
}

// An ID3v2.3 tag of the service's own: a title, an artist and some padding, written by hand
// so that the stand-in needs no tag library.
std::string withOwnTag(const std::string &audio)
{
    auto frame = [](const std::string &id, const std::string &text) {
        const std::size_t size = text.size() + 1; // the encoding byte: ISO-8859-1
        std::string out = id;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((size >> shift) & 0xff);
        // Two zero flag bytes, then the encoding byte counted in size.
        out += std::string(2, '\0') + '\0' + text;
        return out;
    };
    const std::string frames =
        frame("TIT2", "Tagged by the service") + frame("TPE1", "Stand-in") + frame("TCON", "Test tones")
        + std::string(64, '\0');
    // The explicit length keeps the zero byte, at which a string built from the bare literal would
    // stop.
    std::string tag = std::string("ID3\x03\x00\x00", 6);
    // Unlike the frame sizes, the tag size holds 7 bits a byte and leaves out the tag header. The
    // frames and padding here take 136 bytes, which is 1 * 128 + 8, written 00 00 01 08.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += static_cast<char>((frames.size() >> shift) & 0x7f);
    return tag + frames + audio;
}

// The frames of an MPEG audio clip, the encoder's Info or Xing frame left out (it would tell a
// player the clip's own length), and how many bytes of them repeated last durationMs.
struct FrameLoop
{
    std::string frames;
    // Usually no multiple of frames.size(), since the last repetition may stop after any whole
    // frame; 0 when the clip gave no frame.
    std::size_t size = 0;
};

// Layer III bit rates in kbit/s by header index, for MPEG-1 and for MPEG-2 and 2.5.
constexpr int LayerThreeKbps[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
// The MPEG-1 sample rates; frameLoop() halves them for MPEG-2 and quarters them for MPEG-2.5. A 0
// marks an index it refuses.
constexpr int Mpeg1Rates[4] = {44100, 48000, 32000, 0};

// Walks the clip header by header, each frame's computed length leading to the next, and stops at
// the first thing it can't read as a frame. A clip that begins with an ID3 tag therefore gives an
// empty loop.
FrameLoop frameLoop(const std::string &clip, std::int64_t durationMs)
{
    std::vector<std::size_t> ends;
    std::string frames;
    int samplesPerFrame = 0;
    int sampleRate = 0;
    for (std::size_t at = 0; at + 4 <= clip.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(clip[at + k]); };
        const unsigned version = (byte(1) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        if (byte(0) != 0xff || (byte(1) & 0xe0) != 0xe0 || ((byte(1) >> 1) & 3) != 1 || version == 1)
            break; // not a Layer III frame: the clip ends here
        const bool mpeg1 = version == 3;
        const int kbps = LayerThreeKbps[mpeg1 ? 0 : 1][byte(2) >> 4];
        const int rate = Mpeg1Rates[(byte(2) >> 2) & 3] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
        if (kbps == 0 || rate == 0)
            break;
        // The division rounds down and the padding bit adds one byte: MPEG-1 at 128 kbit/s and
        // 44100 Hz gives 417 bytes, or 418 with padding.
        const std::size_t length = static_cast<std::size_t>((mpeg1 ? 144 : 72) * kbps * 1000 / rate + ((byte(2) >> 1) & 1));
        // A frame cut off by the end of the clip is dropped, or every repetition would contain a
        // broken frame.
        if (at + length > clip.size())
            break;
        const std::string frame = clip.substr(at, length);
        // find() returns npos when the name is absent, which is far above 64, so one comparison
        // covers both "absent" and "too late".
        const bool info = frame.find("Info") < 64 || frame.find("Xing") < 64;
        if (!(at == 0 && info)) {
            frames += frame;
            // Each entry is the offset just behind a kept frame, the places where the last
            // repetition may be cut.
            ends.push_back(frames.size());
        }
        samplesPerFrame = mpeg1 ? 1152 : 576;
        sampleRate = rate;
        at += length;
    }
    FrameLoop loop;
    if (ends.empty())
        return loop;
    // Rounded up to whole frames: 10000 ms at 44100 Hz with 1152 samples a frame takes 382.8, so
    // 383 frames. With 100 frames in the clip that is 3 whole repetitions and 83 frames more, the
    // latter ending at ends[82].
    const std::int64_t needed = (durationMs * sampleRate + 1000LL * samplesPerFrame - 1) / (1000LL * samplesPerFrame);
    const std::size_t whole = static_cast<std::size_t>(needed) / ends.size();
    const std::size_t rest = static_cast<std::size_t>(needed) % ends.size();
    loop.size = whole * frames.size() + (rest ? ends[rest - 1] : 0);
    // Moved after the size is computed, which still reads frames.size().
    loop.frames = std::move(frames);
    return loop;
}

// The clip with every byte of its second half changed: its start, and so its format, stays.
std::string secondTake(std::string clip)
{
    for (std::size_t i = clip.size() / 2; i < clip.size(); ++i)
        clip[i] = static_cast<char>(clip[i] ^ 0x5a);
    return clip;
}

// Noise from a fixed seed, the same at every start.
std::string noise(std::size_t size, std::uint32_t seed)
{
    std::string out(size, '\0');
    for (char &byte : out) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return out;
}

// The CRC of an Ogg page: polynomial 0x04c11db7, not reflected, over the page with its CRC field zero.
std::uint32_t oggCrc(const std::string &page)
{
    std::uint32_t crc = 0;
    for (const char byte : page) {
        crc ^= std::uint32_t(static_cast<unsigned char>(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Ogg pages of one logical stream whose packets are noise: audio of no MPEG kind, which need not
// play; every page's header, segment table and CRC as a reader checks them.
std::string oggNoiseBody()
{
    constexpr int Pages = 4;
    constexpr int Segments = 16;
    std::string body;
    for (int sequence = 0; sequence < Pages; ++sequence) {
        const char type = sequence == 0 ? 0x02 : sequence == Pages - 1 ? 0x04 : 0x00;
        std::string page = std::string("OggS\0", 5) + type;
        const std::uint64_t granule = std::uint64_t(sequence + 1) * 4096;
        for (int shift = 0; shift < 64; shift += 8)
            page += static_cast<char>((granule >> shift) & 0xff);
        for (const std::uint32_t field : {0x51a7e1u, std::uint32_t(sequence), 0u}) // serial, sequence, CRC
            for (int shift = 0; shift < 32; shift += 8)
                page += static_cast<char>((field >> shift) & 0xff);
        page += static_cast<char>(Segments);
        // Each page one packet: full segments, and a last one shorter to end it.
        for (int segment = 0; segment < Segments; ++segment)
            page += static_cast<char>(segment == Segments - 1 ? 100 : 255);
        page += noise((Segments - 1) * 255 + 100, 0x9e3779b9u + std::uint32_t(sequence));
        const std::uint32_t crc = oggCrc(page);
        for (int shift = 0; shift < 32; shift += 8)
            page[22 + shift / 8] = static_cast<char>((crc >> shift) & 0xff);
        body += page;
    }
    return body;
}

} // namespace

bool Catalog::load(const std::string &dir, std::string *error)
{
    QJsonParseError parseError{};
    const std::string text = readFile(dir + "/catalog.json");
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = "cannot read " + dir + "/catalog.json: "
                + parseError.errorString().toStdString();
        return false;
    }
    for (const QJsonValue &value : doc.object().value("songs").toArray()) {
        const QJsonObject o = value.toObject();
        SongRecord song;
        song.id = toId(o.value("id"));
        song.name = o.value("name").toString().toStdString();
        for (const QJsonValue &a : o.value("artists").toArray())
            song.artists.push_back({toId(a.toObject().value("id")),
                                    a.toObject().value("name").toString().toStdString()});
        song.albumId = toId(o.value("album").toObject().value("id"));
        song.album = o.value("album").toObject().value("name").toString().toStdString();
        song.durationMs = toId(o.value("duration"));
        song.hasMedia = o.value("media").toBool(true);
        song.hasHq = song.hasMedia && o.value("hq").toBool(true);
        song.track = toId(o.value("no"));
        song.disc = o.value("cd").toString().toStdString();
        for (const QJsonValue &a : o.value("albumArtists").toArray())
            song.albumArtists.push_back({toId(a.toObject().value("id")),
                                         a.toObject().value("name").toString().toStdString()});
        song.cover = o.value("cover").toString().toStdString();
        song.coverInDetail = o.value("coverInDetail").toBool();
        song.lyrics = o.value("lyrics").toString().toStdString();
        m_songIndex[song.id] = m_songs.size();
        m_songs.push_back(song);

        // Each clip lasts seconds; repeated frame by frame it lasts as long as the song is listed.
        const std::string name = std::to_string(song.id) + ".mp3";
        for (int hq : {0, 1}) {
            if (!(hq ? song.hasHq : song.hasMedia))
                continue;
            FrameLoop loop = frameLoop(readFile(dir + (hq ? "/audio/hq/" : "/audio/") + name), song.durationMs);
            m_audioSize[hq][song.id] = loop.size;
            m_audio[hq][song.id] = std::move(loop.frames);
        }
    }
    for (const QJsonValue &value : doc.object().value("playlists").toArray()) {
        const QJsonObject o = value.toObject();
        PlaylistRecord list;
        list.id = toId(o.value("id"));
        list.name = o.value("name").toString().toStdString();
        list.creator = o.value("creator").toString().toStdString();
        for (const QJsonValue &t : o.value("tracks").toArray())
            list.trackIds.push_back(toId(t));
        m_playlists.push_back(list);
    }
    m_fallback[0] = readFile(dir + "/audio/fallback.mp3");
    m_fallback[1] = readFile(dir + "/audio/hq/fallback.mp3");
    for (int hq : {0, 1}) {
        m_ownTag[hq] = withOwnTag(m_fallback[hq]);
        m_secondTake[hq] = secondTake(m_fallback[hq]);
    }
    m_notMpeg = oggNoiseBody();
    // 64 KiB from a seed whose first bytes begin as no audio.
    m_randomBytes = noise(64 * 1024, 7);
    m_flac = readFile(dir + "/audio/hq/lossless.flac");
    m_m4a = readFile(dir + "/audio/hq/lossless.m4a");
    if (m_songs.empty() || m_fallback[0].empty() || m_fallback[1].empty() || m_flac.empty() || m_m4a.empty()) {
        if (error)
            *error = "catalogue in " + dir + " has no songs or no fallback audio";
        return false;
    }
    return true;
}

// Null for an unknown id; the pointer stays valid as long as m_songs is not changed.
const SongRecord *Catalog::song(std::int64_t id) const
{
    const auto it = m_songIndex.find(id);
    return it == m_songIndex.end() ? nullptr : &m_songs[it->second];
}

// A linear scan, so of two playlists with the same id the first is found.
const PlaylistRecord *Catalog::playlist(std::int64_t id) const
{
    for (const PlaylistRecord &list : m_playlists) {
        if (list.id == id)
            return &list;
    }
    return nullptr;
}

// An empty keyword returns the whole catalogue in its listed order, which handleSearch() uses for
// its faulty replies.
std::vector<SongRecord> Catalog::search(const std::string &keyword) const
{
    // Case folding in QString covers Latin, Greek, Cyrillic; CJK has no case and matches as is.
    const QString folded = QString::fromStdString(keyword).toCaseFolded();
    std::vector<SongRecord> found;
    for (const SongRecord &song : m_songs) {
        if (folded.isEmpty() || matches(song, folded))
            found.push_back(song);
    }
    return found;
}

const std::string &Catalog::audio(std::int64_t id, bool highQuality) const
{
    const auto &files = m_audio[highQuality ? 1 : 0];
    const auto it = files.find(id);
    // m_none stays empty and gives the returned reference something to refer to when there is no
    // clip.
    return it == files.end() ? m_none : it->second;
}

std::size_t Catalog::audioSize(std::int64_t id, bool highQuality) const
{
    const auto &sizes = m_audioSize[highQuality ? 1 : 0];
    const auto it = sizes.find(id);
    return it == sizes.end() ? 0 : it->second;
}

const std::string &Catalog::ownTagAudio(bool highQuality) const
{
    return m_ownTag[highQuality ? 1 : 0];
}

const std::string &Catalog::notMpegAudio() const
{
    return m_notMpeg;
}

const std::string &Catalog::randomBytes() const
{
    return m_randomBytes;
}

const std::string &Catalog::fallbackAudio(bool highQuality) const
{
    return m_fallback[highQuality ? 1 : 0];
}

} // namespace standin
