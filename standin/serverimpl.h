// SPDX-License-Identifier: MIT
// Inside the stand-in: the server's state and the pieces each serving file defines.
#pragma once

#include "catalog.h"
#include "recordinghttpserver.h"
#include "standinserver.h"
#include "tlscert.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

using httplib::Request;
using httplib::Response;

// "application/json" alone would make httplib gzip every answer for clients that accept gzip;
// with the charset parameter it leaves the body as is, and only the Gzip fault compresses.
constexpr const char *JsonType = "application/json;charset=UTF-8";
constexpr const char *JsonCompressibleType = "application/json";
constexpr const char *HtmlType = "text/html; charset=utf-8";
constexpr const char *Mp3Type = "audio/mpeg";
constexpr int DefaultHugeCount = 20000;

struct FaultChoice {
    Fault fault = Fault::None;
    int n = 0;
    // For the faults that change with repeated requests: which request this is, from 1.
    int round = 0;
};

// faults.cpp: what a reserved id or keyword selects, and the broken bodies.
const char *faultName(Fault fault);
FaultChoice faultOfId(std::int64_t id, std::int64_t base);
FaultChoice faultOfKeyword(const std::string &keyword); // "fault-NAME" or "fault-NAME-N"
// Broken members of every kind the program's readers must survive; variant picks the layer.
std::string mistypedReply(bool playlist, int variant);
// Swaps the first song's title for bytes that are not UTF-8.
std::string badUtf8(std::string body);

// generators.cpp: the size of a generated big song (77000000 + N or 78000000 + N: N MiB); 0 for
// any other id. The fast ones (78000000 + N) are sent from memory in one write.
std::size_t bigSongSize(std::int64_t id);
bool isShortSong(std::int64_t id);
bool isGeneratedSong(std::int64_t id);
bool isFastSong(std::int64_t id);
// A big song of text lines, no MPEG audio (base + NotMpegBigSongOffset + N).
bool isNotMpegBigSong(std::int64_t id);

// A song of a batch (SizedSongBase, PacedSongBase, DressedSongBase): its size, its pace in bytes a second (0:
// from memory in one write) and its number in the batch; size 0 for any other id.
struct BatchSong {
    std::size_t size = 0;
    std::size_t bytesPerSecond = 0;
    std::int64_t number = 0;
};
BatchSong batchSongOf(std::int64_t id);

// metadataendpoints.cpp: the song's "no", "cd" and the album's "picUrl" set into the objects
// (root: "http://HOST"), and the song as text, with the members no double holds written as such.
std::string withAlbumFacts(const SongRecord &song, const std::string &root, bool detail, QJsonObject &o,
                           QJsonObject &album);
// The records of the album fact songs (isAlbumFactSong).
bool albumFactSong(std::int64_t id, SongRecord *out);

// standinserver.cpp: texts shared by the listeners.
bool parseInt(const std::string &text, std::int64_t *out);
QString q(const std::string &text);
std::string htmlEscape(const std::string &text);
std::string htmlPage(const std::string &title, const std::string &body);
std::string compact(const QJsonObject &o);
void notFound(Response &res);

struct StandInServer::Impl {
    Catalog catalog;
    std::string loadError;
    std::string startError;

    std::atomic<bool> stopping{false};
    std::mutex waitMutex;
    std::condition_variable waitCv;

    std::unique_ptr<RecordingHttpServer> service;
    std::unique_ptr<RecordingHttpServer> proxy;
    std::thread serviceThread;
    std::thread proxyThread;
    int servicePort = 0;
    int proxyPort = 0;
    std::size_t keepAliveRequests = DefaultKeepAliveRequests;

    mutable std::mutex logMutex;
    std::vector<RecordedRequest> log;

    // Requests seen per listener, target and body, for the faults that change with them.
    std::mutex roundsMutex;
    std::map<std::string, int> rounds;

    std::mutex fastMutex;
    std::shared_ptr<const std::string> fastBodyCache;
    const std::string *fastBodyClip = nullptr;

    // Set before start: both listeners speak TLS with its certificate.
    std::unique_ptr<TlsIdentity> tls;
    // Certificates shown before the one in tls; kept while connections may still use them.
    std::vector<std::unique_ptr<TlsIdentity>> earlierTls;

    std::string serviceHost() const { return "127.0.0.1:" + std::to_string(servicePort); }
    // What the addresses in answers begin with.
    std::string scheme() const { return tls ? "https://" : "http://"; }
    // The request's own Host header, so addresses match whatever host text the client uses.
    std::string hostOf(const Request &req) const;

    // standinserver.cpp: wiring, the request log.
    using FaultOf = FaultChoice (*)(const Request &);
    void record(const char *listener, const Request &req);
    template <typename Fn>
    httplib::Server::Handler served(const char *listener, FaultOf faultOf, Fn handle);
    void addCatchAll(RecordingHttpServer &svr, const char *listener);
    void configure(RecordingHttpServer &svr);
    void routeService(RecordingHttpServer &svr);
    void routeProxy(RecordingHttpServer &svr);

    // generators.cpp: the made-up records of reserved and generated ids.
    bool findSong(std::int64_t id, SongRecord *out) const;
    // A dressed batch song takes the album facts, cover and lyrics of a catalogue song by its number.
    void dressSong(SongRecord *song, std::int64_t number) const;
    bool findPlaylist(std::int64_t id, PlaylistRecord *out) const;
    std::vector<SongRecord> faultSongs() const;
    std::vector<SongRecord> mixedSongs() const;
    std::vector<SongRecord> pagedSongs(std::int64_t count) const;

    // catalogueendpoints.cpp: search, playlist detail, media redirect, the index page.
    std::vector<SongRecord> searchSongs(const std::string &keyword) const;
    // tellCount false leaves "songCount" out.
    std::string searchReply(const std::vector<SongRecord> &found, std::int64_t offset,
                            std::int64_t limit, const std::string &host, bool tellCount = true) const;
    std::string playlistReply(const PlaylistRecord &list, const std::string &host) const;
    void handleSearch(const Request &req, Response &res, FaultChoice f);
    void handlePlaylist(const Request &req, Response &res, FaultChoice f);
    void handleRedirect(const Request &req, Response &res, FaultChoice f);
    void handleIndex(const Request &req, Response &res) const;
    // One song object of a list or (detail) of the detail answer, as text.
    std::string songText(const SongRecord &song, const std::string &host, bool detail) const;

    // metadataendpoints.cpp: covers, the song detail and the lyrics.
    void handleCover(const Request &req, Response &res);
    void handleSongDetail(const Request &req, Response &res);
    void handleLyric(const Request &req, Response &res);
    // The made cover of that name, made at its first request and kept; empty for no such name.
    std::string madeCover(const std::string &name);
    std::mutex coverMutex;
    std::map<std::string, std::string> covers;

    // audio.cpp
    // Bytes of an audio address; generated sizes report through *bigSize without bytes.
    bool audioOf(std::int64_t id, bool hq, const std::string **bytes, std::size_t *bigSize) const;
    std::string audioBytes(const std::string &songId, bool hq) const;
    std::size_t audioSize(std::int64_t id, bool hq) const;
    // The body of a fast song, built at its first request; only the latest one is kept, so a
    // benchmark that repeats one download holds it once.
    std::shared_ptr<const std::string> fastBody(const std::string &clip, std::size_t size);
    void handleAudio(const Request &req, Response &res, bool hq, FaultChoice f);
    // The clip repeated up to size, made piece by piece as the client takes it; bytesPerSecond > 0
    // paces each answer from its first byte on.
    void serveGenerated(Response &res, const std::string &clip, std::size_t size, std::size_t bytesPerSecond);

    // linkproxy.cpp
    void handleProxy(const Request &req, Response &res, FaultChoice f);

    // faults.cpp: the fault each listener's request selects, and sending with the transport faults.
    static FaultChoice searchFault(const Request &req);
    static FaultChoice playlistFault(const Request &req);
    static FaultChoice redirectFault(const Request &req);
    static FaultChoice audioFault(const Request &req);
    static FaultChoice proxyFault(const Request &req);
    // Runs the Delay fault for every endpoint; false when the server stopped meanwhile.
    bool delayed(FaultChoice f);
    // Counts the request for the faults that change with repeated requests.
    FaultChoice counted(const char *listener, const Request &req, FaultChoice f);
    // Answers with the faults every endpoint shares (503, 429, dropped) while they last; false
    // when the endpoint answers itself.
    bool answeredByFault(Response &res, FaultChoice f);
    // Waits ms, or less when the server stops; false when it stopped.
    bool pause(int ms);
    bool pauseUntil(std::chrono::steady_clock::time_point when);
    // Waits until the client goes, the server stops, or the cap passes.
    void stallConnection();
    void send(Response &res, std::string body, const std::string &type, FaultChoice f);
};

// The song id of a media redirect ("id=ID.mp3") or an audio address; -1 when there is none.
std::int64_t redirectSongId(const Request &req);
std::int64_t audioSongId(const Request &req);
// The song id of a well-formed proxy form (types=url, source=netease, an integer id).
bool proxySongId(const Request &req, std::int64_t *id);

} // namespace standin
