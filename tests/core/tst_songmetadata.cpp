// SPDX-License-Identifier: MIT
#include "service/hostsettings.h"
#include "service/songjson.h"
#include "service/songmetadata.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// One comparable text per fact, so a failing row shows every field at once.
QStringList factTexts(const AlbumFacts &facts)
{
    // The bar keeps two artists apart from one: "A|B" is not "AB". A year or track that is not
    // known is 0 and shows as "0".
    return {facts.coverUrl, facts.albumArtists.join(QLatin1Char('|')), QString::number(facts.year),
            QString::number(facts.track), facts.disc, refusedFactsText(facts.refused)};
}

QJsonObject songOf(const QByteArray &json)
{
    // JSON that does not parse turns into an empty object without an error, so a slip in a row
    // would read as a song without facts.
    return QJsonDocument::fromJson(json).object();
}

// Takes the lyric as JSON text, quotation marks included. That lets a row pass a bare 12, a raw
// NUL or bytes that are no valid UTF-8.
QByteArray lyricAnswerWith(const QByteArray &lyricJsonText)
{
    return R"({"lrc":{"version":3,"lyric":)" + lyricJsonText + R"(},"code":200})";
}
} // namespace

// Follows the facts and lyrics of a song from the service's JSON to the form used for tags.
// albumFacts pins down the rules for one song object; the list and detail slots then check that
// the same facts come out when that object sits inside a whole reply. The lyric slots do the same
// in two steps, first the text taken from the answer, then the text without its time stamps.
class TestSongMetadata : public QObject
{
    Q_OBJECT

private slots:
    void albumFacts_data();
    void albumFacts();
    void yearMatchesTheCalendar();
    void listAnswersCarryFacts();
    void addresses_data();
    void addresses();
    void detailFacts_data();
    void detailFacts();
    void lyricAnswer_data();
    void lyricAnswer();
    void lyricAnswerBound();
    void plainLyrics_data();
    void plainLyrics();
};

void TestSongMetadata::albumFacts_data()
{
    QTest::addColumn<QByteArray>("song");
    QTest::addColumn<QStringList>("facts");
    // refused: the facts given in a form no tag takes, which the download's trace line names.
    const auto row = [](const char *name, const QByteArray &song, const QString &cover, const QString &artists,
                        int year, int track, const QString &disc, const QString &refused = QString()) {
        QTest::newRow(name) << song
                            << QStringList{cover, artists, QString::number(year), QString::number(track), disc, refused};
    };
    // 1528944000000 ms are 17696 days after the start of 1970, which is 14 June 2018.
    row("all of them",
        R"({"no":7,"cd":"1","album":{"picUrl":"http://h/c.jpg","publishTime":1528944000000,"artist":{"name":"Trio"}}})",
        "http://h/c.jpg", "Trio", 2018, 7, "1");
    row("none", R"({"id":1,"name":"x"})", "", "", 0, 0, "");
    // Artists with an empty or missing name are dropped, and the rest keep their order.
    row("artists array", R"({"album":{"artists":[{"name":"A"},{"name":""},{"id":3},{"name":"B"}]}})", "", "A|B", 0, 0, "");
    row("artist object wins over array", R"({"album":{"artist":{"name":"S"},"artists":[{"name":"A"}]}})", "", "S", 0, 0, "");
    // An artist object counts only if it has a name; an empty one must not hide the array.
    row("artist object without name falls to array",
        R"({"album":{"artist":{"name":""},"artists":[{"name":"A"}]}})", "", "A", 0, 0, "");
    // The disc stays text. Read as a number, "01" would lose its zero and "1/2" its second half.
    row("disc as written", R"({"cd":"01"})", "", "", 0, 0, "01");
    row("disc of discs", R"({"cd":"1/2"})", "", "", 0, 0, "1/2");
    row("disc a number", R"({"cd":1})", "", "", 0, 0, "", "disc");
    row("disc too long", R"({"cd":"11111111111111111"})", "", "", 0, 0, "", "disc");
    // In the raw literal \n is a JSON escape, so the reader receives a real line break.
    row("disc with a control character", R"({"cd":"1\n2"})", "", "", 0, 0, "", "disc");
    row("track 1", R"({"no":1})", "", "", 0, 1, "");
    // 0 means no track was given and is no refusal, while -1 below is a value that cannot be used
    // and is named as refused.
    row("track 0", R"({"no":0})", "", "", 0, 0, "");
    row("track -1", R"({"no":-1})", "", "", 0, 0, "", "track");
    row("track 10^12", R"({"no":1000000000000})", "", "", 0, 0, "", "track");
    row("track largest 16-bit", R"({"no":65535})", "", "", 0, 65535, "");
    // In 16 bits 65536 would wrap round to 0 and pass for no track at all.
    row("track beyond 16 bits", R"({"no":65536})", "", "", 0, 0, "", "track");
    row("track a string", R"({"no":"3"})", "", "", 0, 0, "", "track");
    row("track a fraction", R"({"no":2.5})", "", "", 0, 0, "", "track");
    // 1 January 2000 00:00 UTC, and a millisecond before it: the year is UTC's, not the clock's zone.
    row("year starts in UTC", R"({"album":{"publishTime":946684800000}})", "", "", 2000, 0, "");
    row("year ends in UTC", R"({"album":{"publishTime":946684799999}})", "", "", 1999, 0, "");
    row("a leap day's last moment", R"({"album":{"publishTime":1709251199999}})", "", "", 2024, 0, "");
    row("a year's last moment", R"({"album":{"publishTime":1735689599999}})", "", "", 2024, 0, "");
    row("the next year's first", R"({"album":{"publishTime":1735689600000}})", "", "", 2025, 0, "");
    // One millisecond is enough to count as a date, whereas 0 in the next row means none was
    // given.
    row("the first day of 1970", R"({"album":{"publishTime":1}})", "", "", 1970, 0, "");
    row("publish time zero", R"({"album":{"publishTime":0}})", "", "", 0, 0, "");
    row("publish time negative", R"({"album":{"publishTime":-86400000}})", "", "", 0, 0, "", "year");
    row("publish time a string", R"({"album":{"publishTime":"1528944000000"}})", "", "", 0, 0, "", "year");
    row("publish time beyond 2^53", R"({"album":{"publishTime":9007199254740993}})", "", "", 0, 0, "", "year");
    // The number is exact, but lies some 285,000 years after 1970, so the year itself is what gets
    // refused.
    row("publish time 2^53, past year 9999", R"({"album":{"publishTime":9007199254740992}})", "", "", 0, 0, "", "year");
    // A mistyped cover is left out silently; year, track and disc are the facts named when
    // refused.
    row("cover not a string", R"({"album":{"picUrl":5}})", "", "", 0, 0, "");
    row("cover null", R"({"album":{"picUrl":null}})", "", "", 0, 0, "");
    // The address is the caller's to check; the reader keeps what the service wrote.
    row("cover not a web address", R"({"album":{"picUrl":"file:///etc/passwd"}})", "file:///etc/passwd", "", 0, 0, "");
    // The missing album costs just its own facts, and the track beside it is still read.
    row("album not an object", R"({"album":"x","no":2})", "", "", 0, 2, "");
    // The refused facts are listed in a fixed order, not in the order they have in the JSON.
    row("all refused", R"({"no":-3,"cd":7,"album":{"publishTime":"x"}})", "", "", 0, 0, "", "year, track, disc");
}

void TestSongMetadata::albumFacts()
{
    QFETCH(QByteArray, song);
    QFETCH(QStringList, facts);
    QCOMPARE(factTexts(albumFactsOf(songOf(song))), facts);
}

// The year is reckoned without QDateTime; across the years a tag takes it must agree with it.
void TestSongMetadata::yearMatchesTheCalendar()
{
    // 37 days, 7 hours and 12.345 seconds. The odd remainder lets the samples drift through months
    // and times of day, about 78,600 of them up to the end of 9999.
    constexpr qint64 Step = 37 * 86400000LL + 3600000 * 7 + 12345;
    const qint64 last = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
    // Starts at 1 because 0 is read as no date, where the calendar would say 1970.
    for (qint64 ms = 1; ms <= last; ms += Step) {
        // The largest value, about 2.5 * 10^14, is well below 2^53, so the conversion to double
        // loses nothing.
        const AlbumFacts facts = albumFactsOf(QJsonObject{{"album", QJsonObject{{"publishTime", double(ms)}}}});
        QCOMPARE(facts.year, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date().year());
    }
}

void TestSongMetadata::listAnswersCarryFacts()
{
    const QByteArray song = R"({"id":5,"name":"n","no":3,"cd":"2","album":{"name":"A","picUrl":"http://h/p.png",)"
                            R"("publishTime":1528944000000,"artists":[{"name":"X"}]}})";
    const QStringList expected{"http://h/p.png", "X", "2018", "3", "2", ""};
    const QList<ListedSong> found = searchReplySongs(jsonObjectFromBytes(R"({"result":{"songs":[)" + song + "]}}"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(factTexts(found[0].albumFacts), expected);
    // A playlist track's number is its own "no", wherever the playlist puts it.
    const QByteArray other = R"({"id":6,"name":"m","no":9})";
    const QList<ListedSong> tracks =
        playlistReplyTracks(jsonObjectFromBytes(R"({"result":{"tracks":[)" + other + "," + song + "]}}"));
    QCOMPARE(tracks.size(), 2);
    QCOMPARE(tracks[0].albumFacts.track, 9);
    // Second in the playlist, this song still has track 3, its own "no".
    QCOMPARE(factTexts(tracks[1].albumFacts), expected);
}

void TestSongMetadata::addresses_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("detail");
    QTest::addColumn<QByteArray>("lyric");
    // %5B and %5D are the square brackets around the id: ids is a list with one entry and has to
    // reach the service percent-encoded.
    QTest::newRow("http") << false << QByteArray("http://127.0.0.1:18080/api/song/detail/?id=186041&ids=%5B186041%5D")
                          << QByteArray("http://127.0.0.1:18080/api/song/lyric?id=186041&lv=1&kv=1&tv=-1");
    QTest::newRow("https") << true << QByteArray("https://127.0.0.1:18080/api/song/detail/?id=186041&ids=%5B186041%5D")
                           << QByteArray("https://127.0.0.1:18080/api/song/lyric?id=186041&lv=1&kv=1&tv=-1");
}

void TestSongMetadata::addresses()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, detail);
    QFETCH(QByteArray, lyric);
    // The settings are shared by the whole process, so they are kept here and put back before the
    // slot ends.
    const HostSettings before = hostSettings();
    HostSettings settings = before;
    settings.serviceTls = tls;
    setHostSettings(settings);
    const QByteArray detailSent = songDetailAddress(QStringLiteral("127.0.0.1:18080"), QStringLiteral("186041")).toEncoded();
    const QByteArray lyricSent = songLyricAddress(QStringLiteral("127.0.0.1:18080"), QStringLiteral("186041")).toEncoded();
    // Restored ahead of the comparisons: a failing QCOMPARE returns at once and would leave the
    // changed settings to the next row.
    setHostSettings(before);
    QCOMPARE(detailSent, detail);
    QCOMPARE(lyricSent, lyric);
}

void TestSongMetadata::detailFacts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("facts");
    // The facts of a song that has none. In the rows marked as not read they merely fill the
    // column, as detailFacts compares facts only when there are some.
    const QStringList none{"", "", "0", "0", "", ""};
    QTest::newRow("first song") << QByteArray(R"({"songs":[{"no":4,"album":{"picUrl":"http://h/a.jpg"}},{"no":5}],"code":200})")
                                << true << QStringList{"http://h/a.jpg", "", "0", "4", "", ""};
    // A song without facts is an answer all the same, and must differ from a body that could not
    // be read.
    QTest::newRow("song without facts") << QByteArray(R"({"songs":[{"id":1}]})") << true << none;
    QTest::newRow("not JSON") << QByteArray("<html><body>502</body></html>") << false << none;
    QTest::newRow("empty body") << QByteArray() << false << none;
    QTest::newRow("no songs") << QByteArray(R"({"code":200})") << false << none;
    QTest::newRow("empty songs") << QByteArray(R"({"songs":[]})") << false << none;
    QTest::newRow("songs not an array") << QByteArray(R"({"songs":{"no":1}})") << false << none;
    // Only the first element counts. The reader does not move on to the second, which could be
    // another song.
    QTest::newRow("first song not an object") << QByteArray(R"({"songs":[7,{"no":1}]})") << false << none;
    QTest::newRow("cut off") << QByteArray(R"({"songs":[{"no":4,"album":{"picUrl":"http://h/a.jp)") << false << none;
}

void TestSongMetadata::detailFacts()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, read);
    QFETCH(QStringList, facts);
    const std::optional<AlbumFacts> detail = songDetailFacts(body);
    QCOMPARE(detail.has_value(), read);
    if (detail)
        QCOMPARE(factTexts(*detail), facts);
}

void TestSongMetadata::lyricAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("lyrics");
    QTest::newRow("lyrics") << lyricAnswerWith(R"("[00:01.00]夜色\n[00:02.50]Night")") << QString("[00:01.00]夜色\n[00:02.50]Night");
    // The flag outweighs the text beside it.
    QTest::newRow("nolyric") << QByteArray(R"({"nolyric":true,"lrc":{"lyric":"[00:01.00]x"},"code":200})") << QString();
    QTest::newRow("nolyric false") << QByteArray(R"({"nolyric":false,"lrc":{"lyric":"a"}})") << QString("a");
    QTest::newRow("empty text") << lyricAnswerWith(R"("")") << QString();
    QTest::newRow("lyric not a string") << lyricAnswerWith("12") << QString();
    QTest::newRow("no lrc") << QByteArray(R"({"code":200})") << QString();
    QTest::newRow("not JSON") << QByteArray("<html>404</html>") << QString();
    QTest::newRow("empty body") << QByteArray() << QString();
    // Each bad byte becomes a replacement character of its own. The blank before b also ends the
    // escape \xfe, which would otherwise take in the b as a further hex digit.
    QTest::newRow("invalid UTF-8 cleaned") << lyricAnswerWith("\"[00:01.00]a\xff\xfe b\"") << QString("[00:01.00]a\uFFFD\uFFFD b");
    // The length is spelled out because a QByteArray made from a plain literal would end at the
    // NUL: 15 bytes, both quotation marks and the NUL included.
    QTest::newRow("NUL bytes dropped") << lyricAnswerWith(QByteArray("\"[00:01.00]a\0b\"", 15)) << QString("[00:01.00]ab");
    // This NUL comes into being when the JSON is decoded, so removing zero bytes from the body
    // alone would miss it.
    QTest::newRow("escaped NUL dropped") << lyricAnswerWith(R"("a\u0000b")") << QString("ab");
    QTest::newRow("lone surrogate cleaned") << lyricAnswerWith(R"("a\ud800b")") << QString("a\uFFFDb");
    QTest::newRow("byte order mark dropped") << lyricAnswerWith(R"("\ufeff[00:01.00]a")") << QString("[00:01.00]a");
}

void TestSongMetadata::lyricAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, lyrics);
    QCOMPARE(lyricAnswerText(body), lyrics);
}

void TestSongMetadata::lyricAnswerBound()
{
    // Just within the bound the answer is read; one byte beyond it, only its first MiB, which is
    // no whole JSON answer.
    const QByteArray head = R"({"lrc":{"lyric":")";
    const QByteArray tail = R"("}})";
    // The filler takes what head and tail leave free, so the whole answer is exactly as long as
    // the bound.
    QByteArray within = head + QByteArray(MaxLyricAnswerBytes - head.size() - tail.size(), 'a') + tail;
    QCOMPARE(within.size(), MaxLyricAnswerBytes);
    QCOMPARE(lyricAnswerText(within).size(), MaxLyricAnswerBytes - head.size() - tail.size());
    // One more filler byte pushes the last closing brace past the bound.
    QByteArray beyond = head + QByteArray(MaxLyricAnswerBytes + 1 - head.size() - tail.size(), 'a') + tail;
    QCOMPARE(lyricAnswerText(beyond), QString());
}

void TestSongMetadata::plainLyrics_data()
{
    QTest::addColumn<QString>("lrc");
    QTest::addColumn<QString>("plain");
    // The line break at the very end goes as well.
    QTest::newRow("timed lines") << "[00:01.00]第一行\n[00:02.50]Second line\n" << "第一行\nSecond line";
    QTest::newRow("tag lines go") << "[ti:Title]\n[ar:Artist]\n[offset:+100]\n[by:]\n[00:01.00]a" << "a";
    QTest::newRow("several stamps on a line") << "[00:01.00][01:10.20] chorus" << "chorus";
    // Minutes may have one digit or three, the fraction may be missing, and a colon may stand
    // before it in place of the point.
    QTest::newRow("stamp forms") << "[1:02]a\n[01:02:03]b\n[100:00.123]c" << "a\nb\nc";
    QTest::newRow("word stamps") << "[00:01.00]<00:01.00>wo<00:01.50>rds" << "words";
    // Word stamps have to go before the line's start is judged, or the line stamp behind one would
    // be left in the text.
    QTest::newRow("word stamp before a line stamp") << "<00:01.00>[00:02.00]x" << "x";
    QTest::newRow("CRLF") << "[00:01.00]a\r\n[00:02.00]b\r\n" << "a\nb";
    // Three lines in a row are blank once their stamps are gone. They shrink to one, and the blank
    // lines at the end vanish.
    QTest::newRow("blank runs shrink") << "[00:01.00]a\n[00:02.00]\n\n[00:03.00]\n[00:04.00]b\n\n" << "a\n\nb";
    QTest::newRow("leading blanks go") << "\n[00:00.00]\n[00:01.00]a" << "a";
    // Square brackets alone do not make a stamp or a tag; such text is kept whole.
    QTest::newRow("untimed text stays") << "plain words\n[not a stamp] here" << "plain words\n[not a stamp] here";
    QTest::newRow("empty") << "" << "";
}

void TestSongMetadata::plainLyrics()
{
    QFETCH(QString, lrc);
    QFETCH(QString, plain);
    QCOMPARE(lyricsWithoutTimeStamps(lrc), plain);
}

QTEST_APPLESS_MAIN(TestSongMetadata)
#include "tst_songmetadata.moc"
