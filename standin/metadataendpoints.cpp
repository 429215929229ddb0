// SPDX-License-Identifier: MIT
// What the service tells of a song beyond the lists: the album facts in its objects, the covers
// (made here, at their first request), the song detail and the lyrics, and their bad inputs.
#include "serverimpl.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QPainter>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace standin {

namespace {

constexpr const char *JpegType = "image/jpeg";
constexpr const char *PngType = "image/png";
constexpr int MinCoverSide = 16;
constexpr int MaxCoverSide = 4000;
constexpr std::int64_t UnknownTime = 1500000000000;
// A text no double holds; written into the song's text in place of a placeholder.
constexpr const char *BeyondDoubleTime = "9007199254740993";
// The quotes belong to the placeholder: replacing it together with them turns a JSON string into a
// bare number.
constexpr const char *RawPlaceholder = "\"@raw-publish-time@\"";

// "ALBUM-SIZE.jpg" or "ALBUM-SIZE.png": the album's colours, SIZE pixels on the long side.
bool coverName(const std::string &name, std::int64_t *album, std::int64_t *side, bool *png)
{
    // "4244-300.jpg" splits into album 4244 and side 300. The first dash and the last dot are the
    // marks, and other extensions are refused.
    const std::size_t dash = name.find('-');
    const std::size_t dot = name.rfind('.');
    if (dash == std::string::npos || dot == std::string::npos || dot < dash)
        return false;
    const std::string ext = name.substr(dot + 1);
    if (ext != "jpg" && ext != "png")
        return false;
    *png = ext == "png";
    // The outputs may already be written when this turns out false, so they count only after true.
    // The upper limit also bounds the memory for one image, at 4000 x 4000 x 4 bytes = 64 MB.
    return parseInt(name.substr(0, dash), album) && parseInt(name.substr(dash + 1, dot - dash - 1), side)
        && *side >= MinCoverSide && *side <= MaxCoverSide;
}

// Flat shapes in three colours of the album's own: small to send, plain to tell apart.
QImage drawnCover(std::int64_t album, int longSide, bool png)
{
    // The PNG covers are landscape, so a scaled cover's aspect is checked too.
    const int w = longSide;
    // A side of 400 gives a 400 x 300 PNG but a 400 x 400 JPEG.
    const int h = png ? longSide * 3 / 4 : longSide;
    // Neighbouring albums land 47 degrees apart on the colour wheel. Album 4244 gives 199468 % 360
    // = 28, and the two shapes take hues 148 and 268.
    const int hue = static_cast<int>(album * 47 % 360);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue, 160, 220));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((hue + 120) % 360, 200, 180));
    painter.drawEllipse(QPointF(w * 0.35, h * 0.45), w * 0.25, h * 0.25);
    painter.setBrush(QColor::fromHsv((hue + 240) % 360, 220, 120));
    painter.drawRect(QRectF(w * 0.55, h * 0.55, w * 0.3, h * 0.3));
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

std::string encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.write(image);
    return bytes.toStdString();
}

void appendBigEndian(std::string &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

void appendPngChunk(std::string &out, const char *type, const std::string &data)
{
    // In a PNG chunk the length counts the data alone, while the checksum covers the type and the
    // data. That is why the two are joined before crc32() runs.
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef *>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A well-formed PNG head announcing 100000 x 100000 RGB pixels, and the first rows' data: a
// reader that believes the header reserves 30 GB.
std::string widePng()
{
    std::string header;
    appendBigEndian(header, 100000);
    appendBigEndian(header, 100000);
    // The explicit length keeps the zero bytes, at which a plain literal would end. The 8 is the
    // bit depth and the 2 the colour type for RGB.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    const std::string rows(64 * 1024, '\0');
    // compressBound() gives room for the worst case; compress() then stores the real length in
    // packedSize, and the string is cut down to it before it goes into the chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef *>(&packed[0]), &packedSize, reinterpret_cast<const Bytef *>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(packedSize);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", packed);
    appendPngChunk(png, "IEND", std::string());
    return png;
}

// A JPEG's start and then zeros, HugeCoverBytes in all, each piece made as the client takes it.
void serveHugeCover(Response &res, const std::atomic<bool> &stopping)
{
    // Static, so the provider below can read it after this function has returned. The length is
    // given because the text contains zero bytes.
    static const std::string head("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    res.set_content_provider(static_cast<std::size_t>(HugeCoverBytes), JpegType,
        [&stopping](size_t offset, size_t length, httplib::DataSink &sink) {
            // Returning false ends the transfer, so a stopping server need not wait for a slow
            // client to take the whole cover. The flag is held by reference and must outlive the
            // response.
            if (stopping)
                return false;
            // At most 64 KiB is made per call, however much is asked for; the provider is called
            // again with a later offset for the rest.
            std::string piece(std::min<std::size_t>(length, 64 * 1024), '\0');
            // Copies whatever part of the head falls inside this piece: all 20 bytes when the
            // offset is 0, none from offset 20 on.
            for (std::size_t i = offset; i < head.size() && i - offset < piece.size(); ++i)
                piece[i - offset] = head[i];
            return sink.write(piece.data(), piece.size());
        });
}

// A lyric answer of HugeLyricsBytes: whole LRC lines, then blanks up to the size, made piece by
// piece, so that it is valid JSON however much of it a reader takes.
void serveHugeLyrics(Response &res, const std::atomic<bool> &stopping)
{
    static const std::string head = R"({"lrc":{"version":1,"lyric":")";
    static const std::string tail = R"("},"code":200})";
    // The doubled backslash sends the two characters \n, the JSON escape for a line break; a real
    // line break inside a JSON string would be invalid.
    static const std::string line = "[00:00.00]很长的歌词 a very long song\\n";
    // What is left for the lyric between head and tail, so that the three add up to exactly the
    // announced length.
    const std::size_t middle = static_cast<std::size_t>(HugeLyricsBytes) - head.size() - tail.size();
    // Rounded down to whole lines. With a middle of 100 bytes and a line of 30, 90 bytes would
    // hold lines and the last 10 blanks.
    const std::size_t lined = middle / line.size() * line.size();
    res.set_content_provider(static_cast<std::size_t>(HugeLyricsBytes), JsonType,
        [&stopping, middle, lined](size_t offset, size_t length, httplib::DataSink &sink) {
            if (stopping)
                return false;
            // Filled with blanks beforehand, so the stretch between the last line and the tail
            // needs no case in the loop.
            std::string piece(std::min<std::size_t>(length, 64 * 1024), ' ');
            for (std::size_t i = 0; i < piece.size(); ++i) {
                // Each byte is worked out from its place in the whole answer, so the text comes
                // out the same however the transfer is cut into pieces.
                const std::size_t at = offset + i;
                if (at < head.size())
                    piece[i] = head[at];
                else if (at - head.size() < lined)
                    piece[i] = line[(at - head.size()) % line.size()];
                else if (at - head.size() >= middle)
                    piece[i] = tail[at - head.size() - middle];
            }
            return sink.write(piece.data(), piece.size());
        });
}

std::string songIdText(const Request &req)
{
    return req.get_param_value("id");
}

} // namespace

// Makes the record of a song with one odd album fact, and returns false with *out untouched for
// other ids. What is odd about years, track numbers and unusual cover addresses is added later by
// withAlbumFacts(), which goes by the id.
bool albumFactSong(std::int64_t id, SongRecord *out)
{
    if (!isAlbumFactSong(id))
        return false;
    static const std::map<std::int64_t, const char *> names = {
        {HugeCoverSong, "Cover of 1 GiB"}, {PageCoverSong, "Cover that is a page"},
        {WidePngCoverSong, "Cover of 100000 px"}, {TruncatedJpegCoverSong, "Cover cut short"},
        {FileCoverSong, "Cover from a file"}, {NotWebCoverSong, "Cover not on the web"},
        {HugeLyricsSong, "Lyrics of 50 MB"}, {DirtyLyricsSong, "Lyrics with bad bytes"},
        {NoLyricsSong, "No lyrics"}, {DetailNotJsonSong, "Detail that is a page"},
        {NegativeYearSong, "Year before 1970"}, {StringYearSong, "Year as text"},
        {BeyondYearSong, "Year beyond doubles"}, {NegativeTrackSong, "Track -1"},
        {HugeTrackSong, "Track 10^12"}};
    SongRecord song;
    song.id = id;
    // at() throws for an id missing from the table, so an id added to isAlbumFactSong() needs a
    // name here as well.
    song.name = names.at(id);
    song.artists = {{4242, "Stand-in"}};
    song.albumId = 4244;
    song.album = "Album facts";
    song.durationMs = 3000;
    song.track = 1;
    song.disc = "1";
    static const std::map<std::int64_t, const char *> covers = {
        {HugeCoverSong, "fault/huge.jpg"}, {PageCoverSong, "fault/page.jpg"},
        {WidePngCoverSong, "fault/wide.png"}, {TruncatedJpegCoverSong, "fault/truncated.jpg"}};
    if (covers.count(id))
        song.cover = covers.at(id);
    // The list entry leaves this cover out, and handleSongDetail() answers with an HTML page for
    // this id, so neither place tells the client of the picture.
    if (id == DetailNotJsonSong) {
        song.cover = "4244-300.jpg";
        song.coverInDetail = true;
    }
    *out = song;
    return true;
}

// Adds track, disc and album to the song's object and returns it as JSON text. It returns text
// because one of the values cannot be written through a double. Both objects passed in are
// changed.
std::string withAlbumFacts(const SongRecord &song, const std::string &root, bool detail, QJsonObject &o,
                           QJsonObject &album)
{
    if (song.track != 0)
        o["no"] = static_cast<double>(song.track);
    if (!song.disc.empty())
        o["cd"] = q(song.disc);
    // In a list, a cover marked coverInDetail is held back; it is told when detail is true.
    if (!song.cover.empty() && (detail || !song.coverInDetail))
        album["picUrl"] = q(root + "/cover/" + song.cover);
    if (song.id == FileCoverSong)
        album["picUrl"] = QStringLiteral("file:///etc/passwd");
    else if (song.id == NotWebCoverSong)
        album["picUrl"] = q("ftp" + root.substr(root.find(':')) + "/cover/4244-300.jpg");
    switch (song.id) {
    case NegativeYearSong:
        album["publishTime"] = -86400000.0;
        break;
    case StringYearSong:
        album["publishTime"] = QString::number(UnknownTime);
        break;
    case BeyondYearSong:
        // Stored without its quotes, because serialising the string puts them back; the search
        // below then finds the placeholder with its quotes.
        album["publishTime"] = QString::fromLatin1(RawPlaceholder).mid(1).chopped(1);
        break;
    case NegativeTrackSong:
        o["no"] = -1;
        break;
    case HugeTrackSong:
        o["no"] = 1e12;
        break;
    default:
        break;
    }
    // The album goes in after the changes above, since the object takes a copy and later edits
    // would be lost.
    o["album"] = album;
    std::string text = compact(o);
    const std::size_t raw = text.find(RawPlaceholder);
    if (raw != std::string::npos)
        text.replace(raw, std::strlen(RawPlaceholder), BeyondDoubleTime);
    return text;
}

// Returns the bytes of a cover by name, drawing it at the first request and keeping it for later
// ones. A name that coverName() refuses gives empty text, which handleCover() turns into "not
// found".
std::string StandInServer::Impl::madeCover(const std::string &name)
{
    std::int64_t album = 0;
    std::int64_t side = 0;
    bool png = false;
    if (!coverName(name, &album, &side, &png))
        return std::string();
    // Held while drawing too: a second request for the same cover waits and finds it ready, at the
    // price that requests for other covers also wait. The result is copied out before the lock is
    // released.
    std::lock_guard<std::mutex> lock(coverMutex);
    auto found = covers.find(name);
    if (found == covers.end())
        found = covers.emplace(name, encoded(drawnCover(album, static_cast<int>(side), png), png ? "PNG" : "JPEG")).first;
    return found->second;
}

void StandInServer::Impl::handleCover(const Request &req, Response &res)
{
    const std::string name = req.matches[1];
    if (name == "fault/huge.jpg") {
        serveHugeCover(res, stopping);
    } else if (name == "fault/page.jpg") {
        res.set_content(htmlPage("Cover", "<p>The picture has moved.</p>"), HtmlType);
    } else if (name == "fault/wide.png") {
        res.set_content(widePng(), PngType);
    } else if (name == "fault/truncated.jpg") {
        // The announced length is that of the half, so the transfer itself looks complete and the
        // damage shows only when the picture is decoded.
        const std::string whole = madeCover("4244-1000.jpg");
        res.set_content(whole.substr(0, whole.size() / 2), JpegType);
    } else if (const std::string cover = madeCover(name); !cover.empty()) {
        // Taking the last four characters is possible because madeCover() accepts only names that
        // end in .jpg or .png.
        res.set_content(cover, name.compare(name.size() - 4, 4, ".png") == 0 ? PngType : JpegType);
    } else {
        notFound(res);
    }
}

void StandInServer::Impl::handleSongDetail(const Request &req, Response &res)
{
    std::int64_t id = 0;
    SongRecord song;
    // A malformed or unknown id is answered as an empty list with code 200, not as an error.
    if (!parseInt(songIdText(req), &id) || !findSong(id, &song)) {
        res.set_content(R"({"songs":[],"privileges":[],"code":200})", JsonType);
        return;
    }
    if (id == DetailNotJsonSong) {
        res.set_content(htmlPage("502 Bad Gateway", "<h1>502 Bad Gateway</h1>"), HtmlType);
        return;
    }
    // songText() hands back finished JSON text, so the answer is joined by hand around it. The
    // last argument asks for the detail form.
    res.set_content("{\"songs\":[" + songText(song, hostOf(req), true) + "],\"privileges\":[],\"code\":200}", JsonType);
}

void StandInServer::Impl::handleLyric(const Request &req, Response &res)
{
    std::int64_t id = 0;
    SongRecord song;
    const bool known = parseInt(songIdText(req), &id) && findSong(id, &song);
    // Tested before the check for empty lyrics: the records of this song and the next carry no
    // lyrics, and would otherwise be answered with "nolyric".
    if (known && id == HugeLyricsSong) {
        serveHugeLyrics(res, stopping);
        return;
    }
    if (known && id == DirtyLyricsSong) {
        // Joined by hand because a QJsonObject would escape the zero byte and replace the bytes
        // that are not UTF-8. The zero is added as a single character, since a literal would end
        // there; 0xc3 opens a two-byte character that 0x28 does not complete.
        const std::string lyric = std::string("[00:01.00]脏") + '\0' + "字\\n[00:02.00]bad \xff\xfe bytes \xc3\x28 here\\n"
            + "[00:03.00]end";
        res.set_content(R"({"lrc":{"version":2,"lyric":")" + lyric + R"("},"code":200})", JsonType);
        return;
    }
    // An unknown id and a known song without lyrics get the same answer.
    if (!known || song.lyrics.empty()) {
        res.set_content(R"({"sgc":false,"sfy":false,"qfy":false,"nolyric":true,"code":200})", JsonType);
        return;
    }
    QJsonObject lrc;
    lrc["version"] = 3;
    lrc["lyric"] = q(song.lyrics);
    QJsonObject answer;
    answer["sgc"] = false;
    answer["lrc"] = lrc;
    answer["klyric"] = QJsonObject{{"version", 0}, {"lyric", ""}};
    answer["tlyric"] = QJsonObject{{"version", 0}, {"lyric", ""}};
    answer["code"] = 200;
    res.set_content(compact(answer), JsonType);
}

std::string StandInServer::coverUrl(const std::string &name) const
{
    return d->scheme() + d->serviceHost() + "/cover/" + name;
}

// Draws from the same store as the HTTP handler, so a test can compare a download byte for byte.
// The "fault/" names give empty text here, since handleCover() makes those itself.
std::string StandInServer::coverBytes(const std::string &name) const
{
    return d->madeCover(name);
}

} // namespace standin
