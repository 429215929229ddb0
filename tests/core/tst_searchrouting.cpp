// SPDX-License-Identifier: MIT
#include "songlist/searchrouting.h"

#include <QTest>

// Checks, row by row, which typed texts playlistIdFromText takes for a playlist link and which it
// leaves as a keyword. route_data fills a table with a text, the expected verdict and the expected
// id. QtTest then calls route once per row, which compares whether the returned optional holds a
// value and, for a link, the id inside it. The rows share no state, so a new one can go anywhere
// in the table.
class TestSearchRouting : public QObject
{
    Q_OBJECT

private slots:
    void route_data();
    void route();
};

void TestSearchRouting::route_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isPlaylist");
    QTest::addColumn<QString>("playlistId");

    QTest::newRow("keyword") << "海阔天空 Beyond" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("capital ID is a keyword") << "VIDEO ID 12345" << false << "";
    QTest::newRow("video") << "video" << false << "";
    QTest::newRow("midnight") << "midnight" << false << "";
    QTest::newRow("David") << "David" << false << "";
    QTest::newRow("kids") << "kids" << false << "";
    // Long keywords with "id" far into them once went to the playlist import.
    QTest::newRow("long keyword ending in David") << "harbour lights ensemble tidewater david" << false << "";
    QTest::newRow("long keyword with id=") << "harbour lights ensemble tidewater id=5" << false << "";
    QTest::newRow("the word playlist") << "summer playlist" << false << "";
    // The word and a numbered id= are both here, yet apart: "playlist id=123" stays a keyword,
    // while "playlist?id=123" below is a link.
    QTest::newRow("playlist and a bare id") << "playlist id=123" << false << "";
    QTest::newRow("id= before playlist") << "?id=123 playlist" << false << "";
    QTest::newRow("id= without digits") << "http://host.test/#/playlist?id=abc" << false << "";
    QTest::newRow("id= with nothing after") << "playlist?id=" << false << "";
    // "userid=9" contains "id=9", so a plain substring search would wrongly open playlist 9.
    QTest::newRow("userid only") << "http://host.test/playlist?userid=9" << false << "";
    QTest::newRow("capital PLAYLIST") << "HOST/#/PLAYLIST?ID=123" << false << "";
    QTest::newRow("song link") << "http://host.test/#/song?id=186001" << false << "";

    QTest::newRow("link with scheme and fragment")
        << "http://127.0.0.1:18080/#/playlist?id=24381616" << true << "24381616";
    QTest::newRow("https link") << "https://host.test/#/my/playlist?id=24381616" << true << "24381616";
    QTest::newRow("host without scheme") << "host.test/#/playlist?id=123" << true << "123";
    QTest::newRow("no scheme, no host") << "playlist?id=123" << true << "123";
    QTest::newRow("userid after") << "http://host.test/playlist?id=123&userid=9" << true << "123";
    QTest::newRow("userid before") << "http://host.test/playlist?userid=9&id=123" << true << "123";
    QTest::newRow("other parameter after") << "playlist?id=123456789&abc=123" << true << "123456789";
    QTest::newRow("digits end at the first other character") << "playlist?id=77x88" << true << "77";
    QTest::newRow("trailing blank") << "playlist?id=42 " << true << "42";
    QTest::newRow("text around the link") << "listen: host.test/#/playlist?id=8 now" << true << "8";
    QTest::newRow("first id= without digits skipped") << "playlist?id=&id=31415926" << true << "31415926";
    // The id is handled as text; a trip through an integer would turn "007" into "7".
    QTest::newRow("leading zeros kept") << "playlist?id=007" << true << "007";
    // QChar::isDigit accepts full-width digits, so the reader has to test for 0 to 9 itself.
    QTest::newRow("full-width digits are not digits") << "playlist?id=１２３" << false << "";
}

void TestSearchRouting::route()
{
    QFETCH(QString, text);
    QFETCH(bool, isPlaylist);
    QFETCH(QString, playlistId);
    const std::optional<QString> id = playlistIdFromText(text);
    QCOMPARE(id.has_value(), isPlaylist);
    // QCOMPARE returns from the slot on a mismatch, so the optional is dereferenced only once it
    // is known to hold a value.
    if (isPlaylist)
        QCOMPARE(*id, playlistId);
}

QTEST_APPLESS_MAIN(TestSearchRouting)
#include "tst_searchrouting.moc"
