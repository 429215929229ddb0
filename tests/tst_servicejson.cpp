// SPDX-License-Identifier: MIT
#include "service/serviceaddress.h"
#include "service/songjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// A JSON value written as text, so a table row can hold 1.5, 2147483648 or "12" as the wire has it.
QJsonValue valueFromJson(const QByteArray &text)
{
    // The brackets turn a bare value into a document whose top level is an array: 1.5 becomes
    // [1.5], and its first element is the value. Text that does not parse leaves the array empty,
    // and first() then gives an undefined value instead of failing, so a typing error in a row
    // would show up as "0" from idText().
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

// Wraps comma-separated JSON elements, given without their brackets, in the shape both reply
// readers expect: "songs" with 17 becomes {"result":{"songs":[17]}}. Empty elements give an empty
// array. The text goes through jsonObjectFromBytes(), so elements that are not valid JSON would
// not arrive as the row wrote them.
QJsonObject replyWith(const char *member, const QByteArray &elements)
{
    return jsonObjectFromBytes(R"({"result":{")" + QByteArray(member) + R"(":[)" + elements + "]}}");
}

// All seven texts in declaration order, so one comparison shows every field.
QStringList fields(const ItemData &record)
{
    // songRecord() builds its expected lists in this same order, with an empty text in fifth place
    // for mediaUrl. A field added or moved here has to be added or moved there as well.
    return {record.name, record.id, record.artists, record.album, record.mediaUrl, record.duration, record.pageUrl};
}
} // namespace

// Qt Test pairs the slots by name: X_data() fills a table, then X() runs once for each row and
// reads the columns with QFETCH. The column names given to addColumn() and the variable names in
// QFETCH must therefore agree. Two slots share their names with the functions they test, which is
// why those calls carry a leading "::".
class TestServiceJson : public QObject
{
    Q_OBJECT

private slots:
    void idText_data();
    void idText();
    void durations_data();
    void durations();
    void songRecord_data();
    void songRecord();
    void recordsKeepReplyOrder();
    void unreadableReplies_data();
    void unreadableReplies();
    void bodyReadings_data();
    void bodyReadings();
    void suggestionNames_data();
    void suggestionNames();
    void playlistName_data();
    void playlistName();
};

// An id comes out as decimal digits when the JSON value is a whole number within signed 32 bits.
// The other rows expect "0", so "0" stands both for a real zero and for an id that could not be
// read.
void TestServiceJson::idText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("347230") << "347230";
    QTest::newRow("zero") << QByteArray("0") << "0";
    QTest::newRow("negative") << QByteArray("-5") << "-5";
    QTest::newRow("largest") << QByteArray("2147483647") << "2147483647";
    QTest::newRow("smallest") << QByteArray("-2147483648") << "-2147483648";
    // One more than the largest 32-bit value neither wraps to -2147483648 nor sticks at
    // 2147483647; it counts as unreadable.
    QTest::newRow("one beyond") << QByteArray("2147483648") << "0";
    QTest::newRow("one below") << QByteArray("-2147483649") << "0";
    // This is 2 to the power 53, plus 1, which a double cannot hold exactly.
    QTest::newRow("beyond 53 bits") << QByteArray("9007199254740993") << "0";
    QTest::newRow("fraction") << QByteArray("1.5") << "0";
    // The value counts, not its spelling: 1.2e3 is the whole number 1200 and is accepted, while
    // 1.5 above is not.
    QTest::newRow("integral with exponent") << QByteArray("1.2e3") << "1200";
    QTest::newRow("string of digits") << QByteArray("\"12\"") << "0";
    QTest::newRow("boolean") << QByteArray("true") << "0";
    QTest::newRow("null") << QByteArray("null") << "0";
    QTest::newRow("object") << QByteArray("{}") << "0";
}

void TestServiceJson::idText()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    // Without "::" the name would resolve to this slot, which takes no arguments, and the call
    // would not compile.
    QCOMPARE(::idText(valueFromJson(json)), text);
}

// The two texts differ in two ways. The search text pads minutes to two digits and is empty from
// one hour up and from -1000 ms down; the playlist text leaves minutes unpadded and shows the
// minutes within the hour, with whole hours dropped.
void TestServiceJson::durations_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("playlistText");
    QTest::newRow("zero") << 0 << "00:00" << "0:00";
    QTest::newRow("5 s") << 5000 << "00:05" << "0:05";
    QTest::newRow("9 s") << 9000 << "00:09" << "0:09";
    QTest::newRow("10 s") << 10000 << "00:10" << "0:10";
    QTest::newRow("1 min 5 s") << 65000 << "01:05" << "1:05";
    QTest::newRow("4 min 5 s") << 245000 << "04:05" << "4:05";
    QTest::newRow("milliseconds dropped") << 245999 << "04:05" << "4:05";
    QTest::newRow("just short of 10 min") << 599999 << "09:59" << "9:59";
    QTest::newRow("just short of an hour") << 3599999 << "59:59" << "59:59";
    QTest::newRow("an hour") << 3600000 << "" << "0:00";
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds; the playlist text loses the hour and reads
    // 2:05.
    QTest::newRow("1 h 2 min 5 s") << 3725000 << "" << "2:05";
    // 86460 seconds are 1441 minutes, and 1441 modulo 60 leaves 1.
    QTest::newRow("a day and 1 min") << 86460000 << "" << "1:00";
    // Dividing -999 by 1000 truncates towards zero, so this counts as 0 seconds and not as a
    // negative duration.
    QTest::newRow("under a second below zero") << -999 << "00:00" << "0:00";
    // Seconds of 9 or less get a "0" in front, the minus sign included.
    QTest::newRow("minus one second") << -1000 << "" << "0:0-1";
    QTest::newRow("minus ten minutes") << -600000 << "" << "-10:00";
}

void TestServiceJson::durations()
{
    QFETCH(int, ms);
    QFETCH(QString, searchText);
    QFETCH(QString, playlistText);
    QCOMPARE(searchDurationText(ms), searchText);
    QCOMPARE(playlistDurationText(ms), playlistText);
}

// One song element is read both as a search result and as a playlist track. Id, name, album and
// artist names must agree between the two, so they have one column each; the joined artists and
// the duration differ and have two. Search joins artists with nothing between them ("AB"), while
// the playlist puts a space after each ("A B ").
void TestServiceJson::songRecord_data()
{
    QTest::addColumn<QByteArray>("song");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("searchArtists");
    QTest::addColumn<QString>("searchDuration");
    QTest::addColumn<QString>("playlistArtists");
    QTest::addColumn<QString>("playlistDuration");
    QTest::addColumn<QStringList>("artistNames");

    QTest::newRow("complete")
        << QByteArray(R"({"id":347230,"name":"海阔天空","artists":[{"name":"A"},{"name":"B"}],)"
                      R"("album":{"name":"乐与怒"},"duration":245000})")
        << "347230" << "海阔天空" << "乐与怒" << "AB" << "04:05" << "A B " << "4:05" << QStringList({"A", "B"});
    QTest::newRow("all members missing") << QByteArray("{}") << "0" << "" << "" << "" << "00:00" << "" << "0:00"
                                         << QStringList();
    QTest::newRow("strings for numbers") << QByteArray(R"({"id":"12","duration":"245000"})") << "0" << "" << ""
                                         << "" << "00:00" << "" << "0:00" << QStringList();
    QTest::newRow("fractions") << QByteArray(R"({"id":1.5,"duration":245000.5})") << "0" << "" << "" << ""
                               << "00:00" << "" << "0:00" << QStringList();
    QTest::newRow("id beyond 32 bits") << QByteArray(R"({"id":2147483648})") << "0" << "" << "" << "" << "00:00"
                                       << "" << "0:00" << QStringList();
    QTest::newRow("negative id") << QByteArray(R"({"id":-5})") << "-5" << "" << "" << "" << "00:00" << ""
                                 << "0:00" << QStringList();
    QTest::newRow("hour-long") << QByteArray(R"({"duration":3725000})") << "0" << "" << "" << "" << "" << ""
                               << "2:05" << QStringList();
    QTest::newRow("negative duration") << QByteArray(R"({"duration":-5000})") << "0" << "" << "" << "" << ""
                                       << "" << "0:0-5" << QStringList();
    QTest::newRow("empty artists") << QByteArray(R"({"artists":[]})") << "0" << "" << "" << "" << "00:00" << ""
                                   << "0:00" << QStringList();
    QTest::newRow("artists not an array") << QByteArray(R"({"artists":{"name":"A"}})") << "0" << "" << "" << ""
                                          << "00:00" << "" << "0:00" << QStringList();
    // For the playlist text an element without a usable name still adds its space: nothing, B,
    // nothing, nothing, D give " B   D ", with three spaces between the names. The search text and
    // the name list pass over such elements.
    QTest::newRow("odd artist elements")
        << QByteArray(R"({"artists":[1,{"name":"B"},{"name":7},{},{"name":"D"}]})") << "0" << "" << "" << "BD"
        << "00:00" << " B   D " << "0:00" << QStringList({"B", "D"});
    QTest::newRow("mistyped name and album") << QByteArray(R"({"name":42,"album":"Al"})") << "0" << "" << "" << ""
                                             << "00:00" << "" << "0:00" << QStringList();
    QTest::newRow("album without name") << QByteArray(R"({"album":{"title":"Al"}})") << "0" << "" << "" << ""
                                        << "00:00" << "" << "0:00" << QStringList();
    // An element that is not an object still yields a record with default texts; it is not
    // dropped, so the list keeps the length of the reply's array.
    QTest::newRow("element not an object") << QByteArray("17") << "0" << "" << "" << "" << "00:00" << ""
                                           << "0:00" << QStringList();
}

void TestServiceJson::songRecord()
{
    QFETCH(QByteArray, song);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, album);
    QFETCH(QString, searchArtists);
    QFETCH(QString, searchDuration);
    QFETCH(QString, playlistArtists);
    QFETCH(QString, playlistDuration);
    QFETCH(QStringList, artistNames);

    const QList<ListedSong> found = searchReplySongs(replyWith("songs", song));
    // QCOMPARE leaves the slot when it fails, so found[0] below is not reached on an empty list.
    QCOMPARE(found.size(), 1);
    // A search result carries the song's page address in its last field, even for id "0"; a
    // playlist track, checked further down, leaves that field empty. mediaUrl is empty in both. A
    // null QString compares equal to "".
    QCOMPARE(fields(found[0].record),
             QStringList({name, id, searchArtists, album, QString(), searchDuration, songPageAddress(id)}));
    QCOMPARE(found[0].artistNames, artistNames);

    const QList<ListedSong> tracks = playlistReplyTracks(replyWith("tracks", song));
    QCOMPARE(tracks.size(), 1);
    QCOMPARE(fields(tracks[0].record),
             QStringList({name, id, playlistArtists, album, QString(), playlistDuration, QString()}));
    QCOMPARE(tracks[0].artistNames, artistNames);
}

void TestServiceJson::recordsKeepReplyOrder()
{
    // Id 3 comes twice and the ids are out of order, so sorting or removing duplicates in either
    // reader would change the result.
    const QByteArray songs = R"({"id":3,"name":"c"},{"id":1,"name":"a"},{"id":3,"name":"c"},{"id":2,"name":"b"})";
    QStringList ids;
    for (const ListedSong &song : searchReplySongs(replyWith("songs", songs)))
        ids << song.record.id;
    QCOMPARE(ids, QStringList({"3", "1", "3", "2"}));
    // Without this the track ids would be appended to the four song ids.
    ids.clear();
    for (const ListedSong &track : playlistReplyTracks(replyWith("tracks", songs)))
        ids << track.record.id;
    QCOMPARE(ids, QStringList({"3", "1", "3", "2"}));
}

// Bodies without a usable array must give an empty list in the three readers. In "no result" the
// arrays exist but sit outside "result", where they must not be found.
void TestServiceJson::unreadableReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("<html>404</html>");
    QTest::newRow("array document") << QByteArray(R"([{"result":{}}])");
    QTest::newRow("no result") << QByteArray(R"({"songs":[{"id":1}],"tracks":[{"id":1}]})");
    QTest::newRow("result not an object") << QByteArray(R"({"result":[{"id":1}]})");
    QTest::newRow("no song array") << QByteArray(R"({"result":{"songCount":0}})");
    QTest::newRow("song array mistyped") << QByteArray(R"({"result":{"songs":{"id":1},"tracks":"x"}})");
    QTest::newRow("empty arrays") << QByteArray(R"({"result":{"songs":[],"tracks":[]}})");
}

void TestServiceJson::unreadableReplies()
{
    QFETCH(QByteArray, body);
    // The search reader gets its object from the bytes and the other two from the text.
    // bodyReadings() covers where those two ways part.
    QVERIFY(searchReplySongs(jsonObjectFromBytes(body)).isEmpty());
    QVERIFY(playlistReplyTracks(jsonObjectFromText(body)).isEmpty());
    QVERIFY(::suggestionNames(jsonObjectFromText(body)).isEmpty());
}

// The same body is read in two ways. Reading bytes takes the body strictly, so trailing data or
// invalid UTF-8 leaves no songs. Reading text ends at the first NUL and turns an invalid byte into
// U+FFFD, so a name still comes through.
void TestServiceJson::bodyReadings_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("songsFromBytes");
    QTest::addColumn<QString>("nameFromText");

    QTest::newRow("clean UTF-8") << QByteArray(R"({"result":{"songs":[{"name":"夜曲"}]}})") << 1 << "夜曲";
    // The NUL is appended as a single char, because a QByteArray built from a plain C string would
    // end there.
    QTest::newRow("NUL then trailing bytes")
        << QByteArray(R"({"result":{"songs":[{"name":"a"}]}})").append('\0').append("garbage") << 0 << "a";
    QTest::newRow("invalid UTF-8 in a name")
        << QByteArray(R"({"result":{"songs":[{"name":"a)" "\xff" R"("}]}})") << 0 << QString("a\uFFFD");
}

void TestServiceJson::bodyReadings()
{
    QFETCH(QByteArray, body);
    QFETCH(int, songsFromBytes);
    QFETCH(QString, nameFromText);
    QCOMPARE(searchReplySongs(jsonObjectFromBytes(body)).size(), songsFromBytes);
    QCOMPARE(::suggestionNames(jsonObjectFromText(body)), QStringList{nameFromText});
}

// One name comes out for each element, in reply order and with repeats kept. An element without a
// usable name gives an empty text rather than being left out, so positions in the two lists
// correspond.
void TestServiceJson::suggestionNames_data()
{
    QTest::addColumn<QByteArray>("songs");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("five") << QByteArray(R"({"name":"a"},{"name":"b"},{"name":"c"},{"name":"d"},{"name":"e"})")
                          << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("same title twice") << QByteArray(R"({"name":"x"},{"name":"y"},{"name":"x"})")
                                      << QStringList{"x", "y", "x"};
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

// A missing or mistyped name and an unreadable body all give an empty text. The space inside a
// name is kept.
void TestServiceJson::playlistName_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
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

// This main() creates no application object, which is enough because the tests only call functions
// on data in memory. The .moc include below supplies the meta-object code for the Q_OBJECT class
// defined in this source; linking fails without it.
QTEST_APPLESS_MAIN(TestServiceJson)
#include "tst_servicejson.moc"
