// SPDX-License-Identifier: MIT
#include "standinserver.h"

#include "catalog.h"
#include "recordinghttpserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#ifndef QUAVEL_STANDIN_CATALOG_DIR
#define QUAVEL_STANDIN_CATALOG_DIR "standin/catalog"
#endif

namespace standin {

namespace {

using httplib::Request;
using httplib::Response;
using Clock = std::chrono::steady_clock;

// "application/json" alone would make httplib gzip every answer for clients that accept gzip;
// with the charset parameter it leaves the body as is, and only the Gzip fault compresses.
const char *const kJson = "application/json;charset=UTF-8";
const char *const kJsonCompressible = "application/json";
const char *const kHtml = "text/html; charset=utf-8";
const char *const kMp3 = "audio/mpeg";
constexpr auto kStallCap = std::chrono::seconds(120);
constexpr int kDefaultDelayMs = 1000;
constexpr int kDefaultDripPiece = 256;
constexpr int kDefaultHugeCount = 20000;
constexpr int kDripPauseMs = 20;
constexpr std::int64_t kMaxGeneratedTracks = 200000; // keeps a typo from building gigabytes
// Past any bound a client sets for a JSON answer, which real answers stay far below.
constexpr std::size_t kOversizedBytes = std::size_t(65) << 20;

struct FaultChoice {
    Fault fault = Fault::None;
    int n = 0;
};

const std::vector<std::pair<Fault, const char *>> &faultNames()
{
    static const std::vector<std::pair<Fault, const char *>> names = {
        {Fault::Http500, "500"},         {Fault::NotJson, "notjson"},
        {Fault::Empty, "empty"},         {Fault::Mistyped, "mistyped"},
        {Fault::Delay, "delay"},         {Fault::Stall, "stall"},
        {Fault::Reset, "reset"},         {Fault::Chunked, "chunked"},
        {Fault::Drip, "drip"},           {Fault::Unannounced, "unannounced"},
        {Fault::Huge, "huge"},           {Fault::BadUtf8, "badutf8"},
        {Fault::FileLocation, "file"},   {Fault::PipelineLocation, "pipeline"},
        {Fault::NoLocation, "nolocation"}, {Fault::NoUrl, "nourl"},
        {Fault::Gzip, "gzip"},           {Fault::Oversized, "oversized"},
    };
    return names;
}

const char *faultName(Fault fault)
{
    for (const auto &entry : faultNames()) {
        if (entry.first == fault)
            return entry.second;
    }
    return "none";
}

bool parseInt(const std::string &text, std::int64_t *out)
{
    if (text.empty() || text.size() > 18)
        return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9')
            return false;
    }
    *out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

FaultChoice faultOfId(std::int64_t id, std::int64_t base)
{
    const std::int64_t rel = id - base;
    if (rel < 10000 || rel >= 100 * 10000)
        return {};
    return {static_cast<Fault>(rel / 10000), static_cast<int>(rel % 10000)};
}

// "fault-NAME" or "fault-NAME-N"
FaultChoice faultOfKeyword(const std::string &keyword)
{
    const std::string prefix = "fault-";
    if (keyword.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string rest = keyword.substr(prefix.size());
    int n = 0;
    const auto dash = rest.find('-');
    if (dash != std::string::npos) {
        std::int64_t value = 0;
        if (!parseInt(rest.substr(dash + 1), &value) || value < 0 || value > 9999)
            return {};
        n = static_cast<int>(value);
        rest = rest.substr(0, dash);
    }
    for (const auto &entry : faultNames()) {
        if (rest == entry.second)
            return {entry.first, n};
    }
    return {};
}

std::string toStd(const QByteArray &bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string htmlEscape(const std::string &text)
{
    return q(text).toHtmlEscaped().toStdString();
}

std::string htmlPage(const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title)
        + "</title></head>\n<body>\n" + body + "</body></html>\n";
}

QJsonObject artistJson(const ArtistRecord &artist, const std::string &host)
{
    QJsonObject o;
    o["id"] = static_cast<double>(artist.id);
    o["name"] = q(artist.name);
    o["picUrl"] = QJsonValue::Null;
    o["alias"] = QJsonArray();
    o["albumSize"] = 0;
    o["picId"] = 0;
    o["img1v1Url"] = q("http://" + host + "/img/artist/" + std::to_string(artist.id) + ".jpg");
    o["img1v1"] = 0;
    o["trans"] = QJsonValue::Null;
    return o;
}

// Members the program reads, plus the kind it ignores, as a real catalogue answer has them.
QJsonObject songJson(const SongRecord &song, const std::string &host)
{
    QJsonArray artists;
    for (const ArtistRecord &artist : song.artists)
        artists.append(artistJson(artist, host));
    QJsonObject album;
    album["id"] = static_cast<double>(song.albumId);
    album["name"] = q(song.album);
    album["picId"] = static_cast<double>(109951163000000LL + song.albumId);
    album["publishTime"] = 1500000000000.0 + static_cast<double>(song.albumId % 1000) * 86400000.0;
    album["size"] = 10;
    album["status"] = 1;
    album["copyrightId"] = 0;
    album["mark"] = 0;
    if (!song.artists.empty())
        album["artist"] = artistJson(song.artists.front(), host);

    QJsonObject o;
    o["id"] = static_cast<double>(song.id);
    o["name"] = q(song.name);
    o["artists"] = artists;
    o["album"] = album;
    o["duration"] = static_cast<double>(song.durationMs);
    o["copyrightId"] = 0;
    o["status"] = song.hasMedia ? 0 : -1;
    o["alias"] = QJsonArray();
    o["rtype"] = 0;
    o["ftype"] = 0;
    o["mvid"] = 0;
    o["fee"] = song.hasHq ? 8 : 0;
    o["rUrl"] = QJsonValue::Null;
    o["mark"] = 0;
    return o;
}

std::string compact(const QJsonObject &o)
{
    return toStd(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Broken members of every kind the program's readers must survive; variant picks the layer.
std::string mistypedReply(bool playlist, int variant)
{
    const std::string list = playlist ? "tracks" : "songs";
    const std::string count = playlist ? "trackCount" : "songCount";
    switch (variant) {
    case 1:
        return "{\"result\":\"not an object\",\"code\":200}";
    case 2:
        return "{\"result\":{\"" + list + "\":{\"0\":{\"id\":1,\"name\":\"in an object\"}},\""
            + count + "\":1},\"code\":200}";
    case 3:
        return "[{\"result\":{\"" + list + "\":[]}}]";
    default:
        break;
    }
    return "{\"result\":{\"" + list + "\":["
        "{\"id\":\"186001\",\"name\":\"String id\",\"artists\":[{\"id\":\"1\",\"name\":\"A\"}],"
        "\"album\":{\"id\":\"1\",\"name\":\"String members\"},\"duration\":\"245000\"},"
        "{\"id\":1.5,\"name\":\"Fractional id\",\"artists\":[{\"name\":\"B\"}],"
        "\"album\":{\"name\":\"Fractions\"},\"duration\":2450.5},"
        "{\"id\":4294967296,\"name\":\"Id beyond 32 bits\",\"artists\":[{\"name\":\"C\"}],"
        "\"album\":{\"name\":\"Big\"},\"duration\":99999999999},"
        "{\"id\":-7,\"name\":\"Negative id\",\"artists\":[],\"album\":{\"name\":\"Negative\"},"
        "\"duration\":-1000},"
        "{\"name\":\"No id, artists, album or duration\"},"
        "{\"id\":186003,\"name\":12345,\"artists\":\"not an array\",\"album\":\"not an object\","
        "\"duration\":null},"
        "{\"id\":186004,\"name\":\"Artists not objects\",\"artists\":[7,null,{\"name\":5},"
        "{\"name\":\"Real\"}],\"album\":{\"name\":null},\"duration\":true},"
        "\"a song that is a string\","
        "{\"id\":186005,\"name\":\"Fine song\",\"artists\":[{\"id\":1,\"name\":\"Fine\"}],"
        "\"album\":{\"id\":1,\"name\":\"Fine album\"},\"duration\":125000}"
        "],\"" + count + "\":\"nine\"},\"code\":\"200\"}";
}

bool isFastSong(std::int64_t id)
{
    return id > kFastSongBase && id < kFastSongBase + kMaxGeneratedMib;
}

// The size in MiB of a generated song of either source; 0 for any other id.
std::int64_t generatedMib(std::int64_t id)
{
    for (std::int64_t base : {kBigSongBase, kFastSongBase}) {
        if (id > base && id < base + kMaxGeneratedMib)
            return id - base;
    }
    return 0;
}

std::int64_t parseSongIdParam(const Request &req)
{
    // The media redirect names the song as "id=ID.mp3".
    std::string text = req.get_param_value("id");
    const std::string suffix = ".mp3";
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.resize(text.size() - suffix.size());
    std::int64_t id = 0;
    return parseInt(text, &id) ? id : -1;
}

} // namespace

std::string faultKeyword(Fault fault, int n)
{
    std::string keyword = std::string("fault-") + faultName(fault);
    if (n > 0)
        keyword += "-" + std::to_string(n);
    return keyword;
}

std::string defaultCatalogDir()
{
    return QUAVEL_STANDIN_CATALOG_DIR;
}

std::string RecordedRequest::header(const std::string &name) const
{
    for (const auto &h : headers) {
        if (h.first.size() == name.size()
            && std::equal(h.first.begin(), h.first.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a))
                       == std::tolower(static_cast<unsigned char>(b));
               }))
            return h.second;
    }
    return std::string();
}

struct StandInServer::Impl {
    Catalog catalog;
    std::string loadError;

    std::atomic<bool> stopping{false};
    std::mutex waitMutex;
    std::condition_variable waitCv;

    std::unique_ptr<RecordingHttpServer> service;
    std::unique_ptr<RecordingHttpServer> proxy;
    std::thread serviceThread;
    std::thread proxyThread;
    int servicePort = 0;
    int proxyPort = 0;

    mutable std::mutex logMutex;
    std::vector<RecordedRequest> log;

    std::mutex fastMutex;
    std::shared_ptr<const std::string> fastBodyCache;
    const std::string *fastBodyClip = nullptr;

    // Waits ms, or less when the server stops; false when it stopped.
    bool pause(int ms)
    {
        std::unique_lock<std::mutex> lock(waitMutex);
        return !waitCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }

    std::string serviceHost() const { return "127.0.0.1:" + std::to_string(servicePort); }

    void record(const char *listener, const Request &req)
    {
        const RawHead &head = RecordingHttpServer::currentHead();
        RecordedRequest r;
        r.listener = listener;
        r.method = head.method.empty() ? req.method : head.method;
        r.target = head.target.empty() ? req.target : head.target;
        r.headers = head.headers;
        r.body = req.body;
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(std::move(r));
    }

    // ---- songs and playlists, including the made-up ones of reserved ids ----

    bool findSong(std::int64_t id, SongRecord *out) const
    {
        if (const SongRecord *song = catalog.song(id)) {
            *out = *song;
            return true;
        }
        SongRecord song;
        song.id = id;
        song.artists = {{4242, "Stand-in"}};
        song.albumId = 4242;
        song.durationMs = 3000;
        const struct {
            std::int64_t base;
            const char *kind;
        } ranges[] = {{kAudioFaultBase, "audio"}, {kProxyFaultBase, "proxy"},
                      {kRedirectFaultBase, "redirect"}};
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
        if (const std::int64_t mib = generatedMib(id)) {
            song.name = (isFastSong(id) ? "Fast " : "Big ") + std::to_string(mib) + " MiB";
            song.album = "Benchmarks";
            *out = song;
            return true;
        }
        return false;
    }

    bool findPlaylist(std::int64_t id, PlaylistRecord *out) const
    {
        if (const PlaylistRecord *list = catalog.playlist(id)) {
            *out = *list;
            return true;
        }
        const auto &songs = catalog.songs();
        const FaultChoice f = faultOfId(id, kPlaylistFaultBase);
        std::int64_t count = -1;
        if (f.fault == Fault::Huge)
            count = f.n > 0 ? f.n : kDefaultHugeCount;
        else if (f.fault != Fault::None)
            count = 12;
        else if (id > kBigPlaylistBase && id <= kBigPlaylistBase + kMaxGeneratedTracks)
            count = id - kBigPlaylistBase;
        if (count < 0)
            return false;
        PlaylistRecord list;
        list.id = id;
        list.name = f.fault != Fault::None ? std::string("Fault playlist ") + faultName(f.fault)
                                           : "Generated " + std::to_string(count) + " tracks";
        list.creator = "stand-in";
        for (std::int64_t k = 0; k < count; ++k)
            list.trackIds.push_back(songs[static_cast<std::size_t>(k) % songs.size()].id);
        *out = list;
        return true;
    }

    // One song of each reserved kind, so a demo or test can reach them through a search.
    std::vector<SongRecord> faultSongs() const
    {
        const std::vector<std::pair<std::int64_t, std::vector<FaultChoice>>> kinds = {
            {kRedirectFaultBase,
             {{Fault::Http500, 0}, {Fault::Empty, 0}, {Fault::Delay, 1000}, {Fault::Stall, 0},
              {Fault::Reset, 0}, {Fault::FileLocation, 0}, {Fault::PipelineLocation, 0},
              {Fault::NoLocation, 0}}},
            {kAudioFaultBase,
             {{Fault::Http500, 0}, {Fault::NotJson, 0}, {Fault::Empty, 0}, {Fault::Delay, 1000},
              {Fault::Stall, 1000}, {Fault::Reset, 2000}, {Fault::Chunked, 0}, {Fault::Drip, 0},
              {Fault::Unannounced, 0}}},
            {kProxyFaultBase,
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
        findSong(kBigSongBase + 5, &big);
        out.push_back(big);
        return out;
    }

    // Catalogue songs that have media in both qualities, with a reserved song in every fifth
    // place that fails its own way: batches in which no song may go missing.
    std::vector<SongRecord> mixedSongs() const
    {
        const std::int64_t failing[] = {
            faultId(kAudioFaultBase, Fault::Http500),     faultId(kAudioFaultBase, Fault::NotJson),
            faultId(kAudioFaultBase, Fault::Empty),       faultId(kAudioFaultBase, Fault::Stall, 1000),
            faultId(kAudioFaultBase, Fault::Reset, 2000), faultId(kRedirectFaultBase, Fault::FileLocation),
            faultId(kProxyFaultBase, Fault::NoUrl),       faultId(kRedirectFaultBase, Fault::Reset),
        };
        std::vector<SongRecord> out;
        std::size_t next = 0;
        for (const SongRecord &song : catalog.songs()) {
            if (!song.hasMedia || !song.hasHq)
                continue;
            out.push_back(song);
            if (out.size() % 5 == 4) {
                SongRecord fault;
                findSong(failing[next++ % std::size(failing)], &fault);
                out.push_back(fault);
            }
        }
        return out;
    }

    // ---- audio ----

    // Bytes of an audio address; generated sizes report through *size without bytes.
    bool audioOf(std::int64_t id, bool hq, const std::string **bytes, std::size_t *bigSize) const
    {
        *bytes = nullptr;
        *bigSize = 0;
        if (const std::int64_t mib = generatedMib(id)) {
            *bytes = &catalog.fallbackAudio(hq);
            *bigSize = static_cast<std::size_t>(mib) << 20;
            return true;
        }
        if (const SongRecord *song = catalog.song(id)) {
            if (!(hq ? song->hasHq : song->hasMedia))
                return false;
            *bytes = &catalog.audio(id, hq);
            return !(*bytes)->empty();
        }
        for (std::int64_t base : {kAudioFaultBase, kProxyFaultBase, kRedirectFaultBase}) {
            if (faultOfId(id, base).fault != Fault::None) {
                *bytes = &catalog.fallbackAudio(hq);
                return true;
            }
        }
        return false;
    }

    std::string audioBytes(const std::string &songId, bool hq) const
    {
        std::int64_t id = 0;
        const std::string *bytes = nullptr;
        std::size_t bigSize = 0;
        if (!parseInt(songId, &id) || !audioOf(id, hq, &bytes, &bigSize))
            return std::string();
        return bigSize == 0 ? *bytes : repeated(*bytes, bigSize);
    }

    // The clip repeated up to size bytes, as both generated sources send it.
    static std::string repeated(const std::string &clip, std::size_t size)
    {
        std::string out;
        out.reserve(size);
        while (out.size() < size)
            out.append(clip, 0, std::min(clip.size(), size - out.size()));
        return out;
    }

    // The body of a fast song, built at its first request; only the latest one is kept, so a
    // benchmark that repeats one download holds it once.
    std::shared_ptr<const std::string> fastBody(const std::string &clip, std::size_t size)
    {
        std::lock_guard<std::mutex> lock(fastMutex);
        if (!fastBodyCache || fastBodyCache->size() != size || fastBodyClip != &clip) {
            fastBodyCache.reset();
            fastBodyCache = std::make_shared<const std::string>(repeated(clip, size));
            fastBodyClip = &clip;
        }
        return fastBodyCache;
    }

    std::size_t audioSize(std::int64_t id, bool hq) const
    {
        const std::string *bytes = nullptr;
        std::size_t bigSize = 0;
        if (!audioOf(id, hq, &bytes, &bigSize))
            return 0;
        return bigSize ? bigSize : bytes->size();
    }

    // ---- sending, with the transport faults ----

    // Waits until the client goes, the server stops, or the cap passes.
    void stallConnection()
    {
        const auto until = Clock::now() + kStallCap;
        while (Clock::now() < until && !RecordingHttpServer::currentPeerClosed() && pause(kPollMs))
            ;
        RecordingHttpServer::abortCurrentConnection();
    }
    static constexpr int kPollMs = 50;

    void send(Response &res, std::string body, const std::string &type, FaultChoice f)
    {
        if (f.fault == Fault::Oversized) {
            // Still a valid answer: white space may follow the JSON value.
            if (body.size() < kOversizedBytes)
                body.append(kOversizedBytes - body.size(), ' ');
            f = f.n == 1 ? FaultChoice {Fault::Chunked, 0} : FaultChoice {};
        }
        auto shared = std::make_shared<std::string>(std::move(body));
        const std::size_t size = shared->size();
        switch (f.fault) {
        case Fault::Http500:
            res.status = 500;
            res.set_content(htmlPage("500 Internal Server Error",
                                     "<h1>500 Internal Server Error</h1>\n"), kHtml);
            return;
        case Fault::NotJson:
            res.set_content(htmlPage("Busy", "<h1>The service is busy</h1>\n<p>Try later.</p>\n"),
                            kHtml);
            return;
        case Fault::Empty:
            res.set_content(std::string(), type);
            return;
        case Fault::Delay:
            if (!pause(f.n > 0 ? f.n : kDefaultDelayMs))
                return;
            break;
        case Fault::Stall:
        case Fault::Reset: {
            const std::size_t before = std::min<std::size_t>(static_cast<std::size_t>(f.n), size);
            const bool stall = f.fault == Fault::Stall;
            res.set_content_provider(size, type,
                [this, shared, before, stall](size_t, size_t, httplib::DataSink &sink) {
                    if (before > 0 && !sink.write(shared->data(), before))
                        return false;
                    if (stall) {
                        stallConnection();
                    } else {
                        // A moment for the bytes to leave before the reset overtakes them.
                        pause(kPollMs);
                        RecordingHttpServer::abortCurrentConnection();
                    }
                    return false;
                });
            return;
        }
        case Fault::Chunked:
            res.set_chunked_content_provider(type, [shared](size_t offset, httplib::DataSink &sink) {
                const std::size_t piece = std::min<std::size_t>(4096, shared->size() - offset);
                if (piece > 0 && !sink.write(shared->data() + offset, piece))
                    return false;
                if (offset + piece >= shared->size())
                    sink.done();
                return true;
            });
            return;
        case Fault::Drip: {
            const std::size_t pieceSize = f.n > 0 ? static_cast<std::size_t>(f.n) : kDefaultDripPiece;
            res.set_content_provider(size, type,
                [this, shared, pieceSize](size_t offset, size_t length, httplib::DataSink &sink) {
                    const std::size_t piece = std::min(pieceSize, length);
                    if (!sink.write(shared->data() + offset, piece))
                        return false;
                    return pause(kDripPauseMs);
                });
            return;
        }
        case Fault::Unannounced: {
            // N > 0 drips N-byte pieces, so a client sees a transfer run with no total.
            const std::size_t pieceSize = f.n > 0 ? static_cast<std::size_t>(f.n) : 4096;
            const int pauseMs = f.n > 0 ? kDripPauseMs : 0;
            res.set_header("Connection", "close");
            RecordingHttpServer::closeCurrentConnectionAfterResponse();
            res.set_content_provider(type, [this, shared, pieceSize, pauseMs](size_t offset, httplib::DataSink &sink) {
                const std::size_t piece = std::min(pieceSize, shared->size() - offset);
                if (piece > 0 && !sink.write(shared->data() + offset, piece))
                    return false;
                if (offset + piece >= shared->size())
                    sink.done();
                return pauseMs == 0 || pause(pauseMs);
            });
            return;
        }
        default:
            break;
        }
        res.set_content(std::move(*shared), type);
    }

    // ---- service endpoints ----

    std::string hostOf(const Request &req) const
    {
        const std::string host = req.get_header_value("Host");
        return host.empty() ? serviceHost() : host;
    }

    std::string searchReply(const std::vector<SongRecord> &found, std::int64_t offset,
                            std::int64_t limit, const std::string &host) const
    {
        std::string songs;
        for (std::int64_t i = offset; i < offset + limit && i < static_cast<std::int64_t>(found.size()); ++i) {
            if (!songs.empty())
                songs += ',';
            songs += compact(songJson(found[static_cast<std::size_t>(i)], host));
        }
        return "{\"result\":{\"songs\":[" + songs + "],\"hasMore\":"
            + (offset + limit < static_cast<std::int64_t>(found.size()) ? "true" : "false")
            + ",\"songCount\":" + std::to_string(found.size()) + "},\"code\":200}";
    }

    std::vector<SongRecord> searchSongs(const std::string &keyword) const
    {
        if (keyword == "fault-songs")
            return faultSongs();
        if (keyword == "fault-mix")
            return mixedSongs();
        std::int64_t id = 0;
        SongRecord song;
        if (keyword.compare(0, 5, "song-") == 0 && parseInt(keyword.substr(5), &id)
            && findSong(id, &song))
            return {song};
        return catalog.search(keyword);
    }

    void handleSearch(const Request &req, Response &res)
    {
        const std::string keyword = req.get_param_value("s");
        std::int64_t offset = 0;
        std::int64_t limit = 30;
        if (!parseInt(req.get_param_value("offset"), &offset) || offset < 0)
            offset = 0;
        if (!parseInt(req.get_param_value("limit"), &limit) || limit <= 0)
            limit = 30;
        const std::string host = hostOf(req);
        const FaultChoice f = faultOfKeyword(keyword);
        std::string body;
        switch (f.fault) {
        case Fault::Mistyped:
            body = mistypedReply(false, f.n);
            break;
        case Fault::Huge: {
            const std::int64_t count = f.n > 0 ? f.n : kDefaultHugeCount;
            std::vector<SongRecord> many;
            for (std::int64_t k = 0; k < count; ++k)
                many.push_back(catalog.songs()[static_cast<std::size_t>(k) % catalog.songs().size()]);
            body = searchReply(many, 0, count, host);
            break;
        }
        case Fault::BadUtf8:
            body = badUtf8(searchReply(catalog.search(std::string()), 0, 3, host));
            break;
        default:
            body = searchReply(f.fault == Fault::None ? searchSongs(keyword)
                                                      : catalog.search(std::string()),
                               offset, limit, host);
            break;
        }
        send(res, std::move(body), kJson, f);
    }

    // Swaps the first song's title for bytes that are not UTF-8.
    static std::string badUtf8(std::string body)
    {
        const std::string marker = "\"name\":\"";
        const auto at = body.find(marker);
        if (at != std::string::npos)
            body.insert(at + marker.size(), "Bad \xff\xfe bytes \xc3\x28 \xed\xa0\x80 ");
        return body;
    }

    std::string playlistReply(const PlaylistRecord &list, const std::string &host) const
    {
        QJsonArray tracks;
        SongRecord song;
        std::string trackText;
        for (std::int64_t id : list.trackIds) {
            if (!findSong(id, &song))
                continue;
            if (!trackText.empty())
                trackText += ',';
            trackText += compact(songJson(song, host));
        }
        QJsonObject creator;
        creator["nickname"] = q(list.creator);
        creator["userId"] = static_cast<double>(list.id % 100000 + 10000);
        creator["avatarUrl"] = q("http://" + host + "/img/user.jpg");
        QJsonObject meta;
        meta["id"] = static_cast<double>(list.id);
        meta["name"] = q(list.name);
        meta["trackCount"] = static_cast<double>(list.trackIds.size());
        meta["creator"] = creator;
        meta["coverImgUrl"] = q("http://" + host + "/img/playlist/" + std::to_string(list.id) + ".jpg");
        meta["playCount"] = static_cast<double>(list.id % 997 * 131);
        meta["subscribedCount"] = static_cast<double>(list.id % 89);
        meta["description"] = q("A playlist of the stand-in catalogue.");
        meta["tags"] = QJsonArray{QStringLiteral("demo")};
        meta["createTime"] = 1500000000000.0;
        meta["updateTime"] = 1600000000000.0;
        // The tracks are spliced in as text: a 20000-track playlist stays cheap to build.
        std::string metaText = compact(meta);
        metaText.insert(1, "\"tracks\":[" + trackText + "],");
        return "{\"result\":" + metaText + ",\"code\":200}";
    }

    void handlePlaylist(const Request &req, Response &res)
    {
        std::int64_t id = 0;
        PlaylistRecord list;
        if (!parseInt(req.get_param_value("id"), &id) || !findPlaylist(id, &list)) {
            res.set_content("{\"code\":404,\"msg\":\"playlist not found\"}", kJson);
            return;
        }
        const FaultChoice f = faultOfId(id, kPlaylistFaultBase);
        std::string body;
        if (f.fault == Fault::Mistyped)
            body = mistypedReply(true, f.n);
        else if (f.fault == Fault::BadUtf8)
            body = badUtf8(playlistReply(list, hostOf(req)));
        else
            body = playlistReply(list, hostOf(req));
        send(res, std::move(body), kJson, f);
    }

    void handleRedirect(const Request &req, Response &res)
    {
        const std::int64_t id = parseSongIdParam(req);
        const std::string host = hostOf(req);
        const FaultChoice f = faultOfId(id, kRedirectFaultBase);
        res.status = 302;
        switch (f.fault) {
        case Fault::Http500:
            send(res, std::string(), kHtml, f);
            return;
        case Fault::Empty:
            res.set_header("Location", "");
            return;
        case Fault::Delay:
            if (!pause(f.n > 0 ? f.n : kDefaultDelayMs))
                return;
            break;
        case Fault::Stall:
            stallConnection();
            return;
        case Fault::Reset:
            RecordingHttpServer::abortCurrentConnection();
            return;
        case Fault::FileLocation:
            res.set_header("Location", "file:///etc/passwd");
            return;
        case Fault::PipelineLocation:
            res.set_header("Location", "gst-pipeline:audiotestsrc wave=white-noise ! autoaudiosink");
            return;
        case Fault::NoLocation:
            return;
        default:
            break;
        }
        SongRecord song;
        const bool playable = id >= 0 && findSong(id, &song) && song.hasMedia;
        res.set_header("Location", "http://" + host
                           + (playable ? "/audio/" + std::to_string(id) + ".mp3" : std::string("/404")));
    }

    void handleAudio(const Request &req, Response &res, bool hq)
    {
        std::int64_t id = 0;
        const std::string *bytes = nullptr;
        std::size_t bigSize = 0;
        if (!parseInt(req.matches[1], &id) || !audioOf(id, hq, &bytes, &bigSize)) {
            notFound(res);
            return;
        }
        if (bigSize > 0 && isFastSong(id)) {
            // All that is left in one write, as fast as loopback takes it (ranges start later).
            const std::shared_ptr<const std::string> body = fastBody(*bytes, bigSize);
            res.set_content_provider(bigSize, kMp3,
                [body](size_t offset, size_t length, httplib::DataSink &sink) {
                    return sink.write(body->data() + offset, length);
                });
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
        send(res, *bytes, kMp3, faultOfId(id, kAudioFaultBase));
    }

    static void notFound(Response &res)
    {
        res.status = 404;
        res.set_content(htmlPage("404 Not Found",
                                 "<h1>404</h1>\n<p>The page you are looking for does not exist.</p>\n"),
                        kHtml);
    }

    void handleIndex(const Request &req, Response &res) const
    {
        const std::string host = hostOf(req);
        std::string body = "<h1>Quavel stand-in service</h1>\n<h2>Playlists</h2>\n<ul>\n";
        for (const PlaylistRecord &list : catalog.playlists()) {
            const std::string link = "http://" + host + "/#/playlist?id=" + std::to_string(list.id);
            body += "<li><a href=\"" + htmlEscape(link) + "\">" + htmlEscape(link) + "</a> "
                + htmlEscape(list.name) + " (" + std::to_string(list.trackIds.size())
                + " tracks)</li>\n";
        }
        body += "</ul>\n<h2>Songs</h2>\n<table>\n"
                "<tr><th>id</th><th>title</th><th>artists</th><th>album</th><th>audio</th></tr>\n";
        for (const SongRecord &song : catalog.songs()) {
            std::string artists;
            for (const ArtistRecord &artist : song.artists)
                artists += (artists.empty() ? "" : " / ") + artist.name;
            const std::string media = "http://" + host + "/song/media/outer/url?id="
                + std::to_string(song.id) + ".mp3";
            body += "<tr><td>" + std::to_string(song.id) + "</td><td>" + htmlEscape(song.name)
                + "</td><td>" + htmlEscape(artists) + "</td><td>" + htmlEscape(song.album)
                + "</td><td>"
                + (song.hasMedia ? "<a href=\"" + htmlEscape(media) + "\">play</a>"
                                 : std::string("no media"))
                + (song.hasHq ? " HQ" : "") + "</td></tr>\n";
        }
        body += "</table>\n";
        res.set_content(htmlPage("Quavel stand-in", body), kHtml);
    }

    // ---- proxy ----

    void handleProxy(const Request &req, Response &res)
    {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        auto value = [&form](const char *key) {
            const auto it = form.find(key);
            return it == form.end() ? std::string() : it->second;
        };
        std::int64_t id = 0;
        if (value("types") != "url" || value("source") != "netease" || !parseInt(value("id"), &id)) {
            res.set_content("{\"error\":\"bad request\",\"code\":400}", kJson);
            return;
        }
        const FaultChoice f = faultOfId(id, kProxyFaultBase);
        const std::string url = "http://" + serviceHost() + "/audio/hq/" + std::to_string(id) + ".mp3";
        const std::size_t size = audioSize(id, true);
        const std::string answer = size == 0 ? "{\"url\":\"\"}"
            : "{\"url\":\"" + url + "\",\"size\":" + std::to_string(size) + ",\"br\":128000}";
        switch (f.fault) {
        case Fault::Mistyped:
            send(res, "{\"url\":12345,\"size\":\"big\"}", kJson, {});
            return;
        case Fault::NoUrl:
            send(res, "{\"size\":" + std::to_string(size) + ",\"br\":128000}", kJson, {});
            return;
        case Fault::FileLocation:
            send(res, "{\"url\":\"file:///etc/passwd\",\"size\":100}", kJson, {});
            return;
        case Fault::PipelineLocation:
            send(res, "{\"url\":\"gst-pipeline:audiotestsrc ! autoaudiosink\",\"size\":100}", kJson, {});
            return;
        case Fault::Gzip:
            send(res, answer, kJsonCompressible, {});
            return;
        default:
            send(res, answer, kJson, f);
            return;
        }
    }

    // ---- wiring ----

    template <typename Fn>
    httplib::Server::Handler recorded(const char *listener, Fn fn)
    {
        return [this, listener, fn](const Request &req, Response &res) {
            record(listener, req);
            fn(req, res);
        };
    }

    void addCatchAll(RecordingHttpServer &svr, const char *listener)
    {
        auto missing = recorded(listener, [](const Request &, Response &res) { notFound(res); });
        svr.Get(".*", missing);
        svr.Post(".*", missing);
        svr.Put(".*", missing);
        svr.Patch(".*", missing);
        svr.Delete(".*", missing);
        svr.Options(".*", missing);
    }

    void configure(RecordingHttpServer &svr)
    {
        // Room for several stalled connections at once.
        svr.new_task_queue = [] { return new httplib::ThreadPool(32); };
        svr.set_keep_alive_timeout(5);
        // A client that reads slowly (a paused download) should not lose its transfer;
        // stop() still ends every wait at once.
        svr.set_write_timeout(60, 0);
    }

    void routeService(RecordingHttpServer &svr)
    {
        const char *l = "service";
        svr.Get("/api/search/get/web", recorded(l, [this](const Request &q, Response &r) { handleSearch(q, r); }));
        svr.Get("/api/playlist/detail", recorded(l, [this](const Request &q, Response &r) { handlePlaylist(q, r); }));
        svr.Get("/song/media/outer/url", recorded(l, [this](const Request &q, Response &r) { handleRedirect(q, r); }));
        svr.Get(R"(/audio/hq/([^/]+)\.mp3)", recorded(l, [this](const Request &q, Response &r) { handleAudio(q, r, true); }));
        svr.Get(R"(/audio/([^/]+)\.mp3)", recorded(l, [this](const Request &q, Response &r) { handleAudio(q, r, false); }));
        svr.Get("/", recorded(l, [this](const Request &q, Response &r) { handleIndex(q, r); }));
        addCatchAll(svr, l);
    }

    void routeProxy(RecordingHttpServer &svr)
    {
        svr.Post("/api.php", recorded("proxy", [this](const Request &q, Response &r) { handleProxy(q, r); }));
        addCatchAll(svr, "proxy");
    }
};

StandInServer::StandInServer(const std::string &catalogDir) : d(new Impl)
{
    d->catalog.load(catalogDir, &d->loadError);
}

StandInServer::~StandInServer()
{
    stop();
}

bool StandInServer::start(int servicePort, int proxyPort)
{
    if (!d->loadError.empty() || d->service)
        return false;
    d->stopping = false;
    d->service.reset(new RecordingHttpServer(d->stopping));
    d->proxy.reset(new RecordingHttpServer(d->stopping));
    d->configure(*d->service);
    d->configure(*d->proxy);
    d->routeService(*d->service);
    d->routeProxy(*d->proxy);

    auto bind = [](RecordingHttpServer &svr, int port) {
        if (port == 0)
            return svr.bind_to_any_port("127.0.0.1");
        return svr.bind_to_port("127.0.0.1", port) ? port : -1;
    };
    d->servicePort = bind(*d->service, servicePort);
    d->proxyPort = d->servicePort > 0 ? bind(*d->proxy, proxyPort) : -1;
    if (d->servicePort <= 0 || d->proxyPort <= 0) {
        d->service.reset();
        d->proxy.reset();
        d->servicePort = d->proxyPort = 0;
        return false;
    }
    d->serviceThread = std::thread([svr = d->service.get()] { svr->listen_after_bind(); });
    d->proxyThread = std::thread([svr = d->proxy.get()] { svr->listen_after_bind(); });
    // stop() only reaches a server that already runs its accept loop.
    while (!d->service->is_running() || !d->proxy->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void StandInServer::stop()
{
    if (!d->service)
        return;
    {
        std::lock_guard<std::mutex> lock(d->waitMutex);
        d->stopping = true;
    }
    d->waitCv.notify_all();
    d->service->stop();
    d->proxy->stop();
    d->serviceThread.join();
    d->proxyThread.join();
    d->service.reset();
    d->proxy.reset();
}

bool StandInServer::isRunning() const
{
    return d->service != nullptr;
}

std::string StandInServer::catalogError() const { return d->loadError; }

int StandInServer::servicePort() const { return d->servicePort; }
int StandInServer::proxyPort() const { return d->proxyPort; }
std::string StandInServer::serviceHost() const { return d->serviceHost(); }
std::string StandInServer::proxyHost() const { return "127.0.0.1:" + std::to_string(d->proxyPort); }

std::vector<RecordedRequest> StandInServer::requests() const
{
    std::lock_guard<std::mutex> lock(d->logMutex);
    return d->log;
}

std::vector<RecordedRequest> StandInServer::requests(const std::string &listener) const
{
    std::vector<RecordedRequest> out;
    std::lock_guard<std::mutex> lock(d->logMutex);
    std::copy_if(d->log.begin(), d->log.end(), std::back_inserter(out),
                 [&](const RecordedRequest &r) { return r.listener == listener; });
    return out;
}

void StandInServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->logMutex);
    d->log.clear();
}

const std::vector<SongRecord> &StandInServer::songs() const { return d->catalog.songs(); }
const std::vector<PlaylistRecord> &StandInServer::playlists() const { return d->catalog.playlists(); }
bool StandInServer::findSong(std::int64_t id, SongRecord *out) const { return d->findSong(id, out); }
std::vector<SongRecord> StandInServer::search(const std::string &keyword) const
{
    return d->searchSongs(keyword);
}
bool StandInServer::findPlaylist(std::int64_t id, PlaylistRecord *out) const
{
    return d->findPlaylist(id, out);
}

std::string StandInServer::audioBytes(const std::string &songId, bool highQuality) const
{
    return d->audioBytes(songId, highQuality);
}

std::size_t StandInServer::audioSize(const std::string &songId, bool highQuality) const
{
    std::int64_t id = 0;
    return parseInt(songId, &id) ? d->audioSize(id, highQuality) : 0;
}

std::string StandInServer::playlistLink(std::int64_t playlistId) const
{
    return "http://" + serviceHost() + "/#/playlist?id=" + std::to_string(playlistId);
}

std::string StandInServer::audioUrl(std::int64_t songId, bool highQuality) const
{
    return "http://" + serviceHost() + (highQuality ? "/audio/hq/" : "/audio/")
        + std::to_string(songId) + ".mp3";
}

std::string StandInServer::notFoundUrl() const
{
    return "http://" + serviceHost() + "/404";
}

} // namespace standin
