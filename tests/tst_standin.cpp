// SPDX-License-Identifier: MIT
// The stand-in service and proxy, through plain HTTP clients on loopback.
#include "service/songjson.h"
#include "service/songmetadata.h"
#include "standinserver.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <thread>

using standin::Fault;
using standin::StandInServer;

namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object.
// The lookups that follow then give 0 or an empty string, so a test fails on its comparison and
// needs no check for parse errors here.
QJsonObject jsonOf(const std::string &body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// The length comes from the string, not from a terminator, so bytes after a NUL are kept. lyrics()
// and covers() depend on that for bodies that are not plain text.
QByteArray qb(const std::string &s)
{
    return QByteArray::fromStdString(s);
}

// The song search endpoint exactly as the program composes it.
std::string searchTarget(const QString &keyword, int offset, int limit)
{
    // The keyword goes out as percent-encoded UTF-8, with a space as %20: "你 a" becomes
    // %E4%BD%A0%20a. client() turns the HTTP library's own encoding off, otherwise each % here
    // could be encoded a second time.
    return "/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s="
        + QUrl::toPercentEncoding(keyword).toStdString() + "&type=1&offset=" + std::to_string(offset)
        + "&total=true&limit=" + std::to_string(limit);
}

// The song detail and lyric endpoints exactly as the program composes them.
std::string detailTarget(std::int64_t id)
{
    // The id appears twice, the second time inside encoded square brackets: 186003 gives
    // "?id=186003&ids=%5B186003%5D". songDetail() compares the server's log with this text, so it
    // also fixes what the server must record.
    return "/api/song/detail/?id=" + std::to_string(id) + "&ids=%5B" + std::to_string(id) + "%5D";
}

std::string lyricTarget(std::int64_t id)
{
    // lyrics() matches the logged target against this string character by character, so the order
    // of the parameters counts.
    return "/api/song/lyric?id=" + std::to_string(id) + "&lv=1&kv=1&tv=-1";
}

// The form body posted to the proxy. For 186003 it is "types=url&id=186003&source=netease", the
// same text that proxy_data() and the raw request test spell out by hand.
std::string proxyBody(std::int64_t id)
{
    return "types=url&id=" + std::to_string(id) + "&source=netease";
}

} // namespace

// Most tests share one server, started once in initTestCase() and reached over real sockets, while
// its methods (search(), audioBytes(), requests()) supply the values to compare with. Tests that
// stop a server, change its settings or count connections from zero make one of their own. Qt Test
// pairs each slot with the slot of the same name ending in _data and runs it once per row.
class TestStandIn : public QObject {
    Q_OBJECT

private slots:
    // Qt Test knows these three by name: the first runs once before all tests, the second once
    // after them, and init() before every test function and again before every data row.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void search_data();
    void search();
    void songsById_data();
    void songsById();
    void playlist();
    void redirect_data();
    void redirect();
    void audio_data();
    void audio();
    void audioLastsAsListed_data();
    void audioLastsAsListed();
    void shortSongListed();
    void batchSongs_data();
    void batchSongs();
    void batchPlaylist();
    void connectionsCounted_data();
    void connectionsCounted();
    void proxy_data();
    void proxy();
    void faults_data();
    void faults();
    void faultsThatPass_data();
    void faultsThatPass();
    void requestLogKeepsRawTargetAndHeaderOrder();
    void stopEndsStalledConnection();
    void stopEndsWriteToClientThatDoesNotRead();
    void takenPortRefused_data();
    void takenPortRefused();
    void albumFactsInLists_data();
    void albumFactsInLists();
    void playlistTrackKeepsItsNumber();
    void songDetail_data();
    void songDetail();
    void lyrics_data();
    void lyrics();
    void hugeLyricsStreamed();
    void covers();
    void badCovers();

private:
    // Each call makes a new client and so a new connection, which keeps one test's connection
    // state out of the next. The result owns its headers and body, so it stays usable after a
    // temporary client is gone.
    httplib::Client client(bool proxy = false) const
    {
        httplib::Client cli("127.0.0.1", proxy ? m_server->proxyPort() : m_server->servicePort());
        cli.set_url_encode(false); // the targets below are sent exactly as written
        // A reply that stays silent for 30 seconds fails the request, so a hanging server ends in
        // a failed check and not in a test run that never finishes.
        cli.set_read_timeout(30, 0);
        return cli;
    }

    // A GET, HEAD or POST (of a form) on either listener.
    httplib::Result send(bool proxy, const QString &method, const QByteArray &target, const httplib::Headers &headers,
                         const QByteArray &body) const
    {
        // The client lives only for this call. Repeated calls from faultsThatPass() therefore
        // arrive on separate connections, and whatever the server remembers between them cannot
        // hang on the connection.
        httplib::Client cli = client(proxy);
        if (method == QLatin1String("GET"))
            return cli.Get(target.toStdString(), headers);
        if (method == QLatin1String("HEAD"))
            return cli.Head(target.constData(), headers);
        // Any method name other than GET or HEAD ends up here, so a misspelt method in a data row
        // would be sent as a POST.
        return cli.Post(target.constData(), headers, body.toStdString(), "application/x-www-form-urlencoded; charset=UTF-8");
    }

    // Null until initTestCase() and again after cleanupTestCase(). The _data slots run in between,
    // which is why faults_data() may ask the running server for its host.
    std::unique_ptr<StandInServer> m_server;
};

void TestStandIn::initTestCase()
{
    m_server.reset(new StandInServer);
    // Checked before start() so that a catalogue that did not load is reported with its own
    // message. When initTestCase() fails, Qt Test runs none of the tests, so they can all take a
    // loaded catalogue and two open ports for granted.
    QVERIFY2(m_server->catalogError().empty(), m_server->catalogError().c_str());
    QVERIFY(m_server->start());
    // No port numbers were given to start(), so the ports in use must be read back from the
    // server. Nothing in the tests may assume a fixed port.
    QVERIFY(m_server->servicePort() > 0 && m_server->proxyPort() > 0);
    QVERIFY(m_server->servicePort() != m_server->proxyPort());
    // The same lower bound is the minTotal of the "empty keyword, all" row in search_data(); a
    // smaller catalogue would break both.
    QVERIFY(m_server->songs().size() >= 40);
}

void TestStandIn::cleanupTestCase()
{
    // The shared server goes away here, at the end of the run, and not with the test object
    // afterwards.
    m_server.reset();
}

void TestStandIn::init()
{
    // Several tests expect an exact number of log entries, such as one in songDetail() or two in
    // the raw request test. Requests left over from an earlier row would spoil those counts.
    m_server->clearRequests();
}

void TestStandIn::search_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("limit");
    // A lower bound only, so songs can be added to the catalogue without touching the rows. The
    // exact total comes from the server's own search.
    QTest::addColumn<int>("minTotal");

    // With at least three matches and a limit of two, the first page is full and the second, from
    // offset 2, still has at least one song.
    QTest::newRow("CJK first page") << QStringLiteral("你") << 0 << 2 << 3;
    QTest::newRow("CJK second page") << QStringLiteral("你") << 2 << 2 << 3;
    QTest::newRow("CJK and space") << QStringLiteral("你 a") << 0 << 30 << 1;
    QTest::newRow("case-insensitive Latin") << QStringLiteral("HeLLo") << 0 << 30 << 3;
    QTest::newRow("artist match") << QStringLiteral("山田") << 0 << 30 << 2;
    QTest::newRow("empty keyword, all") << QString() << 0 << 30 << 40;
    // The offset lies beyond the matches: the song list must be empty while songCount still gives
    // the full total.
    QTest::newRow("past the end") << QStringLiteral("hello") << 100 << 30 << 3;
}

void TestStandIn::search()
{
    QFETCH(QString, keyword);
    QFETCH(int, offset);
    QFETCH(int, limit);
    QFETCH(int, minTotal);

    // The complete result, without paging, taken directly from the server object. It sets the
    // total, the order and the fields that the HTTP reply must show.
    const std::vector<standin::SongRecord> all = m_server->search(keyword.toStdString());
    QVERIFY(static_cast<int>(all.size()) >= minTotal);

    auto res = client().Get(searchTarget(keyword, offset, limit));
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    const QJsonObject reply = jsonOf(res->body);
    QCOMPARE(reply.value("code").toInt(), 200);
    const QJsonObject result = reply.value("result").toObject();
    QCOMPARE(result.value("songCount").toInt(), static_cast<int>(all.size()));

    const QJsonArray songs = result.value("songs").toArray();
    // The page size, cut at the end of the matches. With 3 matches, offset 2 and limit 2 give
    // min(2, 1) = 1; offset 100 and limit 30 give min(30, -97), which the outer max raises to 0.
    const int expected = std::max(0, std::min(limit, static_cast<int>(all.size()) - offset));
    // Must come before the loop: a matching size guarantees that offset + i stays inside the
    // vector, and a failed QCOMPARE leaves the function.
    QCOMPARE(songs.size(), expected);
    for (int i = 0; i < songs.size(); ++i) {
        const QJsonObject song = songs.at(i).toObject();
        const standin::SongRecord &want = all[static_cast<std::size_t>(offset + i)];
        QVERIFY(song.value("id").isDouble());
        QCOMPARE(static_cast<std::int64_t>(song.value("id").toDouble()), want.id);
        QCOMPARE(song.value("name").toString(), QString::fromStdString(want.name));
        // The match, checked on the reply itself rather than on the server's own search.
        QStringList texts{song.value("name").toString(),
                          song.value("album").toObject().value("name").toString()};
        // A keyword may match the title, the album or any one of the artists, so all of these are
        // collected before the test looks for it.
        for (const QJsonValue &artist : song.value("artists").toArray())
            texts << artist.toObject().value("name").toString();
        QVERIFY(keyword.isEmpty() || !texts.filter(keyword, Qt::CaseInsensitive).isEmpty());
        QCOMPARE(song.value("artists").toArray().size(), static_cast<int>(want.artists.size()));
        // A song may have no artists, and then there is no first entry to compare. The count above
        // covers the others; only the first name is compared.
        if (!want.artists.empty())
            QCOMPARE(song.value("artists").toArray().at(0).toObject().value("name").toString(),
                     QString::fromStdString(want.artists[0].name));
        QCOMPARE(song.value("album").toObject().value("name").toString(),
                 QString::fromStdString(want.album));
        QCOMPARE(static_cast<std::int64_t>(song.value("duration").toDouble()), want.durationMs);
    }
}

void TestStandIn::songsById_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<qint64>>("ids");

    // An id that stands for a fault, made from a base, the fault and its parameter. It is larger
    // than the catalogue id that follows it in the row below, so a reply sorted by id would be
    // noticed.
    const qint64 drip = standin::faultId(standin::AudioFaultBase, Fault::Drip, 1024);
    QTest::newRow("one") << QStringLiteral("song-186003") << QList<qint64>{186003};
    QTest::newRow("several, in their order")
        << QStringLiteral("song-%1,186003,%2,%3").arg(drip).arg(standin::BigSongBase + 2).arg(standin::OwnTagSong)
        << QList<qint64>{drip, 186003, standin::BigSongBase + 2, standin::OwnTagSong};
    // One bad entry empties the whole answer: 186003 exists and is still not returned. The next
    // row shows the same for the empty part after a trailing comma.
    QTest::newRow("an unknown id among them") << QStringLiteral("song-186003,1") << QList<qint64>{};
    QTest::newRow("an empty id") << QStringLiteral("song-186003,") << QList<qint64>{};
}

void TestStandIn::songsById()
{
    QFETCH(QString, keyword);
    QFETCH(QList<qint64>, ids);

    auto res = client().Get(searchTarget(keyword, 0, 30));
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    // Collected in reply order, so the one comparison below covers the ids, their number and their
    // order. A reply without a result also gives an empty list, as the last two rows expect.
    QList<qint64> listed;
    for (const QJsonValue &song : jsonOf(res->body).value("result").toObject().value("songs").toArray())
        listed << qint64(song.toObject().value("id").toDouble());
    QCOMPARE(listed, ids);
}

void TestStandIn::playlist()
{
    // Picks a list of at least 200 tracks, the last one if there are several. The id check after
    // the loop relies on an untouched record having id 0.
    standin::PlaylistRecord longList;
    for (const standin::PlaylistRecord &list : m_server->playlists()) {
        if (list.trackIds.size() >= 200)
            longList = list;
    }
    QVERIFY(longList.id != 0);
    QVERIFY(m_server->playlists().size() >= 3);
    // The search line takes a text for a link by its "playlist?id=" and the digits after it.
    const std::string link = m_server->playlistLink(longList.id);
    QVERIFY(link.find("/#/playlist?id=" + std::to_string(longList.id)) != std::string::npos);

    auto res = client().Get("/api/playlist/detail?id=" + std::to_string(longList.id) + "&updateTime=-1");
    QVERIFY(res);
    const QJsonObject result = jsonOf(res->body).value("result").toObject();
    QCOMPARE(result.value("trackCount").toInt(), static_cast<int>(longList.trackIds.size()));
    QCOMPARE(result.value("name").toString(), QString::fromStdString(longList.name));
    const QJsonArray tracks = result.value("tracks").toArray();
    // Count and length agree at 200 tracks or more, so the reply carries the complete list in one
    // go and has no paging.
    QCOMPARE(tracks.size(), static_cast<int>(longList.trackIds.size()));
    for (int i = 0; i < tracks.size(); ++i)
        QCOMPARE(static_cast<std::int64_t>(tracks.at(i).toObject().value("id").toDouble()),
                 longList.trackIds[static_cast<std::size_t>(i)]);

    auto unknown = client().Get("/api/playlist/detail?id=1&updateTime=-1");
    QVERIFY(unknown);
    // Parsed directly and not through jsonOf(), which would turn an invalid body into an empty
    // object and let the "no result" check pass. An unknown list must still answer with a proper
    // JSON object.
    const QJsonDocument doc = QJsonDocument::fromJson(qb(unknown->body));
    QVERIFY(doc.isObject());
    QVERIFY(!doc.object().contains("result"));
}

void TestStandIn::redirect_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("id");
    // The value to send as the Host header, which the server must then use in the address it
    // redirects to.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("locationPath");

    const QString mine; // empty: the client's own Host header
    QTest::newRow("HEAD available") << "HEAD" << "186001" << mine << "/audio/186001.mp3";
    QTest::newRow("GET available") << "GET" << "186003" << mine << "/audio/186003.mp3";
    // Songs without a file, and unknown ids too, are redirected like the others but to /404. The
    // status alone therefore says nothing about availability; only the Location does.
    QTest::newRow("HEAD unavailable") << "HEAD" << "186022" << mine << "/404";
    QTest::newRow("HEAD unknown id 0") << "HEAD" << "0" << mine << "/404";
    // Port 9 is not the server's, so finding it in the Location proves that the address was built
    // from the request's header and not from the server's own settings.
    QTest::newRow("Host header echoed") << "HEAD" << "186001" << "localhost:9" << "/audio/186001.mp3";
}

void TestStandIn::redirect()
{
    QFETCH(QString, method);
    QFETCH(QString, id);
    QFETCH(QString, host);
    QFETCH(QString, locationPath);

    httplib::Headers headers;
    // The library adds a Host header of its own only when none is given, so the header is set only
    // for the row that needs a different one.
    if (!host.isEmpty())
        headers.emplace("Host", host.toStdString());
    const std::string target = "/song/media/outer/url?id=" + id.toStdString() + ".mp3";
    // The client does not follow redirects unless told to, so the 302 and its Location can be
    // examined here.
    auto res = method == "HEAD" ? client().Head(target.c_str(), headers)
                                : client().Get(target.c_str(), headers);
    QVERIFY(res);
    QCOMPARE(res->status, 302);
    const QString expectedHost = host.isEmpty() ? QString::fromStdString(m_server->serviceHost()) : host;
    QCOMPARE(QString::fromStdString(res->get_header_value("Location")),
             "http://" + expectedHost + locationPath);
}

void TestStandIn::audio_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("hq");
    QTest::newRow("normal") << "186001" << false;
    QTest::newRow("high quality") << "186001" << true;
    QTest::newRow("reserved id, fallback clip") << "64050000" << false;
    QTest::newRow("generated 1 MiB") << "77000001" << true;
    // The batch ids below come from helper functions that take a size and a number. A first
    // argument of 0 to pacedSongId() means the song is sent from memory at full speed.
    QTest::newRow("generated 1 MiB from memory") << "78000001" << false;
    QTest::newRow("batch song of 64 KiB") << QString::number(standin::sizedSongId(64, 7)) << false;
    QTest::newRow("batch song of 1 MiB, paced") << QString::number(standin::pacedSongId(9, 1, 3)) << true;
    QTest::newRow("batch song of 1 MiB, from memory") << QString::number(standin::pacedSongId(0, 1, 2)) << false;
}

void TestStandIn::audio()
{
    QFETCH(QString, id);
    QFETCH(bool, hq);

    // The expected file comes from the server object. The size check also makes the two byte
    // comparisons further down safe, since they index the string directly.
    const std::string expected = m_server->audioBytes(id.toStdString(), hq);
    QVERIFY(expected.size() > 1000);
    auto res = client().Get((hq ? "/audio/hq/" : "/audio/") + id.toStdString() + ".mp3");
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    QCOMPARE(res->get_header_value("Content-Type"), std::string("audio/mpeg"));
    QCOMPARE(res->get_header_value("Content-Length"), std::to_string(expected.size()));
    QVERIFY(res->body == expected);
    // An MPEG audio frame starts with 11 set sync bits.
    QCOMPARE(static_cast<unsigned char>(expected[0]), static_cast<unsigned char>(0xff));
    // The first byte supplies eight of the sync bits, and the mask keeps the top three of the
    // second: 0xfb & 0xe0 is 0xe0. A file that began with a tag and not with a frame would fail
    // here.
    QCOMPARE(static_cast<unsigned char>(expected[1]) & 0xe0, 0xe0);

    // A HEAD must announce the same length as the GET and send nothing after its headers.
    auto head = client().Head(((hq ? "/audio/hq/" : "/audio/") + id.toStdString() + ".mp3").c_str());
    QVERIFY(head);
    QCOMPARE(head->get_header_value("Content-Length"), std::to_string(expected.size()));
    QVERIFY(head->body.empty());

    // The other quality must exist and differ. Otherwise an address that served the wrong file
    // could still pass the body comparison above.
    const std::string other = m_server->audioBytes(id.toStdString(), !hq);
    QVERIFY(!other.empty() && other != expected);
}

void TestStandIn::audioLastsAsListed_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("hq");
    // 4000 bytes a second is 32 kbit/s and 16000 is 128 kbit/s. The expected file size follows
    // from this rate and the song's listed duration.
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("frameBytes");
    // A song of 4:05 lasts 245,000 ms, so at 4000 bytes a second its file should have 980,000
    // bytes, give or take the 105 of one frame. The high-quality row expects 3,920,000, give or
    // take 418.
    QTest::newRow("4:05, normal") << qint64(186001) << false << 4000 << 105;
    QTest::newRow("4:05, high quality") << qint64(186001) << true << 16000 << 418;
    QTest::newRow("3 s, longer than its clip") << qint64(186018) << false << 4000 << 105;
    QTest::newRow("59:59.999, normal") << qint64(186020) << false << 4000 << 105;
    QTest::newRow("short song, the clip itself") << qint64(standin::ShortSongBase + 7) << false << 4000 << 105;
}

void TestStandIn::audioLastsAsListed()
{
    QFETCH(qint64, id);
    QFETCH(bool, hq);
    QFETCH(int, bytesPerSecond);
    QFETCH(int, frameBytes);
    standin::SongRecord song;
    // Returns whether the song exists and fills in the record, whose duration is the figure the
    // file is measured against.
    QVERIFY(m_server->findSong(id, &song));
    const std::string bytes = m_server->audioBytes(std::to_string(id), hq);
    // Constant bit rate: the length in bytes is the duration, to within the last frame.
    const qint64 expected = song.durationMs * bytesPerSecond / 1000;
    // The size is made signed before the subtraction. As an unsigned value, a file shorter than
    // expected would wrap round to a huge difference.
    QVERIFY2(qAbs(qint64(bytes.size()) - expected) <= frameBytes,
             qPrintable(QStringLiteral("%1 bytes for %2 ms").arg(bytes.size()).arg(song.durationMs)));
    // No Info or Xing frame, which would give a player the clip's own length.
    QVERIFY(bytes.substr(0, 64).find("Info") == std::string::npos);
    QVERIFY(bytes.substr(0, 64).find("Xing") == std::string::npos);
    // The size asked for on its own must agree with the real bytes. batchSongs() relies on that
    // agreement, because it checks files of up to 20 MiB by their size alone.
    QCOMPARE(m_server->audioSize(std::to_string(id), hq), bytes.size());
    // It begins with a frame, and the address serves exactly these bytes.
    QCOMPARE(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(0xff));
    // Only songs longer than 3000 ms are fetched over HTTP as well; a song of exactly that length
    // or less is checked just through the server object.
    if (song.durationMs > 3000) {
        auto res = client().Get((hq ? "/audio/hq/" : "/audio/") + std::to_string(id) + ".mp3");
        QVERIFY(res && res->body == bytes);
    }
}

void TestStandIn::shortSongListed()
{
    auto res = client().Get(searchTarget(QStringLiteral("song-66000002"), 0, 30));
    QVERIFY(res);
    const QJsonArray songs = jsonOf(res->body).value("result").toObject().value("songs").toArray();
    // Guards the at(0) calls below and shows that an id search for a short song finds that one
    // song.
    QCOMPARE(songs.size(), 1);
    QCOMPARE(songs.at(0).toObject().value("name").toString(), QStringLiteral("Short 2"));
    QCOMPARE(songs.at(0).toObject().value("duration").toInt(), 2560);
}

void TestStandIn::batchSongs_data()
{
    QTest::addColumn<qint64>("id");
    // The size also says whether the song exists, and batchSongs() derives every other expectation
    // from that.
    QTest::addColumn<qint64>("size"); // 0: no such song
    QTest::addColumn<QString>("name");
    // The id spells out the song. After 67 come three digits of KiB and three of the song's
    // number: 67064150 is 64 KiB, song 150. After 68 come one digit of MiB per second (0 means
    // from memory), two of MiB and three of the number: 68202030 is 2 MiB/s, 2 MiB, song 30.
    QTest::newRow("64 KiB, 150th") << qint64(67064150) << qint64(64 << 10) << "Sized 64 KiB song 150";
    QTest::newRow("999 KiB, 1st") << qint64(67999001) << qint64(999 << 10) << "Sized 999 KiB song 1";
    QTest::newRow("2 MiB at 2 MiB/s, 30th") << qint64(68202030) << qint64(2 << 20) << "Paced 2 MiB song 30";
    QTest::newRow("20 MiB from memory, 16th") << qint64(68020016) << qint64(20 << 20) << "Fast 20 MiB song 16";
    // Numbers and sizes start at 1. Here the last three digits are 000, and in the next row the
    // two size digits are 00, so neither id names a song.
    QTest::newRow("number 0") << qint64(67064000) << qint64(0) << "";
    QTest::newRow("size 0") << qint64(68200005) << qint64(0) << "";
}

void TestStandIn::batchSongs()
{
    QFETCH(qint64, id);
    QFETCH(qint64, size);
    QFETCH(QString, name);

    standin::SongRecord song;
    // For an id that names no song the record must stay as it was. The next line then compares its
    // untouched, empty name with the row's empty string.
    QCOMPARE(m_server->findSong(id, &song), size > 0);
    QCOMPARE(QString::fromStdString(song.name), name);
    QCOMPARE(qint64(m_server->audioSize(std::to_string(id), false)), size);
    // HEAD reveals the status and the length without moving up to 20 MiB or waiting for a song
    // that is sent at a limited rate.
    auto head = client().Head(("/audio/" + std::to_string(id) + ".mp3").c_str());
    QVERIFY(head);
    QCOMPARE(head->status, size > 0 ? 200 : 404);
    if (size > 0)
        QCOMPARE(head->get_header_value("Content-Length"), std::to_string(size));
}

void TestStandIn::batchPlaylist()
{
    // A playlist id of a batch song's form lists the batch up to that song.
    standin::PlaylistRecord list;
    // The id 68202030 read as a playlist: the tracks must run from 68202001 to 68202030, in that
    // order.
    QVERIFY(m_server->findPlaylist(standin::pacedSongId(2, 2, 30), &list));
    std::vector<std::int64_t> expected;
    for (int k = 1; k <= 30; ++k)
        expected.push_back(standin::pacedSongId(2, 2, k));
    QVERIFY(list.trackIds == expected);

    auto res = client().Get("/api/playlist/detail?id=" + std::to_string(standin::sizedSongId(64, 150)) + "&updateTime=-1");
    QVERIFY(res);
    const QJsonArray tracks = jsonOf(res->body).value("result").toObject().value("tracks").toArray();
    // Must hold before first() and last() are used. The id 67064150 asks for the 64 KiB batch up
    // to song 150, hence 150 tracks.
    QCOMPARE(tracks.size(), 150);
    QCOMPARE(qint64(tracks.first().toObject().value("id").toDouble()), standin::sizedSongId(64, 1));
    QCOMPARE(tracks.last().toObject().value("name").toString(), QStringLiteral("Sized 64 KiB song 150"));
}

void TestStandIn::connectionsCounted_data()
{
    QTest::addColumn<int>("keepAliveRequests"); // 0: the default
    // Six requests divided by the number allowed on one connection, rounded up: five give 2
    // connections, two give 3, one gives 6 and a hundred gives 1.
    QTest::addColumn<int>("connections");        // of six requests on a kept-alive client
    QTest::newRow("default, five a connection") << 0 << 2;
    QTest::newRow("two a connection") << 2 << 3;
    QTest::newRow("one a connection") << 1 << 6;
    QTest::newRow("a hundred a connection") << 100 << 1;
}

void TestStandIn::connectionsCounted()
{
    QFETCH(int, keepAliveRequests);
    QFETCH(int, connections);
    // A server of its own, because the count must begin at zero and the shared server has already
    // accepted connections from other tests. The limit is set before start().
    StandInServer server;
    if (keepAliveRequests > 0)
        server.setKeepAliveRequests(std::size_t(keepAliveRequests));
    QVERIFY(server.start());
    QCOMPARE(server.acceptedConnections("service"), std::uint64_t(0));
    httplib::Client kept("127.0.0.1", server.servicePort());
    // The client reuses its connection until the server closes it, then opens another without
    // being told. The number of connections therefore shows the server's limit. HEAD keeps audio
    // data out of it.
    kept.set_keep_alive(true);
    for (int k = 0; k < 6; ++k)
        QVERIFY(kept.Head("/audio/186001.mp3"));
    // The two listeners are counted separately; the single proxy request below must leave this
    // number alone.
    QCOMPARE(server.acceptedConnections("service"), std::uint64_t(connections));
    httplib::Client other("127.0.0.1", server.proxyPort());
    QVERIFY(other.Post("/api.php?", proxyBody(186001), "application/x-www-form-urlencoded"));
    QCOMPARE(server.acceptedConnections("proxy"), std::uint64_t(1));

    // The count as another process reads it, its own connection included.
    httplib::Client reader("127.0.0.1", server.servicePort());
    auto res = reader.Get("/stand-in/connections");
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    const QJsonObject counts = jsonOf(res->body);
    // The reader's own connection is already in the count when the reply is written, hence the
    // extra one. Reading the number through the server object, as the last line does, adds none.
    QCOMPARE(counts.value("service").toInt(), connections + 1);
    QCOMPARE(counts.value("proxy").toInt(), 1);
    QCOMPARE(server.acceptedConnections("service"), std::uint64_t(connections + 1));
}

void TestStandIn::proxy_data()
{
    QTest::addColumn<QByteArray>("body");
    // An empty string means the reply must carry an empty url, which is the answer for a song
    // without a high-quality file and is not an error.
    QTest::addColumn<QString>("url");  // "HQ" for the song's high-quality address
    QTest::addColumn<bool>("isError");

    QTest::newRow("high quality available") << QByteArray("types=url&id=186003&source=netease") << "HQ" << false;
    QTest::newRow("no high-quality file") << QByteArray("types=url&id=186005&source=netease") << "" << false;
    QTest::newRow("no media at all") << QByteArray("types=url&id=186022&source=netease") << "" << false;
    // Without an id, and likewise with a body that is no form at all, the reply must hold an
    // "error" entry.
    QTest::newRow("malformed body") << QByteArray("types=url&source=netease") << "" << true;
    QTest::newRow("garbage body") << QByteArray("\x01\x02 not a form") << "" << true;
}

void TestStandIn::proxy()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, url);
    QFETCH(bool, isError);

    auto res = client(true).Post("/api.php?", body.toStdString(),
                                 "application/x-www-form-urlencoded; charset=UTF-8");
    QVERIFY(res);
    const QJsonObject reply = jsonOf(res->body);
    // The presence of "error" has to match the row exactly. Replies with an error are not examined
    // further, since they need not have a url.
    QCOMPARE(reply.contains("error"), isError);
    if (isError)
        return;
    // The id 186003 is written into this branch, so a second "HQ" row with another song would need
    // its id passed in.
    if (url == "HQ") {
        QCOMPARE(reply.value("url").toString(), QString::fromStdString(m_server->audioUrl(186003, true)));
        QCOMPARE(static_cast<std::size_t>(reply.value("size").toDouble()),
                 m_server->audioBytes("186003", true).size());
        // The proxy's reply points at the service listener. Only the path is taken from the
        // address and requested there, to show that the promised file exists and is the
        // high-quality one.
        auto audio = client().Get(QUrl(reply.value("url").toString()).path().toStdString());
        QVERIFY(audio && audio->body == m_server->audioBytes("186003", true));
    } else {
        // toString() gives an empty string for a missing or numeric url as well, so without this
        // check such a reply would pass the comparison below.
        QVERIFY(reply.value("url").isString());
        QCOMPARE(reply.value("url").toString(), url);
    }
}

void TestStandIn::faults_data()
{
    QTest::addColumn<bool>("onProxy");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");          // -1: the transfer fails
    QTest::addColumn<QByteArray>("contains"); // a piece of the body, if any
    QTest::addColumn<QByteArray>("header");   // "Name: value" must be present, "!Name" absent

    // The small functions below build the request for a fault on each endpoint. The search takes a
    // fault by keyword, the others by an id with a base of its own. The number is the fault's
    // parameter, and its meaning depends on the fault.
    auto search = [](Fault f, int n = 0) {
        return QByteArray::fromStdString(searchTarget(QString::fromStdString(standin::faultKeyword(f, n)), 0, 30));
    };
    auto playlist = [](std::int64_t id) {
        return QByteArray("/api/playlist/detail?id=") + QByteArray::number(qint64(id)) + "&updateTime=-1";
    };
    auto media = [](Fault f, int n = 0) {
        return QByteArray("/song/media/outer/url?id=")
            + QByteArray::number(qint64(standin::faultId(standin::RedirectFaultBase, f, n))) + ".mp3";
    };
    auto audio = [](Fault f, int n, bool hq) {
        return QByteArray(hq ? "/audio/hq/" : "/audio/")
            + QByteArray::number(qint64(standin::faultId(standin::AudioFaultBase, f, n))) + ".mp3";
    };
    // The proxy rows below expect the fault id again in the answer's address: Delay with 1 appears
    // as 63050001 and Gzip with 0 as 63170000.
    auto proxy = [](Fault f, int n = 0) {
        return QByteArray::fromStdString(proxyBody(standin::faultId(standin::ProxyFaultBase, f, n)));
    };
    const QByteArray none;
    // A delayed redirect still leads to the normal address of the same id. The text needs the
    // server's port, which is known here because the server is already running.
    const QByteArray delayedLocation = "Location: http://" + QByteArray::fromStdString(m_server->serviceHost())
        + "/audio/" + QByteArray::number(qint64(standin::faultId(standin::RedirectFaultBase, Fault::Delay, 1)))
        + ".mp3";

    QTest::newRow("search 500") << false << "GET" << search(Fault::Http500) << none << 500 << QByteArray("500") << none;
    QTest::newRow("search not JSON") << false << "GET" << search(Fault::NotJson) << none << 200 << QByteArray("<html>") << none;
    QTest::newRow("search empty") << false << "GET" << search(Fault::Empty) << none << 200 << none << QByteArray("Content-Length: 0");
    // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold.
    QTest::newRow("search mistyped") << false << "GET" << search(Fault::Mistyped) << none << 200 << QByteArray("\"id\":4294967296") << none;
    QTest::newRow("search delayed") << false << "GET" << search(Fault::Delay, 1) << none << 200 << QByteArray("\"songCount\":") << none;
    QTest::newRow("search reset") << false << "GET" << search(Fault::Reset, 20) << none << -1 << none << none;
    QTest::newRow("search chunked") << false << "GET" << search(Fault::Chunked) << none << 200 << QByteArray("\"songCount\":") << QByteArray("Transfer-Encoding: chunked");
    QTest::newRow("search drip") << false << "GET" << search(Fault::Drip, 4096) << none << 200 << QByteArray("\"songCount\":") << none;
    QTest::newRow("search unannounced") << false << "GET" << search(Fault::Unannounced) << none << 200 << QByteArray("\"songCount\":") << QByteArray("!Content-Length");
    // The parameter is the number of songs to make up, and the piece looked for includes the
    // closing brace after the count.
    QTest::newRow("search huge") << false << "GET" << search(Fault::Huge, 500) << none << 200 << QByteArray("\"songCount\":500}") << none;
    // 68157440 bytes are 65 MiB. The next row sends an oversized reply in chunks, so no length
    // warns the reader in advance.
    QTest::newRow("search oversized") << false << "GET" << search(Fault::Oversized) << none << 200 << QByteArray("\"songCount\":") << QByteArray("Content-Length: 68157440");
    QTest::newRow("search oversized, chunked") << false << "GET" << search(Fault::Oversized, 1) << none << 200 << QByteArray("\"songCount\":") << QByteArray("Transfer-Encoding: chunked");
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so the search for them has to work on
    // raw bytes and not on decoded text.
    QTest::newRow("search bad UTF-8") << false << "GET" << search(Fault::BadUtf8) << none << 200 << QByteArray("Bad \xff\xfe") << none;
    QTest::newRow("fault songs listed") << false << "GET" << QByteArray::fromStdString(searchTarget("fault-songs", 0, 100)) << none << 200 << QByteArray("\"id\":64130000") << none;
    QTest::newRow("playlist 500") << false << "GET" << playlist(standin::faultId(standin::PlaylistFaultBase, Fault::Http500)) << none << 500 << none << none;
    QTest::newRow("playlist mistyped") << false << "GET" << playlist(standin::faultId(standin::PlaylistFaultBase, Fault::Mistyped, 1)) << none << 200 << QByteArray("\"result\":\"not an object\"") << none;
    QTest::newRow("playlist delayed") << false << "GET" << playlist(standin::faultId(standin::PlaylistFaultBase, Fault::Delay, 1)) << none << 200 << QByteArray("\"trackCount\":12,") << none;
    // The number added to the base is the length of the list: 250 asks for 250 tracks. With the
    // other base in the next row, 3 gives a list that includes "Generated song 3".
    QTest::newRow("generated playlist") << false << "GET" << playlist(standin::BigPlaylistBase + 250) << none << 200 << QByteArray("\"trackCount\":250,") << none;
    QTest::newRow("generated playlist, different songs") << false << "GET" << playlist(standin::DistinctPlaylistBase + 3) << none << 200 << QByteArray("\"name\":\"Generated song 3\"") << none;
    QTest::newRow("redirect 500") << false << "HEAD" << media(Fault::Http500) << none << 500 << none << QByteArray("!Location");
    QTest::newRow("redirect delayed") << false << "HEAD" << media(Fault::Delay, 1) << none << 302 << none << delayedLocation;
    QTest::newRow("redirect reset") << false << "HEAD" << media(Fault::Reset) << none << -1 << none << none;
    // The Location is only compared as text. The client does not follow it, so neither this row
    // nor the next opens anything.
    QTest::newRow("redirect to file") << false << "HEAD" << media(Fault::FileLocation) << none << 302 << none << QByteArray("Location: file:///etc/passwd");
    QTest::newRow("redirect to pipeline") << false << "HEAD" << media(Fault::PipelineLocation) << none << 302 << none << QByteArray("Location: gst-pipeline:audiotestsrc wave=white-noise ! autoaudiosink");
    QTest::newRow("redirect without Location") << false << "HEAD" << media(Fault::NoLocation) << none << 302 << none << QByteArray("!Location");
    QTest::newRow("audio 500") << false << "GET" << audio(Fault::Http500, 0, false) << none << 500 << none << none;
    QTest::newRow("audio delayed") << false << "GET" << audio(Fault::Delay, 1, false) << none << 200 << none << QByteArray("Content-Type: audio/mpeg");
    QTest::newRow("audio HQ reset") << false << "GET" << audio(Fault::Reset, 1000, true) << none << -1 << none << none;
    QTest::newRow("audio chunked") << false << "GET" << audio(Fault::Chunked, 0, false) << none << 200 << none << QByteArray("Transfer-Encoding: chunked");
    QTest::newRow("proxy 500") << true << "POST" << QByteArray("/api.php?") << proxy(Fault::Http500) << 500 << none << none;
    QTest::newRow("proxy not JSON") << true << "POST" << QByteArray("/api.php?") << proxy(Fault::NotJson) << 200 << QByteArray("<html>") << none;
    // The request offers gzip, yet this reply must come back without a Content-Encoding. Only the
    // Gzip row expects one.
    QTest::newRow("proxy delayed") << true << "POST" << QByteArray("/api.php?") << proxy(Fault::Delay, 1) << 200 << QByteArray("/audio/hq/63050001.mp3") << QByteArray("!Content-Encoding");
    QTest::newRow("proxy url number") << true << "POST" << QByteArray("/api.php?") << proxy(Fault::Mistyped) << 200 << QByteArray("\"url\":12345") << none;
    QTest::newRow("proxy without url") << true << "POST" << QByteArray("/api.php?") << proxy(Fault::NoUrl) << 200 << QByteArray("\"size\":") << none;
    // The text looked for is in the unpacked body, so the row also needs a client that
    // decompresses the reply while keeping its Content-Encoding header.
    QTest::newRow("proxy gzip") << true << "POST" << QByteArray("/api.php?") << proxy(Fault::Gzip) << 200 << QByteArray("/audio/hq/63170000.mp3") << QByteArray("Content-Encoding: gzip");
}

void TestStandIn::faults()
{
    QFETCH(bool, onProxy);
    QFETCH(QString, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, contains);
    QFETCH(QByteArray, header);

    // Each request states which encodings it takes, so that the rows about Content-Encoding test
    // the server's choice and not a missing offer.
    httplib::Result res = send(onProxy, method, target, {{"Accept-Encoding", "gzip, deflate"}}, body);
    // A failed transfer leaves no response to look at, so the row ends here.
    if (status == -1) {
        QVERIFY(!res);
        return;
    }
    QVERIFY2(res, httplib::to_string(res.error()).c_str());
    QCOMPARE(res->status, status);
    // Compared as bytes because some bodies are not valid text. The failure message is held to 200
    // bytes, as a body can be 65 MiB.
    if (!contains.isEmpty())
        QVERIFY2(qb(res->body).contains(contains), res->body.substr(0, 200).c_str());
    if (header.startsWith('!')) {
        QVERIFY(!res->has_header(header.mid(1).constData()));
    } else if (!header.isEmpty()) {
        const int colon = header.indexOf(": ");
        QCOMPARE(res->get_header_value(header.left(colon).constData()), header.mid(colon + 2).toStdString());
    }
    // What the body should have been, for the faults that still deliver it whole.
    if (target.contains("fault-chunked") || target.contains("fault-drip") || target.contains("fault-unannounced")) {
        // These three faults change how the reply is sent, not what it says: the body must equal
        // that of an empty search with the same offset and limit.
        auto plain = client().Get(searchTarget(QString(), 0, 30));
        QVERIFY(plain && plain->body == res->body);
    }
    // "/audio/" has 7 characters and the fault ids have 8 digits, so mid(7, 8) cuts out the id.
    // This would not fit an /audio/hq/ address, but the one such row fails its transfer and has
    // already returned.
    if (target.startsWith("/audio/") && status == 200)
        QVERIFY(res->body == m_server->audioBytes(target.mid(7, 8).toStdString(), false));
}

void TestStandIn::faultsThatPass_data()
{
    QTest::addColumn<bool>("onProxy");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("range");
    // One per request in turn: status (-1: the transfer fails), then the body size or, for 206,
    // the Content-Range (and the Content-Length, where it is not the body's); for 429 the Retry-After.
    QTest::addColumn<QStringList>("answers");
    // These faults depend on how many requests the server has already seen for the same address. A
    // row should therefore use a fault and parameter that no earlier test has requested.
    auto audio = [](Fault f, int n) {
        return QByteArray("/audio/") + QByteArray::number(qint64(standin::faultId(standin::AudioFaultBase, f, n))) + ".mp3";
    };
    const QByteArray media = "/song/media/outer/url?id="
        + QByteArray::number(qint64(standin::faultId(standin::RedirectFaultBase, Fault::Dropped, 2))) + ".mp3";
    const QByteArray none;
    // Asks for everything from byte 4000 on. For the 10240-byte file in these rows that is bytes
    // 4000 to 10239, 6240 in all.
    const QByteArray from4000 = "bytes=4000-";
    // Here the parameter is the number of refusals: two requests get 503, and from the third on
    // the file is served.
    QTest::newRow("503 twice") << false << "GET" << audio(Fault::Unavailable, 2) << none << none
                               << QStringList{"503", "503", "200 10240", "200 10240"};
    // Without a parameter the refusals do not stop within the three requests sent.
    QTest::newRow("503 always") << true << "POST" << QByteArray("/api.php?")
                                << QByteArray::fromStdString(proxyBody(standin::faultId(standin::ProxyFaultBase, Fault::Unavailable)))
                                << none << QStringList{"503", "503", "503"};
    // For this fault the parameter is the Retry-After value, not a count: one refusal that says 3,
    // then the file.
    QTest::newRow("429 once") << false << "GET" << audio(Fault::TooManyRequests, 3) << none << none
                              << QStringList{"429 3", "200 10240"};
    QTest::newRow("HEAD dropped twice") << false << "HEAD" << media << none << none << QStringList{"-1", "-1", "302"};
    QTest::newRow("cut, then ranges") << false << "GET" << audio(Fault::Cut, 40) << none << from4000
                                      << QStringList{"-1", "206 bytes 4000-10239/10240", "206 bytes 4000-10239/10240"};
    // The Range is sent but answered with 200 and the complete file, so a client that resumes has
    // to notice the status and begin again at byte 0.
    QTest::newRow("cut, ranges ignored") << false << "GET" << audio(Fault::CutNoRanges, 40) << none << from4000
                                         << QStringList{"-1", "200 10240", "200 10240"};
    // The reply starts 100 bytes later than asked, and its Content-Range says so. The body must be
    // the bytes named there.
    QTest::newRow("offset by 100") << false << "GET" << audio(Fault::Offset, 100) << none << from4000
                                   << QStringList{"-1", "206 bytes 4100-10239/10240", "206 bytes 4100-10239/10240"};
    // The total in the Content-Range rises from 10240 to 10340, as if the file had changed between
    // the first attempt and the next.
    QTest::newRow("grows by 100") << false << "GET" << audio(Fault::Grows, 100) << none << from4000
                                  << QStringList{"-1", "206 bytes 4000-10339/10340", "206 bytes 4000-10339/10340"};
    // The request was for everything from 4000 on, but the reply stops after 1000 bytes, at 4999,
    // while still giving the full total.
    QTest::newRow("206 of 1000 bytes") << false << "GET" << audio(Fault::Short206, 1000) << none << from4000
                                       << QStringList{"-1", "206 bytes 4000-4999/10240"};
    // The fourth word is the Content-Length. The range names 10239 - 4000 + 1 = 6240 bytes, while
    // the header announces 100 more, 6340.
    QTest::newRow("206 longer by 100") << false << "GET" << audio(Fault::Overlong, 100) << none << from4000
                                       << QStringList{"-1", "206 bytes 4000-10239/10240 6340"};
    QTest::newRow("search 503 once") << false << "GET"
                                     << QByteArray::fromStdString(searchTarget(QString::fromStdString(standin::faultKeyword(Fault::Unavailable, 1)), 0, 30))
                                     << none << none << QStringList{"503", "200"};
    QTest::newRow("drip, ranges") << false << "GET" << audio(Fault::Drip, 4096) << none << from4000
                                  << QStringList{"200 10240", "206 bytes 4000-10239/10240"};
}

void TestStandIn::faultsThatPass()
{
    QFETCH(bool, onProxy);
    QFETCH(QString, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, range);
    QFETCH(QStringList, answers);
    // The id is cut out by position, as in faults(). Rows for other addresses have no audio file,
    // and the size check below is skipped for them.
    const std::string audioId = target.startsWith("/audio/") ? target.mid(7, 8).toStdString() : std::string();
    const std::string audio = m_server->audioBytes(audioId, false);
    for (int round = 0; round < answers.size(); ++round) {
        httplib::Headers headers;
        // The first request asks from the start, as a client's first attempt does.
        if (!range.isEmpty() && round > 0)
            headers.emplace("Range", range.toStdString());
        httplib::Result res = send(onProxy, method, target, headers, body);
        // "206 bytes 4000-10239/10240 6340" becomes four words: the status, the unit, the range
        // with its total, and a Content-Length that differs from the body's size.
        const QStringList expected = answers.at(round).split(QLatin1Char(' '));
        if (expected.first() == QLatin1String("-1")) {
            // A transfer that breaks off may show up as an error or as a body that is too short,
            // and both count. When there is no audio to compare with, only the error passes, since
            // no size is below 0.
            QVERIFY2(!res || res->body.size() < audio.size(), qPrintable(answers.at(round)));
            continue;
        }
        QVERIFY2(res, qPrintable(QStringLiteral("request %1").arg(round + 1)));
        QCOMPARE(res->status, expected.first().toInt());
        if (res->status == 429)
            QCOMPARE(res->get_header_value("Retry-After"), expected.at(1).toStdString());
        // The search row expects just "200" without a size, so at(1) would be out of range there;
        // having no audio keeps it out of this branch.
        if (res->status == 200 && !audio.empty()) {
            QCOMPARE(res->body.size(), std::size_t(expected.at(1).toInt()));
            QVERIFY(res->body == audio);
        }
        if (res->status == 206) {
            const QString contentRange = expected.mid(1, 2).join(' ');
            QCOMPARE(QString::fromStdString(res->get_header_value("Content-Range")), contentRange);
            // The bytes the Content-Range names, whatever the Range asked.
            const QStringList bounds = contentRange.mid(6).split(QRegularExpression(QStringLiteral("[-/]")));
            // After "bytes " is removed, 4000-10239/10240 splits into 4000, 10239 and 10240. Both
            // ends are inclusive, so the length is 10239 + 1 - 4000 = 6240.
            const std::size_t first = bounds.at(0).toULongLong();
            QVERIFY(res->body == audio.substr(first, bounds.at(1).toULongLong() + 1 - first));
            // Unless the row gives a fourth word, the announced length must be that of the body
            // received.
            const std::string length = expected.size() > 3 ? expected.at(3).toStdString() : std::to_string(res->body.size());
            QCOMPARE(res->get_header_value("Content-Length"), length);
        }
    }
}

void TestStandIn::requestLogKeepsRawTargetAndHeaderOrder()
{
    // Two pipelined requests on one connection, headers deliberately out of sorted order.
    const QByteArray search = "/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s=%E4%BD%A0%20a"
                              "&type=1&offset=0&total=true&limit=30";
    const QByteArray body = "types=url&id=186003&source=netease";
    const QByteArray host = "127.0.0.1:" + QByteArray::number(m_server->servicePort());
    // Written by hand to a socket, because an HTTP library could reorder the headers or change
    // their case. The lower-case "connection" and the mix of %2B, + and %26 would also reveal a
    // log that normalises names or decodes and re-encodes targets.
    const QByteArray wire =
        "GET " + search + " HTTP/1.1\r\nHost: " + host + "\r\nZebra: last-letter\r\n"
        "connection: Keep-Alive\r\nAccept: */*\r\n\r\n"
        "POST /song/media/outer/url?id=0.mp3&x=%2B+%26 HTTP/1.1\r\nUser-Agent: ua/1\r\nHost: " + host
        + "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\nX-Requested-With: XMLHttpRequest\r\n"
          "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_server->servicePort()));
    QVERIFY(socket.waitForConnected());
    socket.write(wire);
    QByteArray answer;
    // The second request says "Connection: close", so the loop normally ends when the server hangs
    // up; ten seconds without data end it too. The readAll() after it collects what arrived
    // together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    QCOMPARE(answer.count("HTTP/1.1 "), 2);

    const std::vector<standin::RecordedRequest> log = m_server->requests("service");
    // Exactly the two requests above, in the order they were sent. That holds only because init()
    // has emptied the log.
    QCOMPARE(log.size(), std::size_t(2));
    QCOMPARE(qb(log[0].method), QByteArray("GET"));
    QCOMPARE(qb(log[0].target), search);
    using Headers = std::vector<std::pair<std::string, std::string>>;
    QVERIFY((log[0].headers == Headers{{"Host", host.toStdString()}, {"Zebra", "last-letter"},
                                       {"connection", "Keep-Alive"}, {"Accept", "*/*"}}));
    QCOMPARE(qb(log[1].method), QByteArray("POST"));
    QCOMPARE(qb(log[1].target), QByteArray("/song/media/outer/url?id=0.mp3&x=%2B+%26"));
    // User-Agent, Host, Content-Type, X-Requested-With, Content-Length and Connection. The indexes
    // 0, 3 and 5 below test their order.
    QCOMPARE(log[1].headers.size(), std::size_t(6));
    QCOMPARE(qb(log[1].headers[0].first), QByteArray("User-Agent"));
    QCOMPARE(qb(log[1].headers[3].first), QByteArray("X-Requested-With"));
    QCOMPARE(qb(log[1].headers[5].second), QByteArray("close"));
    QCOMPARE(qb(log[1].body), body);
    // A lookup by name ignores case, although the stored list keeps the spelling that was
    // received.
    QCOMPARE(log[1].header("x-requested-with"), std::string("XMLHttpRequest"));
}

void TestStandIn::stopEndsStalledConnection()
{
    StandInServer server;
    QVERIFY(server.start());
    // Starts as true, so the final check passes only if the request really ended and ended without
    // an answer.
    bool answered = true;
    std::thread fetch([&] {
        httplib::Client cli("127.0.0.1", server.servicePort());
        cli.set_url_encode(false);
        // Longer than the stall itself, so the client cannot give up by itself and only stop() can
        // end the request early.
        cli.set_read_timeout(300, 0);
        answered = static_cast<bool>(cli.Get(searchTarget("fault-stall-10", 0, 30)));
    });
    // Waits until the request is in the log, so that stop() meets a connection in use and not an
    // idle server.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == 1, 10000);
    server.stop(); // must not wait for the stall's 120 s
    // The thread writes to a local variable through a reference. It must have finished before that
    // variable is read or goes out of scope.
    fetch.join();
    QVERIFY(!answered);
    QVERIFY(!server.isRunning());
}

void TestStandIn::stopEndsWriteToClientThatDoesNotRead()
{
    StandInServer server;
    QVERIFY(server.start());
    // A fast song is one write of all its bytes, far more than the socket buffers hold; the
    // client asks for it and never reads.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(server.servicePort()));
    QVERIFY(socket.waitForConnected());
    socket.write("GET /audio/" + QByteArray::number(qint64(standin::FastSongBase + 64))
                 + ".mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The write above only fills the socket's buffer; this call hands the request to the system.
    QVERIFY(socket.waitForBytesWritten());
    // stop() has to come after the server has received the request, otherwise there would be no
    // write for it to interrupt.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == 1, 10000);
    server.stop(); // must not wait for the client
    QVERIFY(!server.isRunning());
}

void TestStandIn::takenPortRefused_data()
{
    QTest::addColumn<bool>("serviceTaken");
    QTest::newRow("service port") << true;
    QTest::newRow("proxy port") << false;
}

// A second stand-in on a port the first one holds is refused, in-process and as the program,
// rather than sharing it and answering some of the first one's requests.
void TestStandIn::takenPortRefused()
{
    QFETCH(bool, serviceTaken);
    const int taken = serviceTaken ? m_server->servicePort() : m_server->proxyPort();
    // Port 0 leaves the choice to the system, so only the port under test can be the cause of the
    // refusal.
    const int servicePort = serviceTaken ? taken : 0;
    const int proxyPort = serviceTaken ? 0 : taken;
    // The complete message, used twice: as it stands for startError(), and with the program's name
    // in front and a line break behind for its error output.
    const std::string refusal = "cannot listen on 127.0.0.1:" + std::to_string(taken) + " for the "
        + (serviceTaken ? "service" : "proxy") + ": the port is taken";

    StandInServer second;
    QVERIFY(!second.start(servicePort, proxyPort));
    QCOMPARE(second.startError(), refusal);
    // One free port is not enough: when either listener is refused, the server as a whole must not
    // be running.
    QVERIFY(!second.isRunning());

    QProcess program;
    // The path of the program is a string literal supplied by the build through this macro.
    program.start(QStringLiteral(QUAVEL_STANDIN_PROGRAM),
                  {QStringLiteral("--service-port"), QString::number(servicePort), QStringLiteral("--proxy-port"),
                   QString::number(proxyPort)});
    QVERIFY(program.waitForStarted());
    const bool ended = program.waitForFinished(10000);
    if (!ended) {
        // A program that wrongly keeps running is ended and waited for before the check below can
        // leave the function, so no process remains behind after a failure.
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, "the second stand-in kept running on the taken port");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // The refusal has to reach the caller three ways: exit code 1, the message on standard error
    // and nothing on standard output.
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardError(), qb("quavel-standin: " + refusal + "\n"));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());

    // The first one still answers on the port.
    QVERIFY(client(!serviceTaken).Get("/nothing-here"));
    // Only the request just sent is in the log. The two attempts to start a second server left no
    // request on either listener.
    QCOMPARE(m_server->requests().size(), size_t(1));
}


void TestStandIn::albumFactsInLists_data()
{
    QTest::addColumn<qint64>("id");
    // Three forms: text starting with "/cover/" is the beginning of an address on this server, an
    // empty string means no cover in the list, and anything else is the beginning of a foreign
    // address.
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QStringList>("albumArtists");
    QTest::addColumn<int>("track");
    QTest::addColumn<QString>("disc");
    // Only whether a year could be read, not which one.
    QTest::addColumn<bool>("year");
    QTest::newRow("catalogue song") << qint64(186001) << "/cover/87852-300.jpg" << QStringList{"林晓雨"} << 1 << "1" << true;
    QTest::newRow("second on its album, disc 01") << qint64(186021) << "/cover/" << QStringList{"Edge Case"} << 2 << "01" << true;
    QTest::newRow("album artists of its own") << qint64(186032) << "/cover/" << QStringList{"The Echoes"} << 2 << "2/2" << true;
    QTest::newRow("cover left to the detail") << qint64(186003) << "" << QStringList{"Harbour Lights Ensemble"} << 1 << "1" << true;
    QTest::newRow("no facts") << qint64(186037) << "" << QStringList() << 0 << "" << true;
    QTest::newRow("cover a file") << qint64(standin::FileCoverSong) << "file:///etc/passwd" << QStringList{"Stand-in"} << 1 << "1" << true;
    QTest::newRow("cover not on the web") << qint64(standin::NotWebCoverSong) << "ftp://" << QStringList{"Stand-in"} << 1 << "1" << true;
    QTest::newRow("cover of 1 GiB") << qint64(standin::HugeCoverSong) << "/cover/fault/huge.jpg" << QStringList{"Stand-in"} << 1 << "1" << true;
    QTest::newRow("detail not JSON") << qint64(standin::DetailNotJsonSong) << "" << QStringList{"Stand-in"} << 1 << "1" << true;
    // In this row and the next two the publish time cannot be used, so the year must read as 0
    // while the other facts of the song still come through.
    QTest::newRow("publish time negative") << qint64(standin::NegativeYearSong) << "" << QStringList{"Stand-in"} << 1 << "1" << false;
    QTest::newRow("publish time a string") << qint64(standin::StringYearSong) << "" << QStringList{"Stand-in"} << 1 << "1" << false;
    QTest::newRow("publish time beyond 2^53") << qint64(standin::BeyondYearSong) << "" << QStringList{"Stand-in"} << 1 << "1" << false;
    // The track number is out of range here and in the next row. It must read as 0, which is also
    // the value for a song without facts.
    QTest::newRow("track -1") << qint64(standin::NegativeTrackSong) << "" << QStringList{"Stand-in"} << 0 << "1" << true;
    QTest::newRow("track 10^12") << qint64(standin::HugeTrackSong) << "" << QStringList{"Stand-in"} << 0 << "1" << true;
}

void TestStandIn::albumFactsInLists()
{
    QFETCH(qint64, id);
    QFETCH(QString, cover);
    QFETCH(QStringList, albumArtists);
    QFETCH(int, track);
    QFETCH(QString, disc);
    QFETCH(bool, year);

    auto res = client().Get(searchTarget(QStringLiteral("song-%1").arg(id), 0, 30));
    QVERIFY(res);
    // The reply goes through the same reading functions the program uses, so the test ties the
    // server's format to what the program understands.
    const QList<ListedSong> songs = searchReplySongs(jsonObjectFromBytes(qb(res->body)));
    QCOMPARE(songs.size(), 1);
    const AlbumFacts &facts = songs[0].albumFacts;
    // mid(7) drops "/cover/": "/cover/87852-300.jpg" leaves "87852-300.jpg" for coverUrl(). A row
    // with just "/cover/" leaves nothing and checks only the beginning that all cover addresses
    // share.
    if (cover.startsWith(QLatin1Char('/')))
        QVERIFY2(facts.coverUrl.startsWith(QString::fromStdString(m_server->coverUrl(cover.mid(7).toStdString()))),
                 qPrintable(facts.coverUrl));
    else if (cover.isEmpty())
        QCOMPARE(facts.coverUrl, QString());
    else
        QVERIFY2(facts.coverUrl.startsWith(cover), qPrintable(facts.coverUrl));
    QCOMPARE(facts.albumArtists, albumArtists);
    QCOMPARE(facts.track, track);
    QCOMPARE(facts.disc, disc);
    QCOMPARE(facts.year != 0, year);
    // Written as the number it is: no double holds it, and a reader must not take it for 2^53.
    if (id == standin::BeyondYearSong)
        QVERIFY(res->body.find("\"publishTime\":9007199254740993") != std::string::npos);
}

void TestStandIn::playlistTrackKeepsItsNumber()
{
    // 186041 is the fifth track of the list and the first of its album.
    auto res = client().Get("/api/playlist/detail?id=31415926&updateTime=-1");
    QVERIFY(res);
    const QList<ListedSong> tracks = playlistReplyTracks(jsonObjectFromText(qb(res->body)));
    QCOMPARE(tracks.size(), 8);
    QCOMPARE(tracks[4].record.id, QStringLiteral("186041"));
    // The number comes from the album and not from the place in the list; a server that counted
    // list positions would give 5.
    QCOMPARE(tracks[4].albumFacts.track, 1);
    QVERIFY(!tracks[4].albumFacts.coverUrl.isEmpty());
}

void TestStandIn::songDetail_data()
{
    QTest::addColumn<qint64>("id");
    // Whether the reply can be read at all. For a song without facts it can, with nothing in it,
    // which differs from a body that is not JSON or a song that is unknown.
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("cover");
    QTest::newRow("cover only here") << qint64(186003) << true << true;
    QTest::newRow("cover in the lists too") << qint64(186001) << true << true;
    QTest::newRow("no facts") << qint64(186037) << true << false;
    QTest::newRow("not JSON") << qint64(standin::DetailNotJsonSong) << false << false;
    QTest::newRow("unknown song") << qint64(123) << false << false;
}

void TestStandIn::songDetail()
{
    QFETCH(qint64, id);
    QFETCH(bool, read);
    QFETCH(bool, cover);
    auto res = client().Get(detailTarget(id));
    QVERIFY(res);
    // The status is 200 in every row, also for an unknown song, so a failure shows only in the
    // body.
    QCOMPARE(res->status, 200);
    const std::optional<AlbumFacts> facts = songDetailFacts(qb(res->body));
    QCOMPARE(facts.has_value(), read);
    // The facts may be present without a cover, so the row tells whether the address has to start
    // like the server's own cover addresses.
    if (facts)
        QCOMPARE(facts->coverUrl.startsWith(QString::fromStdString(m_server->coverUrl(std::string()))), cover);
    const std::vector<standin::RecordedRequest> log = m_server->requests("service");
    QCOMPARE(log.size(), std::size_t(1));
    QCOMPARE(log[0].target, detailTarget(id));
}

void TestStandIn::lyrics_data()
{
    QTest::addColumn<qint64>("id");
    // An empty string means that the song has no lyrics, and then the reply must also say so with
    // "nolyric".
    QTest::addColumn<QString>("contains");
    QTest::newRow("catalogue song") << qint64(186001) << "[00:04.00]晨光照进窗台";
    QTest::newRow("Latin lines") << qint64(186002) << "[00:04.01]The river runs to morning";
    QTest::newRow("every third has none") << qint64(186003) << "";
    QTest::newRow("nolyric") << qint64(standin::NoLyricsSong) << "";
    QTest::newRow("unknown song") << qint64(123) << "";
    // The reader turns each invalid byte into U+FFFD, so the text around the bad bytes survives
    // and can be compared.
    QTest::newRow("NUL and invalid UTF-8") << qint64(standin::DirtyLyricsSong) << "[00:02.00]bad \uFFFD\uFFFD bytes \uFFFD( here";
}

void TestStandIn::lyrics()
{
    QFETCH(qint64, id);
    QFETCH(QString, contains);
    auto res = client().Get(lyricTarget(id));
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    const QString lyrics = lyricAnswerText(qb(res->body));
    QCOMPARE(lyrics.isEmpty(), contains.isEmpty());
    // Every text contains the empty string, so for rows without lyrics the line before this one
    // does the checking.
    QVERIFY2(lyrics.contains(contains), qPrintable(lyrics));
    if (contains.isEmpty())
        QCOMPARE(jsonOf(res->body).value("nolyric").toBool(), true);
    // The body must really hold the NUL and the 0xff byte, otherwise the row would not exercise
    // the reader's clean-up.
    if (id == standin::DirtyLyricsSong)
        QVERIFY(res->body.find('\0') != std::string::npos && res->body.find('\xff') != std::string::npos);
    const std::vector<standin::RecordedRequest> log = m_server->requests("service");
    QCOMPARE(log.size(), std::size_t(1));
    QCOMPARE(log[0].target, lyricTarget(id));
}

void TestStandIn::hugeLyricsStreamed()
{
    std::size_t received = 0;
    QByteArray head;
    httplib::Client cli = client();
    // The receiver gets the body piece by piece and keeps only its start, so the huge reply is
    // never held in memory here. Returning true asks for the next piece.
    auto res = cli.Get(lyricTarget(standin::HugeLyricsSong), [&](const char *data, size_t length) {
        // Appends at most 64 bytes from a piece and stops once 64 are there, so the kept part
        // never exceeds 63 + 64 = 127 bytes.
        if (head.size() < 64)
            head.append(data, int(std::min<size_t>(length, 64)));
        received += length;
        return true;
    });
    QVERIFY(res);
    QCOMPARE(res->get_header_value("Content-Length"), std::to_string(standin::HugeLyricsBytes));
    // Counted from the pieces themselves, so an announced length that was never delivered would be
    // noticed.
    QCOMPARE(received, std::size_t(standin::HugeLyricsBytes));
    QVERIFY(head.startsWith("{\"lrc\":{\"version\":1,\"lyric\":\"[00:00.00]"));
}

void TestStandIn::covers()
{
    // Every catalogue song's cover decodes to its kind and size, told by the name.
    int jpeg = 0;
    int png = 0;
    QSet<int> sides;
    for (const standin::SongRecord &song : m_server->songs()) {
        if (song.cover.empty())
            continue;
        auto res = client().Get("/cover/" + song.cover);
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const bool isPng = QString::fromStdString(song.cover).endsWith(QLatin1String(".png"));
        QCOMPARE(res->get_header_value("Content-Type"), std::string(isPng ? "image/png" : "image/jpeg"));
        // The first bytes must fit the kind of file as well, so a PNG served under a .jpg name
        // would fail even though the image library can decode it.
        QVERIFY(qb(res->body).startsWith(isPng ? QByteArray("\x89PNG\r\n\x1a\n") : QByteArray("\xff\xd8\xff")));
        const QImage image = QImage::fromData(qb(res->body));
        QVERIFY2(!image.isNull(), song.cover.c_str());
        // "87852-300.jpg" gives "300.jpg" after the dash and then "300" before the dot.
        const int side = QString::fromStdString(song.cover).section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt();
        // The name gives the longer side, so a cover need not be square.
        QCOMPARE(std::max(image.width(), image.height()), side);
        QCOMPARE(res->body, m_server->coverBytes(song.cover));
        sides.insert(side);
        ++(isPng ? png : jpeg);
    }
    QVERIFY(jpeg > 0 && png > 0);
    // The catalogue must use all three sizes and no others; a cover of a new size needs an entry
    // here.
    QCOMPARE(sides, QSet<int>({300, 1000, 2000}));
}

void TestStandIn::badCovers()
{
    // 1 GiB announced; only the first piece is taken.
    std::size_t received = 0;
    QByteArray start;
    auto huge = client().Get("/cover/fault/huge.jpg", [&](const char *data, size_t length) {
        start.append(data, int(length));
        received += length;
        // Returning false once 65536 bytes have arrived breaks the transfer off. The client then
        // reports an error, which is why the check below accepts a missing result.
        return received < 65536;
    });
    QVERIFY(!huge || huge->status == 200);
    QVERIFY(start.startsWith("\xff\xd8\xff"));
    const std::vector<standin::RecordedRequest> log = m_server->requests("service");
    QCOMPARE(log.size(), std::size_t(1));
    // The transfer broken off above may leave no response to read headers from, so the announced
    // length is read from a plain socket.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_server->servicePort()));
    QVERIFY(socket.waitForConnected());
    socket.write("GET /cover/fault/huge.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray head;
    // The expression is evaluated again on every try and each time appends what has newly arrived,
    // until the blank line after the headers is there.
    QTRY_VERIFY((head += socket.readAll()).contains("\r\n\r\n"));
    QVERIFY2(head.contains("Content-Length: 1073741824\r\n"), head.left(200).constData());
    // Drops the connection at once, without taking the rest of the 1 GiB.
    socket.abort();

    auto page = client().Get("/cover/fault/page.jpg");
    QVERIFY(page);
    QCOMPARE(page->get_header_value("Content-Type"), std::string("text/html; charset=utf-8"));
    // The name ends in .jpg but the content is a web page, so decoding has to give a null image.
    QVERIFY(QImage::fromData(qb(page->body)).isNull());

    auto wide = client().Get("/cover/fault/wide.png");
    QVERIFY(wide);
    QByteArray wideBytes = qb(wide->body);
    // The buffer refers to the byte array and does not own it, so the array is a named variable
    // that outlives the reader.
    QBuffer wideBuffer(&wideBytes);
    QImageReader reader(&wideBuffer, "png");
    // Reads only the dimensions from the header. Decoding 100000 x 100000 pixels would take some
    // 40 GB at four bytes each, although the file itself is under 1 MiB.
    QCOMPARE(reader.size(), QSize(100000, 100000));
    QVERIFY(wideBytes.size() < 1 << 20);

    auto cut = client().Get("/cover/fault/truncated.jpg");
    QVERIFY(cut);
    const std::string whole = m_server->coverBytes("4244-1000.jpg");
    QVERIFY(!whole.empty());
    // The HTTP transfer is complete and correct; the image is what stops half-way, at exactly half
    // of a real catalogue cover.
    QCOMPARE(cut->body, whole.substr(0, whole.size() / 2));

    auto unknown = client().Get("/cover/nothing.gif");
    QVERIFY(unknown);
    QCOMPARE(unknown->status, 404);
}

// Runs with a core application only, so no display is needed, while sockets, processes and the
// waiting macros still get an event loop. The include below is needed because the Q_OBJECT class
// is defined in a source file.
QTEST_GUILESS_MAIN(TestStandIn)
#include "tst_standin.moc"
