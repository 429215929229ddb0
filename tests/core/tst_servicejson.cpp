// SPDX-License-Identifier: MIT
#include "service/listanswer.h"
#include "service/songjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// A JSON value written as text, so a table row can hold 1.5, 2147483648 or "12" as the wire has it.
QJsonValue valueFromJson(const QByteArray &text)
{
    // QJsonDocument holds an array or an object at its top, not a bare number, so the text is
    // wrapped in brackets and its first element taken out again: 1.5 is parsed as [1.5]. A text
    // that does not parse comes back as an undefined value without an error, so a typing slip in a
    // row does not announce itself.
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

// The elements go between the array's brackets exactly as given: several are separated by commas
// in the text itself, "17" makes an array holding a number, and an empty text makes an empty
// array.
QJsonObject replyWith(const char *member, const QByteArray &elements)
{
    return jsonObjectFromBytes(R"({"result":{")" + QByteArray(member) + R"(":[)" + elements + "]}}");
}

// All seven texts in declaration order, so one comparison shows every field.
QStringList fields(const ItemData &record)
{
    // Name comes before id here, while the table of songRecord has its id column first. Expected
    // lists must follow this order, not the table's.
    return {record.name, record.id, record.artists, record.album, record.mediaUrl, record.duration, record.pageUrl};
}
} // namespace

// Holds the readers of service replies to their rules, from single values up to the verdict on a
// finished request. A slot with a _data partner runs once per row of that table. Several slots
// carry the name of the free function they test, so inside the class that function has to be
// called with a leading "::".
class TestServiceJson : public QObject
{
    Q_OBJECT

private slots:
    void idText_data();
    void idText();
    void songIdTexts_data();
    void songIdTexts();
    void songRecord_data();
    void songRecord();
    void recordsKeepReplyOrder();
    void unreadableReplies_data();
    void unreadableReplies();
    void bodyReadings_data();
    void bodyReadings();
    void suggestionNames_data();
    void suggestionNames();
    void listAnswer_data();
    void listAnswer();
    void playlistName_data();
    void playlistName();
};

void TestServiceJson::idText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("347230") << "347230";
    QTest::newRow("zero") << QByteArray("0") << "0";
    QTest::newRow("negative") << QByteArray("-5") << "-5";
    QTest::newRow("largest 32-bit") << QByteArray("2147483647") << "2147483647";
    QTest::newRow("2^31") << QByteArray("2147483648") << "2147483648";
    QTest::newRow("below -2^31") << QByteArray("-2147483649") << "-2147483649";
    // The bound itself is accepted. Up to 2^53 a double holds every integer exactly, so the id
    // read is certainly the id sent.
    QTest::newRow("2^53") << QByteArray("9007199254740992") << "9007199254740992";
    QTest::newRow("-2^53") << QByteArray("-9007199254740992") << "-9007199254740992";
    // 2^53 + 1 has no double of its own; read as a double it would become 2^53.
    QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << "0";
    // This number does have an exact double, yet it is refused as well: the rule is a limit on the
    // size, not a test of whether the value survived the conversion.
    QTest::newRow("2^53 + 2") << QByteArray("9007199254740994") << "0";
    QTest::newRow("-2^53 - 1") << QByteArray("-9007199254740993") << "0";
    QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551616") << "0";
    // The value decides, not the spelling. This one is whole and within the bound, and 1.2e3 below
    // gives "1200", while 1e16 is whole but too large and gives "0".
    QTest::newRow("2^53 written as a fraction") << QByteArray("9007199254740992.0") << "9007199254740992";
    QTest::newRow("beyond 2^53 written with exponent") << QByteArray("1e16") << "0";
    QTest::newRow("fraction") << QByteArray("1.5") << "0";
    QTest::newRow("integral with exponent") << QByteArray("1.2e3") << "1200";
    // Digits inside a string are not converted, so a service that quotes its ids gets "0" for
    // them.
    QTest::newRow("string of digits") << QByteArray("\"12\"") << "0";
    QTest::newRow("string of a long id") << QByteArray("\"3000000000\"") << "0";
    QTest::newRow("negative fraction") << QByteArray("-2.5") << "0";
    QTest::newRow("boolean") << QByteArray("true") << "0";
    QTest::newRow("null") << QByteArray("null") << "0";
    QTest::newRow("object") << QByteArray("{}") << "0";
}

void TestServiceJson::idText()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    // Without "::" the name would mean this slot, which takes no argument.
    QCOMPARE(::idText(valueFromJson(json)), text);
}

// What idText makes of a song's "id", and whether the song can be asked for under it.
void TestServiceJson::songIdTexts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("usable");
    QTest::newRow("integer") << QByteArray("186001") << true;
    QTest::newRow("beyond 32 bits") << QByteArray("5000000001") << true;
    // idText also answers "0" for whatever it refuses, so "0" can never count as an id to ask for.
    // The string, fraction and null rows below are unusable for this reason.
    QTest::newRow("zero") << QByteArray("0") << false;
    // A negative number passes idText as "-7", as the table above shows, so isSongIdText has to
    // turn it down itself.
    QTest::newRow("negative") << QByteArray("-7") << false;
    QTest::newRow("string") << QByteArray("\"186001\"") << false;
    QTest::newRow("fraction") << QByteArray("1.5") << false;
    QTest::newRow("beyond 2^53") << QByteArray("18014398509481985") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("object") << QByteArray("{}") << false;
}

void TestServiceJson::songIdTexts()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, usable);
    QCOMPARE(isSongIdText(::idText(valueFromJson(json))), usable);
}

void TestServiceJson::songRecord_data()
{
    QTest::addColumn<QByteArray>("song");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("album");
    // The two lists join artists differently, hence two columns: a search runs the names together
    // ("AB"), a playlist puts a blank after each one ("A B "), the last included.
    QTest::addColumn<QString>("searchArtists");
    QTest::addColumn<QString>("playlistArtists");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QStringList>("artistNames");

    // The duration is in milliseconds: 245000 is 245 seconds, or 4 minutes and 5 seconds, written
    // "04:05".
    QTest::newRow("complete")
        << QByteArray(R"({"id":347230,"name":"海阔天空","artists":[{"name":"A"},{"name":"B"}],)"
                      R"("album":{"name":"乐与怒"},"duration":245000})")
        << "347230" << "海阔天空" << "乐与怒" << "AB" << "A B " << "04:05" << QStringList({"A", "B"});
    QTest::newRow("all members missing") << QByteArray("{}") << "0" << "" << "" << "" << "" << "" << QStringList();
    QTest::newRow("strings for numbers") << QByteArray(R"({"id":"12","duration":"245000"})") << "0" << "" << ""
                                         << "" << "" << "" << QStringList();
    QTest::newRow("fractions") << QByteArray(R"({"id":1.5,"duration":245000.5})") << "0" << "" << "" << "" << ""
                               << "" << QStringList();
    QTest::newRow("id beyond 32 bits") << QByteArray(R"({"id":2147483648})") << "2147483648" << "" << "" << ""
                                       << "" << "" << QStringList();
    QTest::newRow("id beyond 2^53") << QByteArray(R"({"id":9007199254740994})") << "0" << "" << "" << "" << ""
                                    << "" << QStringList();
    QTest::newRow("negative id") << QByteArray(R"({"id":-5})") << "-5" << "" << "" << "" << "" << ""
                                 << QStringList();
    // A duration of 0 is still a duration and reads "00:00". A missing, mistyped, fractional or
    // negative one leaves the text empty.
    QTest::newRow("zero duration") << QByteArray(R"({"duration":0})") << "0" << "" << "" << "" << "" << "00:00"
                                   << QStringList();
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The hours appear without padding, and only
    // when there are some.
    QTest::newRow("hour-long") << QByteArray(R"({"duration":3725000})") << "0" << "" << "" << "" << ""
                               << "1:02:05" << QStringList();
    // 4294967296 whole seconds are 1193046 hours, 28 minutes and 16 seconds. Cut to 32 bits, the
    // milliseconds would shrink to 245 and the text would read "00:00".
    QTest::newRow("duration beyond 32 bits") << QByteArray(R"({"duration":4294967296245})") << "0" << "" << ""
                                             << "" << "" << "1193046:28:16" << QStringList();
    QTest::newRow("negative duration") << QByteArray(R"({"duration":-5000})") << "0" << "" << "" << "" << "" << ""
                                       << QStringList();
    QTest::newRow("empty artists") << QByteArray(R"({"artists":[]})") << "0" << "" << "" << "" << "" << ""
                                   << QStringList();
    QTest::newRow("artists not an array") << QByteArray(R"({"artists":{"name":"A"}})") << "0" << "" << "" << ""
                                          << "" << "" << QStringList();
    // Five elements, two of them with a usable name. The playlist text keeps a blank for each
    // element, so the nameless ones leave one blank before B and three between B and D. The search
    // text and the list of names show no trace of them.
    QTest::newRow("odd artist elements")
        << QByteArray(R"({"artists":[1,{"name":"B"},{"name":7},{},{"name":"D"}]})") << "0" << "" << "" << "BD"
        << " B   D " << "" << QStringList({"B", "D"});
    QTest::newRow("mistyped name and album") << QByteArray(R"({"name":42,"album":"Al"})") << "0" << "" << "" << ""
                                             << "" << "" << QStringList();
    QTest::newRow("album without name") << QByteArray(R"({"album":{"title":"Al"}})") << "0" << "" << "" << ""
                                        << "" << "" << QStringList();
    // An element that is not an object still yields a song with nothing in it. It is not skipped,
    // which is why songRecord can expect a size of 1 for every row.
    QTest::newRow("element not an object") << QByteArray("17") << "0" << "" << "" << "" << "" << ""
                                           << QStringList();
}

void TestServiceJson::songRecord()
{
    QFETCH(QByteArray, song);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, album);
    QFETCH(QString, searchArtists);
    QFETCH(QString, playlistArtists);
    QFETCH(QString, duration);
    QFETCH(QStringList, artistNames);

    // Search and playlist answers write the same duration text.
    const QList<ListedSong> found = searchReplySongs(replyWith("songs", song));
    // On another size QCOMPARE leaves the slot here, so found[0] below cannot reach past the end.
    QCOMPARE(found.size(), 1);
    // The two empty texts are mediaUrl and pageUrl, which a list reply does not fill.
    QCOMPARE(fields(found[0].record),
             QStringList({name, id, searchArtists, album, QString(), duration, QString()}));
    QCOMPARE(found[0].artistNames, artistNames);

    const QList<ListedSong> tracks = playlistReplyTracks(replyWith("tracks", song));
    QCOMPARE(tracks.size(), 1);
    QCOMPARE(fields(tracks[0].record),
             QStringList({name, id, playlistArtists, album, QString(), duration, QString()}));
    QCOMPARE(tracks[0].artistNames, artistNames);
}

void TestServiceJson::recordsKeepReplyOrder()
{
    // Song 3 comes twice and the ids are not sorted, so a reader that merged duplicates or
    // reordered songs would be caught.
    const QByteArray songs = R"({"id":3,"name":"c"},{"id":1,"name":"a"},{"id":3,"name":"c"},{"id":2,"name":"b"})";
    QStringList ids;
    for (const ListedSong &song : searchReplySongs(replyWith("songs", songs)))
        ids << song.record.id;
    QCOMPARE(ids, QStringList({"3", "1", "3", "2"}));
    // Without this the playlist's ids would be added behind the search's four and the comparison
    // would see eight.
    ids.clear();
    for (const ListedSong &track : playlistReplyTracks(replyWith("tracks", songs)))
        ids << track.record.id;
    QCOMPARE(ids, QStringList({"3", "1", "3", "2"}));
}

void TestServiceJson::unreadableReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("<html>404</html>");
    QTest::newRow("array document") << QByteArray(R"([{"result":{}}])");
    // The arrays hold proper songs but stand outside "result", and are therefore not looked at.
    QTest::newRow("no result") << QByteArray(R"({"songs":[{"id":1}],"tracks":[{"id":1}]})");
    QTest::newRow("result not an object") << QByteArray(R"({"result":[{"id":1}]})");
    QTest::newRow("no song array") << QByteArray(R"({"result":{"songCount":0}})");
    QTest::newRow("song array mistyped") << QByteArray(R"({"result":{"songs":{"id":1},"tracks":"x"}})");
    QTest::newRow("empty arrays") << QByteArray(R"({"result":{"songs":[],"tracks":[]}})");
}

void TestServiceJson::unreadableReplies()
{
    QFETCH(QByteArray, body);
    // The search goes through the reading from bytes, the other two through the reading from text,
    // so both ways of parsing must cope with every body in the table.
    QVERIFY(searchReplySongs(jsonObjectFromBytes(body)).isEmpty());
    QVERIFY(playlistReplyTracks(jsonObjectFromText(body)).isEmpty());
    QVERIFY(::suggestionNames(jsonObjectFromText(body)).isEmpty());
}

// Sets the two ways of parsing a body against each other: jsonObjectFromBytes is strict about the
// bytes it is given, jsonObjectFromText turns them into text first and so still reads bodies the
// other one rejects.
void TestServiceJson::bodyReadings_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("songsFromBytes");
    QTest::addColumn<QString>("nameFromText");

    QTest::newRow("clean UTF-8") << QByteArray(R"({"result":{"songs":[{"name":"夜曲"}]}})") << 1 << "夜曲";
    // The JSON before the NUL is complete. Read as text, the body ends there and gives the name;
    // read as bytes, what follows makes the whole body unreadable.
    QTest::newRow("NUL then trailing bytes")
        << QByteArray(R"({"result":{"songs":[{"name":"a"}]}})").append('\0').append("garbage") << 0 << "a";
    // The bad byte sits in an ordinary literal between two raw ones, because a raw literal would
    // keep \xff as four characters. As text it becomes one replacement character, and the name
    // survives.
    QTest::newRow("invalid UTF-8 in a name")
        << QByteArray(R"({"result":{"songs":[{"name":"a)" "\xff" R"("}]}})") << 0 << QString("a\uFFFD");
}

void TestServiceJson::bodyReadings()
{
    QFETCH(QByteArray, body);
    QFETCH(int, songsFromBytes);
    QFETCH(QString, nameFromText);
    QCOMPARE(searchReplySongs(jsonObjectFromBytes(body)).size(), songsFromBytes);
    // Compares the whole list, so exactly one name may come back.
    QCOMPARE(::suggestionNames(jsonObjectFromText(body)), QStringList{nameFromText});
}

void TestServiceJson::suggestionNames_data()
{
    QTest::addColumn<QByteArray>("songs");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("five") << QByteArray(R"({"name":"a"},{"name":"b"},{"name":"c"},{"name":"d"},{"name":"e"})")
                          << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("same title twice") << QByteArray(R"({"name":"x"},{"name":"y"},{"name":"x"})")
                                      << QStringList{"x", "y", "x"};
    // Every element gives one entry, even without a usable name, so a name's position in the list
    // is its song's position in the reply. Here three empty texts stand before "ok".
    QTest::newRow("missing or mistyped names") << QByteArray(R"({},{"name":3},"z",{"name":"ok"})")
                                               << QStringList{"", "", "", "ok"};
    QTest::newRow("none") << QByteArray() << QStringList();
}

void TestServiceJson::suggestionNames()
{
    QFETCH(QByteArray, songs);
    QFETCH(QStringList, names);
    QCOMPARE(::suggestionNames(replyWith("songs", songs)), names);
}

void TestServiceJson::listAnswer_data()
{
    // Errors and outcomes travel as int, so the table needs no declared meta type for the enums;
    // listAnswer casts them back or compares the numbers.
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("searchOutcome");
    QTest::addColumn<QString>("searchDetail");
    // A playlist reply's, where it differs from a search reply's.
    QTest::addColumn<int>("playlistOutcome");
    QTest::addColumn<QString>("playlistDetail");

    // One song under "songs" and one under "tracks", so the same body serves as a search reply and
    // as a playlist reply.
    const QByteArray songs = R"({"result":{"songs":[{"id":1}],"tracks":[{"id":1}]}})";
    const int ok = QNetworkReply::NoError;
    const auto songsOutcome = int(ListOutcome::Songs);
    const auto none = int(ListOutcome::NoSongs);
    const auto noPlaylist = int(ListOutcome::NoPlaylist);
    const auto unreachable = int(ListOutcome::Unreachable);
    const auto serviceError = int(ListOutcome::ServiceError);
    const auto unreadable = int(ListOutcome::Unreadable);
    // Adds a row for which a search and a playlist must come to the same outcome and detail. Rows
    // where they part are written out in full.
    auto both = [](const char *name, int error, int status, bool tooLarge, const QByteArray &body, int outcome,
                   const QString &detail) {
        QTest::newRow(name) << error << status << tooLarge << body << outcome << detail << outcome << detail;
    };
    both("songs", ok, 200, false, songs, songsOutcome, "");
    both("empty lists", ok, 200, false, R"({"result":{"songs":[],"tracks":[]}})", none, "");
    // A result without a list counts as an empty one, whereas a list member of another type, as in
    // "list of another type" below, makes the reply unreadable.
    both("no list, a count of 0", ok, 200, false, R"({"result":{"songCount":0}})", none, "");
    both("code 200 beside the list", ok, 200, false, R"({"code":200,"result":{"songs":[{"id":1}],"tracks":[{"id":1}]}})",
         songsOutcome, "");
    both("list of another type", ok, 200, false, R"({"result":{"songs":{},"tracks":7}})", unreadable, "回答里没有歌曲列表");
    // A search does not look at the code and merely misses its list. For a playlist the code is
    // the reason given, and it means there is no such playlist.
    QTest::newRow("code 404, no result") << ok << 200 << false << QByteArray(R"({"code":404,"msg":"playlist not found"})")
                                         << unreadable << "回答里没有歌曲列表" << noPlaylist << "代码 404";
    // With a result present the search finds an empty list, yet the playlist verdict stays the
    // same: its code is weighed before the result.
    QTest::newRow("code 404 with a result") << ok << 200 << false << QByteArray(R"({"code":404,"result":{}})") << none
                                            << "" << noPlaylist << "代码 404";
    QTest::newRow("no result") << ok << 200 << false << QByteArray(R"({"code":200})") << unreadable
                               << "回答里没有歌曲列表" << noPlaylist << "回答里没有歌单";
    both("not JSON", ok, 200, false, "<html></html>", unreadable, "回答不是 JSON 对象");
    both("JSON array", ok, 200, false, "[]", unreadable, "回答不是 JSON 对象");
    both("empty body", ok, 200, false, QByteArray(), unreadable, "回答不是 JSON 对象");
    // The body holds a song, but a failed request is judged by its status and the body is not
    // used. 500 and 503 are the service's own errors; 404 below counts as an unreadable answer.
    both("HTTP 500", QNetworkReply::InternalServerError, 500, false, songs, serviceError, "HTTP 状态 500");
    both("HTTP 503", QNetworkReply::ServiceUnavailableError, 503, false, songs, serviceError, "HTTP 状态 503");
    both("HTTP 404", QNetworkReply::ContentNotFoundError, 404, false, songs, unreadable, "HTTP 状态 404");
    // Status 0 stands for no HTTP answer at all, so the only detail to pass on is the network
    // error's own text.
    both("refused", QNetworkReply::ConnectionRefusedError, 0, false, QByteArray(), unreachable, "Qt's text");
    both("no such host", QNetworkReply::HostNotFoundError, 0, false, QByteArray(), unreachable, "Qt's text");
    both("stalled", QNetworkReply::OperationCanceledError, 0, false, QByteArray(), unreachable, "Qt's text");
    both("proxy refused", QNetworkReply::ProxyConnectionRefusedError, 0, false, QByteArray(), unreachable, "Qt's text");
    // Carries the same network error as "stalled" above. The tooLarge flag tells them apart and
    // has to be looked at first, or an oversized answer would be reported as an unreachable host.
    both("cut off as too large", QNetworkReply::OperationCanceledError, 200, true, songs, unreadable, "回答过大，已中止");
}

void TestServiceJson::listAnswer()
{
    QFETCH(int, error);
    QFETCH(int, httpStatus);
    QFETCH(bool, tooLarge);
    QFETCH(QByteArray, body);
    QFETCH(int, searchOutcome);
    QFETCH(QString, searchDetail);
    QFETCH(int, playlistOutcome);
    QFETCH(QString, playlistDetail);
    ReplyEnd end;
    end.error = QNetworkReply::NetworkError(error);
    // Set for every row, even those without an error, so a detail taken from here by mistake shows
    // up in the comparison.
    end.errorText = QStringLiteral("Qt's text");
    end.httpStatus = httpStatus;
    end.tooLarge = tooLarge;
    end.body = body;
    for (const ListKind kind : {ListKind::Search, ListKind::Playlist}) {
        const bool playlist = kind == ListKind::Playlist;
        const int outcome = playlist ? playlistOutcome : searchOutcome;
        const QString &detail = playlist ? playlistDetail : searchDetail;
        const ListAnswer answer = readListAnswer(end, kind);
        QCOMPARE(int(answer.outcome), outcome);
        QCOMPARE(answer.detail, detail);
        // Songs are handed out with the outcome Songs and no other, even when the body of a failed
        // request contains some.
        QCOMPARE(answer.songs.size(), outcome == int(ListOutcome::Songs) ? 1 : 0);
        QCOMPARE(listOutcomeText(answer.outcome).isEmpty(), answer.outcome == ListOutcome::Songs);
        // The settings are passed in rather than read from a file, so the host and path expected
        // in the tip are the ones set here.
        HostSettings settings;
        settings.serviceHost = QStringLiteral("music.test:81");
        settings.filePath = QStringLiteral("/home/u/.local/share/quavel/service.ini");
        const QString tip = listOutcomeTip(answer, settings);
        QCOMPARE(tip.isEmpty(), answer.outcome == ListOutcome::Songs);
        // For a row without a detail the second condition holds by itself, and just the host is
        // checked.
        QVERIFY(tip.isEmpty() || (tip.contains(QStringLiteral("music.test:81")) && tip.contains(detail)));
        // Only a host that cannot be reached is a matter of the settings file.
        const QString where = QStringLiteral("在 /home/u/.local/share/quavel/service.ini 的 [hosts] service= 设置服务地址");
        // Comparing the two truths checks both directions: an unreachable host must bring the
        // hint, and any other outcome must not. The tip is printed on a failure.
        QVERIFY2(tip.endsWith(where) == (answer.outcome == ListOutcome::Unreachable), qPrintable(tip));
    }
}

void TestServiceJson::playlistName_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
    // The name is read although the playlist has no tracks.
    QTest::newRow("named") << QByteArray(R"({"result":{"name":"夏日 精选","tracks":[]}})") << "夏日 精选";
    QTest::newRow("no name") << QByteArray(R"({"result":{"tracks":[]}})") << "";
    QTest::newRow("name mistyped") << QByteArray(R"({"result":{"name":7}})") << "";
    QTest::newRow("not JSON") << QByteArray("<html>") << "";
}

void TestServiceJson::playlistName()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, name);
    QCOMPARE(playlistReplyName(jsonObjectFromText(body)), name);
}

// No application object is made: the slots call plain functions and need no event loop.
QTEST_APPLESS_MAIN(TestServiceJson)
#include "tst_servicejson.moc"
