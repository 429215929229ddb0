// SPDX-License-Identifier: MIT
#include "songlist/searchrouting.h"

#include <QTest>

// Checks which search texts count as playlist links and which id is read out of them. Qt Test runs
// route once per row of route_data, and the rows sit around position 30: an "id" starting earlier
// leaves the text a keyword, one starting there or later makes it a playlist.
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

    // 60 characters: the first "id" from position 30 on at 40, the first "&" from 30 on at 52.
    const QString link = QStringLiteral("https://host.test/#/my/playlist?xyz=1").leftJustified(40, 'x')
        + QStringLiteral("id=123456789&abc=123");

    QTest::newRow("keyword") << "海阔天空 Beyond" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("capital ID is a keyword") << "VIDEO ID 12345" << false << "";
    QTest::newRow("video") << "video" << false << "";
    QTest::newRow("midnight") << "midnight" << false << "";
    QTest::newRow("David") << "David" << false << "";
    QTest::newRow("kids") << "kids" << false << "";
    QTest::newRow("id with & before 30") << "id&x" << false << "";
    QTest::newRow("29-character link") << "http://h.test/#/p?id=12345678" << false << "";
    // The "i" is at 29 and the "d" at 30, so a search starting at 30 no longer finds the pair.
    QTest::newRow("id at 29, reaching 30") << QString(29, 'x') + "id=5" << false << "";
    QTest::newRow("id before and after 30") << "kids " + QString(25, 'x') + "id=7" << true << "7";
    QTest::newRow("id at 30") << QString(30, 'x') + "id=5" << true << "5";
    QTest::newRow("60-character link") << link << true << "123456789";
    QTest::newRow("id after 30, no &") << "https://host.test/#/my/playlist?id=24381616" << true << "24381616";
    // The "&" at 30 lies before the id's digits, which begin at 34, so it must not end the id.
    QTest::newRow("& from 30 on but before start") << QString(30, 'x') + "&id=5" << true << "5";
    QTest::newRow("& only before 30") << "&" + QString(29, 'x') + "id=5" << true << "5";
    // A playlist with an empty id is still a playlist: has_value() is true and the text is "".
    QTest::newRow("id at the very end") << QString(30, 'x') + "id" << true << "";
    QTest::newRow("start past the end") << QString(31, 'x') + "id" << true << "";
    QTest::newRow("& right after id") << QString(30, 'x') + "id&" << true << "";
}

void TestSearchRouting::route()
{
    QFETCH(QString, text);
    QFETCH(bool, isPlaylist);
    QFETCH(QString, playlistId);
    const std::optional<QString> id = playlistIdFromText(text);
    // QCOMPARE leaves the function on a mismatch, so *id below is reached only when it holds a
    // value.
    QCOMPARE(id.has_value(), isPlaylist);
    if (isPlaylist)
        QCOMPARE(*id, playlistId);
}

QTEST_APPLESS_MAIN(TestSearchRouting)
#include "tst_searchrouting.moc"
