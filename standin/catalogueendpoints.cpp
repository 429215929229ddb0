// SPDX-License-Identifier: MIT
// Catalogue endpoints of the service listener: keyword search, playlist detail, the media
// redirect and the index page.
#include "serverimpl.h"

#include <QJsonArray>

#include <algorithm>

namespace standin {

namespace {

// Turns songs and playlists into the listener's JSON, redirects and index page. The search and
// playlist handlers read their parameters, gather records, render them through songJson() and pass
// the body with the chosen fault to send(); some faults change the body before that. Songs are
// compacted one by one and joined as text rather than built into one large document. Links are
// made from hostOf(req).
constexpr std::int64_t DefaultLimit = 30;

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

} // namespace

// Members the program reads, plus the kind it ignores, as a real catalogue answer has them.
std::string StandInServer::Impl::songText(const SongRecord &song, const std::string &host, bool detail) const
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
    if (!song.albumArtists.empty()) {
        QJsonArray albumArtists;
        for (const ArtistRecord &artist : song.albumArtists)
            albumArtists.append(artistJson(artist, host));
        album["artists"] = albumArtists;
    } else if (!song.artists.empty()) {
        album["artist"] = artistJson(song.artists.front(), host);
    }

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
    return withAlbumFacts(song, scheme() + host, detail, o, album);
}

// Accepts "123.mp3" and plain "123" alike; text that does not parse gives -1, which
// handleRedirect() treats as not playable.
std::int64_t redirectSongId(const Request &req)
{
    // The media redirect names the song as "id=ID.mp3".
    std::string text = req.get_param_value("id");
    const std::string suffix = ".mp3";
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.resize(text.size() - suffix.size());
    std::int64_t id = 0;
    return parseInt(text, &id) ? id : -1;
}

std::string StandInServer::Impl::searchReply(const std::vector<SongRecord> &found, std::int64_t offset,
                                             std::int64_t limit, const std::string &host, bool tellCount) const
{
    std::string songs;
    for (std::int64_t i = offset; i < offset + limit && i < static_cast<std::int64_t>(found.size()); ++i) {
        if (!songs.empty())
            songs += ',';
        songs += songText(found[static_cast<std::size_t>(i)], host, false);
    }
    return "{\"result\":{\"songs\":[" + songs + "],\"hasMore\":"
        + (offset + limit < static_cast<std::int64_t>(found.size()) ? "true" : "false")
        + (tellCount ? ",\"songCount\":" + std::to_string(found.size()) : std::string()) + "},\"code\":200}";
}

// Special keywords are tried first, and one whose number does not parse falls through to the
// ordinary catalogue search.
std::vector<SongRecord> StandInServer::Impl::searchSongs(const std::string &keyword) const
{
    if (keyword == "fault-songs")
        return faultSongs();
    if (keyword == "fault-mix")
        return mixedSongs();
    std::int64_t id = 0;
    // The number ends at the next dash, so "many-120-slow" gives 120. Without a second dash,
    // find() returns npos and substr() takes the rest of the keyword.
    if (keyword.compare(0, 5, "many-") == 0 && parseInt(keyword.substr(5, keyword.find('-', 5) - 5), &id))
        return pagedSongs(id);
    // "song-ID" lists exactly that song, "song-ID,ID,..." exactly those, in that order.
    if (keyword.compare(0, 5, "song-") == 0) {
        std::vector<SongRecord> listed;
        std::size_t start = 5;
        // The comparison includes the end, so the empty piece after a trailing comma still goes to
        // parseInt() instead of being ignored.
        while (start <= keyword.size()) {
            // min() turns npos, returned behind the last comma, into the end of the keyword.
            const std::size_t end = std::min(keyword.find(',', start), keyword.size());
            SongRecord song;
            // One id that is malformed or unknown discards the whole list, and the keyword is
            // searched as ordinary text.
            if (!parseInt(keyword.substr(start, end - start), &id) || !findSong(id, &song))
                return catalog.search(keyword);
            listed.push_back(song);
            start = end + 1;
        }
        return listed;
    }
    return catalog.search(keyword);
}

void StandInServer::Impl::handleSearch(const Request &req, Response &res, FaultChoice f)
{
    const std::string keyword = req.get_param_value("s");
    std::int64_t offset = 0;
    std::int64_t limit = DefaultLimit;
    if (!parseInt(req.get_param_value("offset"), &offset) || offset < 0)
        offset = 0;
    if (!parseInt(req.get_param_value("limit"), &limit) || limit <= 0)
        limit = DefaultLimit;
    // "many-N-overlap": every later page begins 5 songs early, as when songs were added to the
    // front meanwhile; "many-N-slow": every later page comes after 300 ms; "many-N-repeat": every
    // page is the first, and no answer tells the song count, as from a service that ignores the
    // offset.
    const auto endsWith = [&keyword](const std::string &end) {
        return keyword.size() > end.size() && keyword.compare(keyword.size() - end.size(), end.size(), end) == 0;
    };
    const bool paged = keyword.compare(0, 5, "many-") == 0;
    const bool repeated = paged && endsWith("-repeat");
    if (paged && offset > 0) {
        if (endsWith("-overlap"))
            offset = std::max<std::int64_t>(0, offset - 5);
        if (repeated)
            offset = 0;
        if (endsWith("-slow") && !pause(300))
            return;
    }
    const std::string host = hostOf(req);
    std::string body;
    switch (f.fault) {
    case Fault::Mistyped:
        body = mistypedReply(false, f.n);
        break;
    case Fault::Huge: {
        const std::int64_t count = f.n > 0 ? f.n : DefaultHugeCount;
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
        body = searchReply(f.fault == Fault::None ? searchSongs(keyword) : catalog.search(std::string()),
                           offset, limit, host, !repeated);
        break;
    }
    send(res, std::move(body), JsonType, f);
}

std::string StandInServer::Impl::playlistReply(const PlaylistRecord &list, const std::string &host) const
{
    SongRecord song;
    std::string trackText;
    for (std::int64_t id : list.trackIds) {
        if (!findSong(id, &song))
            continue;
        if (!trackText.empty())
            trackText += ',';
        trackText += songText(song, host, false);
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

// An unknown playlist is reported by the code inside the JSON, with no HTTP status set here. That
// answer goes out before the fault is looked at, so a fault takes effect only for a playlist that
// exists.
void StandInServer::Impl::handlePlaylist(const Request &req, Response &res, FaultChoice f)
{
    std::int64_t id = 0;
    PlaylistRecord list;
    if (!parseInt(req.get_param_value("id"), &id) || !findPlaylist(id, &list)) {
        res.set_content("{\"code\":404,\"msg\":\"playlist not found\"}", JsonType);
        return;
    }
    std::string body;
    if (f.fault == Fault::Mistyped)
        body = mistypedReply(true, f.n);
    else if (f.fault == Fault::BadUtf8)
        body = badUtf8(playlistReply(list, hostOf(req)));
    else
        body = playlistReply(list, hostOf(req));
    send(res, std::move(body), JsonType, f);
}

void StandInServer::Impl::handleRedirect(const Request &req, Response &res, FaultChoice f)
{
    const std::int64_t id = redirectSongId(req);
    const std::string host = hostOf(req);
    res.status = 302;
    switch (f.fault) {
    case Fault::Http500:
        send(res, std::string(), HtmlType, f);
        return;
    case Fault::Empty:
        res.set_header("Location", "");
        return;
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
    res.set_header("Location", scheme() + host
                       + (playable ? "/audio/" + std::to_string(id) + ".mp3" : std::string("/404")));
}

void StandInServer::Impl::handleIndex(const Request &req, Response &res) const
{
    const std::string host = hostOf(req);
    std::string body = "<h1>Quavel stand-in service</h1>\n<h2>Playlists</h2>\n<ul>\n";
    for (const PlaylistRecord &list : catalog.playlists()) {
        const std::string link = scheme() + host + "/#/playlist?id=" + std::to_string(list.id);
        body += "<li><a href=\"" + htmlEscape(link) + "\">" + htmlEscape(link) + "</a> "
            + htmlEscape(list.name) + " (" + std::to_string(list.trackIds.size()) + " tracks)</li>\n";
    }
    body += "</ul>\n<h2>Songs</h2>\n<table>\n"
            "<tr><th>id</th><th>title</th><th>artists</th><th>album</th><th>audio</th></tr>\n";
    for (const SongRecord &song : catalog.songs()) {
        std::string artists;
        for (const ArtistRecord &artist : song.artists)
            artists += (artists.empty() ? "" : " / ") + artist.name;
        const std::string media = scheme() + host + "/song/media/outer/url?id=" + std::to_string(song.id) + ".mp3";
        body += "<tr><td>" + std::to_string(song.id) + "</td><td>" + htmlEscape(song.name) + "</td><td>"
            + htmlEscape(artists) + "</td><td>" + htmlEscape(song.album) + "</td><td>"
            + (song.hasMedia ? "<a href=\"" + htmlEscape(media) + "\">play</a>" : std::string("no media"))
            + (song.hasHq ? " HQ" : "") + "</td></tr>\n";
    }
    body += "</table>\n";
    res.set_content(htmlPage("Quavel stand-in", body), HtmlType);
}

} // namespace standin
