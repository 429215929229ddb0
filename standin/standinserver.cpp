// SPDX-License-Identifier: MIT
// The stand-in's public face: start and stop, the routes of both listeners, the request log.
// What each route serves lives beside it: catalogueendpoints.cpp, audio.cpp, linkproxy.cpp,
// faults.cpp (the fault modes) and generators.cpp (reserved and generated ids).
#include "serverimpl.h"

#include <QJsonDocument>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#ifndef QUAVEL_STANDIN_CATALOG_DIR
#define QUAVEL_STANDIN_CATALOG_DIR "standin/catalog"
#endif

namespace standin {

bool parseInt(const std::string &text, std::int64_t *out)
{
    // Eighteen characters at most, so strtoll cannot overflow: the largest value is
    // 999999999999999999, below the 64-bit limit. On failure *out is untouched.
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
    // The title is escaped but the body goes in as markup, so callers escape the plain text in it
    // themselves.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title)
        + "</title></head>\n<body>\n" + body + "</body></html>\n";
}

std::string compact(const QJsonObject &o)
{
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void notFound(Response &res)
{
    res.status = 404;
    res.set_content(htmlPage("404 Not Found", "<h1>404</h1>\n<p>The page you are looking for does not exist.</p>\n"),
                    HtmlType);
}

std::string defaultCatalogDir()
{
    return QUAVEL_STANDIN_CATALOG_DIR;
}

std::string RecordedRequest::header(const std::string &name) const
{
    // The first match wins where a name is repeated; a missing header and an empty value both give
    // an empty string.
    for (const auto &h : headers) {
        // Sizes are compared first, since std::equal reads as many characters of name as h.first
        // has.
        if (h.first.size() == name.size()
            && std::equal(h.first.begin(), h.first.end(), name.begin(), [](char a, char b) {
                   // tolower is undefined for negative values, and a char above 127 may be
                   // negative without the cast.
                   return std::tolower(static_cast<unsigned char>(a))
                       == std::tolower(static_cast<unsigned char>(b));
               }))
            return h.second;
    }
    return std::string();
}

namespace {

FaultChoice noFault(const Request &)
{
    return {};
}

} // namespace

std::string StandInServer::Impl::hostOf(const Request &req) const
{
    const std::string host = req.get_header_value("Host");
    return host.empty() ? serviceHost() : host;
}

void StandInServer::Impl::record(const char *listener, const Request &req)
{
    const RawHead &head = RecordingHttpServer::currentHead();
    RecordedRequest r;
    r.listener = listener;
    r.method = head.method.empty() ? req.method : head.method;
    r.target = head.target.empty() ? req.target : head.target;
    r.headers = head.headers;
    r.body = req.body;
    // This is when the handler began, not when the first byte came.
    r.received = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(logMutex);
    log.push_back(std::move(r));
}

void StandInServer::Impl::configure(RecordingHttpServer &svr)
{
    // Room for several stalled connections at once.
    svr.new_task_queue = [] { return new httplib::ThreadPool(32); };
    svr.set_keep_alive_timeout(5);
    // Read here, at start, so setKeepAliveRequests() on a running server takes effect at the next
    // start.
    svr.set_keep_alive_max_count(keepAliveRequests);
    // A client that reads slowly (a paused download) should not lose its transfer;
    // stop() still ends every wait at once.
    svr.set_write_timeout(60, 0);
    // httplib writes a short answer's head and body apart: without this the body waits for the
    // client's delayed ACK, 40 ms on every reused connection (each lyric and detail answer).
    svr.set_tcp_nodelay(true);
    // SO_REUSEADDR alone: a port another listener holds is refused. cpp-httplib's default,
    // SO_REUSEPORT, let a second stand-in share the first one's ports and take half its requests.
    svr.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
}

// Every route records its request, finds the fault the request's own words select, and
// runs the Delay fault here, once for all: the handler then answers as it would at once.
template <typename Fn>
httplib::Server::Handler StandInServer::Impl::served(const char *listener, FaultOf faultOf, Fn handle)
{
    return [this, listener, faultOf, handle](const Request &req, Response &res) {
        // Logged before any fault acts, so a dropped or delayed request is in the log too.
        record(listener, req);
        const FaultChoice f = counted(listener, req, faultOf(req));
        if (f.fault == Fault::CutNoRanges) {
            // The route then answers as a server without range support: a 200, the whole body.
            const_cast<Request &>(req).ranges.clear();
        }
        // delayed() returns false when the server stops meanwhile; the handler is then skipped.
        if (delayed(f) && !answeredByFault(res, f))
            handle(req, res, f);
    };
}

void StandInServer::Impl::addCatchAll(RecordingHttpServer &svr, const char *listener)
{
    // One wrapped handler serves all six methods; httplib sends HEAD through the Get handlers as
    // well.
    auto missing = served(listener, noFault, [](const Request &, Response &res, FaultChoice) { notFound(res); });
    svr.Get(".*", missing);
    svr.Post(".*", missing);
    svr.Put(".*", missing);
    svr.Patch(".*", missing);
    svr.Delete(".*", missing);
    svr.Options(".*", missing);
}

void StandInServer::Impl::routeService(RecordingHttpServer &svr)
{
    const char *l = "service";
    svr.Get("/api/search/get/web", served(l, searchFault, [this](const Request &q, Response &r, FaultChoice f) {
        handleSearch(q, r, f);
    }));
    svr.Get("/api/playlist/detail", served(l, playlistFault, [this](const Request &q, Response &r, FaultChoice f) {
        handlePlaylist(q, r, f);
    }));
    svr.Get("/song/media/outer/url", served(l, redirectFault, [this](const Request &q, Response &r, FaultChoice f) {
        handleRedirect(q, r, f);
    }));
    // The order of the two audio routes does not matter: [^/]+ takes no slash, so
    // "/audio/hq/5.mp3" cannot match the plain pattern.
    svr.Get(R"(/audio/hq/([^/]+)\.mp3)", served(l, audioFault, [this](const Request &q, Response &r, FaultChoice f) {
        handleAudio(q, r, true, f);
    }));
    svr.Get(R"(/audio/([^/]+)\.mp3)", served(l, audioFault, [this](const Request &q, Response &r, FaultChoice f) {
        handleAudio(q, r, false, f);
    }));
    // The trailing slash is part of the path: without it the request falls to the catch-all.
    svr.Get("/api/song/detail/", served(l, noFault, [this](const Request &q, Response &r, FaultChoice) {
        handleSongDetail(q, r);
    }));
    svr.Get("/api/song/lyric", served(l, noFault, [this](const Request &q, Response &r, FaultChoice) { handleLyric(q, r); }));
    svr.Get(R"(/cover/(.+))", served(l, noFault, [this](const Request &q, Response &r, FaultChoice) { handleCover(q, r); }));
    svr.Get("/", served(l, noFault, [this](const Request &q, Response &r, FaultChoice) { handleIndex(q, r); }));
    // For a benchmark that runs the stand-in as a program: this request's own connection counts.
    svr.Get("/stand-in/connections", served(l, noFault, [this](const Request &, Response &r, FaultChoice) {
        // Both pointers are set whenever this route runs: stop() joins the listener threads before
        // it frees the servers.
        QJsonObject counts;
        counts.insert(QStringLiteral("service"), double(service->acceptedConnections()));
        counts.insert(QStringLiteral("proxy"), double(proxy->acceptedConnections()));
        r.set_content(compact(counts), JsonType);
    }));
    // Last, because httplib takes the first route that matches, and ".*" matches every path.
    addCatchAll(svr, l);
}

void StandInServer::Impl::routeProxy(RecordingHttpServer &svr)
{
    const char *l = "proxy";
    svr.Post("/api.php", served(l, proxyFault, [this](const Request &q, Response &r, FaultChoice f) {
        handleProxy(q, r, f);
    }));
    addCatchAll(svr, l);
}

StandInServer::StandInServer(const std::string &catalogDir) : d(new Impl)
{
    // A load error is kept rather than reported here; start() refuses while it is set.
    d->catalog.load(catalogDir, &d->loadError);
}

StandInServer::~StandInServer()
{
    // Destroying a std::thread that is still joinable ends the program, so the listeners must be
    // joined before Impl goes.
    stop();
}

void StandInServer::setKeepAliveRequests(std::size_t requests)
{
    // With 0 the request loop in process_and_close_socket would not run once.
    d->keepAliveRequests = std::max<std::size_t>(requests, 1);
}

bool StandInServer::start(int servicePort, int proxyPort)
{
    if (!d->loadError.empty() || d->service)
        return false;
    // An earlier stop() left this true, and the waits of the new servers would end at once.
    d->stopping = false;
    d->service.reset(new RecordingHttpServer(d->stopping));
    d->proxy.reset(new RecordingHttpServer(d->stopping));
    d->configure(*d->service);
    d->configure(*d->proxy);
    if (d->tls) {
        d->service->setTlsContext(d->tls->context());
        d->proxy->setTlsContext(d->tls->context());
    }
    d->routeService(*d->service);
    d->routeProxy(*d->proxy);

    d->startError.clear();
    auto bind = [this](RecordingHttpServer &svr, int port, const char *listener) {
        // Cleared so that an old error is not blamed; if the bind fails without setting it, the
        // message says "refused".
        errno = 0;
        int bound = -1;
        // Port 0 asks for any free port, and the chosen number is returned; a fixed port returns
        // itself, and -1 means failure.
        if (port == 0)
            bound = svr.bind_to_any_port("127.0.0.1");
        else if (svr.bind_to_port("127.0.0.1", port))
            bound = port;
        // The bind's own errno survives the close of the refused socket.
        const int error = errno;
        if (bound <= 0) {
            d->startError = "cannot listen on 127.0.0.1:" + std::to_string(port) + " for the " + listener + ": "
                + (error == EADDRINUSE ? "the port is taken" : error ? std::strerror(error) : "refused");
        }
        return bound;
    };
    d->servicePort = bind(*d->service, servicePort, "service");
    // After a failed service bind the proxy is not tried, so startError keeps the first reason.
    d->proxyPort = d->servicePort > 0 ? bind(*d->proxy, proxyPort, "proxy") : -1;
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
    // Makes a second stop() do nothing, which the destructor relies on after an explicit stop.
    if (!d->service)
        return;
    {
        std::lock_guard<std::mutex> lock(d->waitMutex);
        // Set under the mutex, so a thread between testing the flag and sleeping on waitCv cannot
        // miss the wake-up.
        d->stopping = true;
    }
    d->waitCv.notify_all();
    d->service->stop();
    d->proxy->stop();
    d->serviceThread.join();
    d->proxyThread.join();
    // Freed only after the joins, as the listener threads use these objects to the end. The port
    // numbers keep their last values.
    d->service.reset();
    d->proxy.reset();
}

bool StandInServer::useTls(Certificate kind)
{
    if (d->service)
        return false;
    d->tls = std::make_unique<TlsIdentity>(kind);
    // An identity that fails has already replaced any earlier one, so the next start would speak
    // plain HTTP.
    if (!d->tls->isValid())
        d->tls.reset();
    return d->tls != nullptr;
}

bool StandInServer::showCertificate(Certificate kind)
{
    if (!d->service || !d->tls)
        return false;
    auto next = std::make_unique<TlsIdentity>(kind, d->tls.get());
    if (!next->isValid())
        return false;
    d->service->setTlsContext(next->context());
    d->proxy->setTlsContext(next->context());
    // A connection may have just read the old context pointer, so its owner must not be freed
    // here.
    d->earlierTls.push_back(std::move(d->tls));
    d->tls = std::move(next);
    return true;
}

bool StandInServer::usesTls() const
{
    return d->tls != nullptr;
}

std::string StandInServer::authorityPem() const
{
    return d->tls ? d->tls->authorityPem() : std::string();
}

int StandInServer::tlsHandshakes() const
{
    // The counters live in the servers, so they are gone after stop() and begin at 0 with each
    // start.
    return d->service ? d->service->tlsHandshakes() + d->proxy->tlsHandshakes() : 0;
}

bool StandInServer::isRunning() const
{
    return d->service != nullptr;
}

std::string StandInServer::catalogError() const { return d->loadError; }
std::string StandInServer::startError() const { return d->startError; }

// 0 before the first start and after a failed bind; after stop() still the last number.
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

std::uint64_t StandInServer::acceptedConnections(const std::string &listener) const
{
    // Every name but "proxy" means the service, unlike requests(listener), where an unknown name
    // matches nothing.
    const RecordingHttpServer *server = listener == "proxy" ? d->proxy.get() : d->service.get();
    return server ? server->acceptedConnections() : 0;
}

void StandInServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->logMutex);
    // The counts of repeated requests in rounds and the connection counters stay.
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
    // Clients keep the part after "#" to themselves, so the id has to be read from the link, not
    // from a request.
    return d->scheme() + serviceHost() + "/#/playlist?id=" + std::to_string(playlistId);
}

std::string StandInServer::audioUrl(std::int64_t songId, bool highQuality) const
{
    return d->scheme() + serviceHost() + (highQuality ? "/audio/hq/" : "/audio/")
        + std::to_string(songId) + ".mp3";
}

std::string StandInServer::notFoundUrl() const
{
    // No route has this path, so the catch-all answers it with 404.
    return d->scheme() + serviceHost() + "/404";
}

} // namespace standin
