// SPDX-License-Identifier: MIT
// The song list controller on its own, without a window, against the stand-in: which answer
// owns the list, what the line under it says, the later pages and the import's playlist file.
#include "service/hostsettings.h"
#include "service/qwyydownload.h"
#include "songlist/itemdata.h"
#include "songlist/songfiltermodel.h"
#include "songlist/songlistcontroller.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
constexpr int AnswerTimeoutMs = 20000;
const QString Searching = QStringLiteral("正在搜索…");

QStringList listedNames(const SongListController &list)
{
    QStringList names;
    const QAbstractItemModel *model = list.filterModel();
    for (int row = 0; row < model->rowCount(); ++row)
        names << itemDataFromVariant(model->index(row, 0).data(SongRole)).name;
    return names;
}

QString songOf(std::int64_t id)
{
    return QStringLiteral("song-%1").arg(id);
}

// The title of the one song the stand-in's "song-ID" finds.
QString nameOf(AppFixture &fx, std::int64_t id)
{
    standin::SongRecord record;
    if (!fx.server().findSong(id, &record))
        return QString();
    return QString::fromStdString(record.name);
}

// The manager of the list's pending search or import, which the list hears before any later listener.
QNetworkAccessManager *answeringManager(SongListController &list, bool import)
{
    QObject *owner = import ? static_cast<QObject *>(&list) : list.findChild<QWyyDownload *>();
    return owner ? owner->findChild<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString playlistLink(std::int64_t id)
{
    return QStringLiteral("http://127.0.0.1:18080/#/playlist?id=%1").arg(id);
}
} // namespace

class TestSongListController : public QObject
{
    Q_OBJECT

private slots:
    void searchDoesNotWait();
    void staleAnswerIsDropped_data();
    void staleAnswerIsDropped();
    void answerReadAfterANewerSearchIsDropped_data();
    void answerReadAfterANewerSearchIsDropped();
    void smallAnswerIsTakenAtOnce_data();
    void smallAnswerIsTakenAtOnce();
    void lineTellsTheAnswer_data();
    void lineTellsTheAnswer();
    void laterPagesAppend();
    void importNamesThePlaylistFile();
    void rowsCarryAlbumFacts_data();
    void rowsCarryAlbumFacts();
};

void TestSongListController::searchDoesNotWait()
{
    AppFixture fx;
    SongListController list(nullptr);
    QSignalSpy replaced(&list, &SongListController::listReplaced);
    list.search(QStringLiteral("fault-delay-1000"));
    // Back before the answer: the request is on the way and nothing is listed yet.
    QVERIFY(list.isWaiting());
    QCOMPARE(replaced.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(replaced.count(), 1, AnswerTimeoutMs);
    QVERIFY(!list.isWaiting());
    QVERIFY(list.filterModel()->rowCount() > 0);
    QCOMPARE(fx.requests(QStringLiteral("/api/search/get/web")).size(), 1);
}

void TestSongListController::staleAnswerIsDropped_data()
{
    QTest::addColumn<QString>("slow"); // asked for first, answered last
    QTest::newRow("keyword search") << "fault-delay-1500";
    QTest::newRow("playlist import") << playlistLink(standin::faultId(standin::PlaylistFaultBase, standin::Fault::Delay, 1500));
}

void TestSongListController::staleAnswerIsDropped()
{
    QFETCH(QString, slow);
    AppFixture fx;
    SongListController list(nullptr);
    QSignalSpy replaced(&list, &SongListController::listReplaced);
    QSignalSpy line(&list, &SongListController::lineChanged);
    list.search(slow);
    const std::int64_t song = 186002;
    list.search(songOf(song));
    QTRY_COMPARE_WITH_TIMEOUT(replaced.count(), 1, AnswerTimeoutMs);
    QCOMPARE(listedNames(list), QStringList(nameOf(fx, song)));
    // The slow answer has come and gone once no search object nor import reply is left.
    const int before = fx.requests().size();
    QTRY_VERIFY_WITH_TIMEOUT(list.findChildren<QWyyDownload *>().isEmpty()
                                 && list.findChildren<QNetworkReply *>().isEmpty(), AnswerTimeoutMs);
    QCOMPARE(fx.requests().size(), before);
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(listedNames(list), QStringList(nameOf(fx, song)));
    QVERIFY(list.playlistFile().isEmpty());
    // Two "searching" lines, then the one of the answer that owns the list, nothing after.
    QCOMPARE(line.count(), 3);
    QCOMPARE(line.at(2).at(0).toString(), QString());
    QVERIFY(!list.isWaiting());
}

void TestSongListController::answerReadAfterANewerSearchIsDropped_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("import");
    // Answers large enough to be read on workers: a small one is taken before the second search.
    QTest::newRow("keyword search") << "fault-huge-2000" << false;
    QTest::newRow("playlist import") << playlistLink(88002000) << true;
}

void TestSongListController::answerReadAfterANewerSearchIsDropped()
{
    QFETCH(QString, first);
    QFETCH(bool, import);
    AppFixture fx;
    SongListController list(nullptr);
    QSignalSpy replaced(&list, &SongListController::listReplaced);
    list.search(first);
    // The first answer has come whole; a second search starts in the same event, after the list
    // took the reply, so while the first answer is still being read.
    QNetworkAccessManager *manager = answeringManager(list, import);
    QVERIFY(manager);
    const std::int64_t second = 186002;
    bool secondAsked = false;
    connect(manager, &QNetworkAccessManager::finished, &list, [&] {
        secondAsked = true;
        list.search(songOf(second));
    });
    QTRY_VERIFY_WITH_TIMEOUT(secondAsked, AnswerTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(replaced.count(), 1, AnswerTimeoutMs);
    QCOMPARE(listedNames(list), QStringList(nameOf(fx, second)));
    // Nothing of the first answer comes after.
    QTRY_VERIFY_WITH_TIMEOUT(list.findChildren<QWyyDownload *>().isEmpty()
                                 && list.findChildren<QNetworkReply *>().isEmpty(), AnswerTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(listedNames(list), QStringList(nameOf(fx, second)));
    QVERIFY(list.playlistFile().isEmpty());
}

void TestSongListController::smallAnswerIsTakenAtOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("import");
    QTest::addColumn<int>("rows");
    QTest::newRow("keyword search") << songOf(186008) << false << 1;
    QTest::newRow("playlist import") << playlistLink(88000003) << true << 3;
}

// A short answer is read in the event that finished its reply, with no trip to a worker: the
// list is on screen by the time that event's next listener runs.
void TestSongListController::smallAnswerIsTakenAtOnce()
{
    QFETCH(QString, text);
    QFETCH(bool, import);
    QFETCH(int, rows);
    AppFixture fx;
    SongListController list(nullptr);
    QSignalSpy replaced(&list, &SongListController::listReplaced);
    list.search(text);
    QNetworkAccessManager *manager = answeringManager(list, import);
    QVERIFY(manager);
    int replacedWhenFinished = -1;
    connect(manager, &QNetworkAccessManager::finished, &list, [&] { replacedWhenFinished = replaced.count(); });
    QTRY_VERIFY_WITH_TIMEOUT(replacedWhenFinished >= 0, AnswerTimeoutMs);
    QCOMPARE(replacedWhenFinished, 1);
    QCOMPARE(list.filterModel()->rowCount(), rows);
}

void TestSongListController::lineTellsTheAnswer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tipHas"); // after the service host; empty: no tip at all
    QTest::addColumn<int>("rows");
    QTest::newRow("songs") << songOf(186002) << QString() << QString() << 1;
    QTest::newRow("none found") << "zzqx-nothing-matches" << "没有找到相关歌曲" << "没有找到相关歌曲" << 0;
    QTest::newRow("HTTP error") << "fault-500" << "音乐服务出错" << "HTTP 状态 500" << 0;
    QTest::newRow("HTTP 429") << "fault-429" << "无法识别服务的回答" << "HTTP 状态 429" << 0;
}

void TestSongListController::lineTellsTheAnswer()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(QString, tipHas);
    QFETCH(int, rows);
    AppFixture fx;
    SongListController list(nullptr);
    QSignalSpy lines(&list, &SongListController::lineChanged);
    list.search(text);
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.at(0).at(0).toString(), Searching);
    QTRY_COMPARE_WITH_TIMEOUT(lines.count(), 2, AnswerTimeoutMs);
    QCOMPARE(lines.at(1).at(0).toString(), line);
    const QString tip = lines.at(1).at(1).toString();
    if (tipHas.isEmpty()) {
        QCOMPARE(tip, QString());
    } else {
        QVERIFY2(tip.contains(hostSettings().serviceHost), qPrintable(tip));
        QVERIFY2(tip.contains(tipHas), qPrintable(tip));
    }
    QCOMPARE(list.filterModel()->rowCount(), rows);
    QCOMPARE(list.sourceCounts().netease, rows);
}

void TestSongListController::laterPagesAppend()
{
    AppFixture fx;
    SongListController list(nullptr);
    QSignalSpy replaced(&list, &SongListController::listReplaced);
    QSignalSpy appended(&list, &SongListController::rowsAppended);
    list.search(QStringLiteral("many-45"));
    QTRY_COMPARE_WITH_TIMEOUT(replaced.count(), 1, AnswerTimeoutMs);
    QCOMPARE(list.filterModel()->rowCount(), 30);
    QVERIFY(list.hasMorePages());
    const QAbstractItemModel *first = list.filterModel()->sourceModel();
    list.askNextPage();
    // One page at a time.
    list.askNextPage();
    QTRY_COMPARE_WITH_TIMEOUT(appended.count(), 1, AnswerTimeoutMs);
    QCOMPARE(list.filterModel()->sourceModel(), first);
    QCOMPARE(list.filterModel()->rowCount(), 45);
    QCOMPARE(list.listModel()->rowCount(), 45);
    QCOMPARE(list.sourceCounts().netease, 45);
    QVERIFY(!list.hasMorePages());
    const auto pages = fx.requests(QStringLiteral("/api/search/get/web"));
    QCOMPARE(pages.size(), 2);
    QVERIFY2(QString::fromStdString(pages.at(1).target).contains(QLatin1String("offset=30")), pages.at(1).target.c_str());
    // No page is left to ask for.
    list.askNextPage();
    QCOMPARE(fx.requests(QStringLiteral("/api/search/get/web")).size(), 2);
}

void TestSongListController::importNamesThePlaylistFile()
{
    AppFixture fx;
    // A row's marks come from outside: here every row is taken for saved, and the second track
    // for a failed download; each row of a song is known by its id.
    SongListController list([](const ItemData &record, const QStringList &) {
        QMap<int, QVariant> roles{{ProgressRole, ProgressBarWidth}};
        if (record.id == QLatin1String("186002"))
            roles.insert(FailureRole, QStringLiteral("传输中断"));
        return roles;
    });
    QSignalSpy replaced(&list, &SongListController::listReplaced);
    list.search(playlistLink(88000003));
    QTRY_COMPARE_WITH_TIMEOUT(replaced.count(), 1, AnswerTimeoutMs);
    QCOMPARE(list.filterModel()->rowCount(), 3);
    QVERIFY(!list.playlistFile().isEmpty());
    QCOMPARE(list.filterModel()->index(0, 0).data(ProgressRole).toInt(), ProgressBarWidth);
    const QVector<int> rows = list.rowsOfSong(QStringLiteral("186002"));
    QVERIFY(!rows.isEmpty());
    for (const int row : rows)
        QCOMPARE(list.listModel()->index(row, 0).data(FailureRole).toString(), QStringLiteral("传输中断"));
    // A keyword search's list has no playlist file.
    list.search(songOf(186002));
    QTRY_COMPARE_WITH_TIMEOUT(replaced.count(), 2, AnswerTimeoutMs);
    QVERIFY(list.playlistFile().isEmpty());
}

void TestSongListController::rowsCarryAlbumFacts_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("row");
    QTest::addColumn<qint64>("songId");
    QTest::newRow("searched, cover in the list") << songOf(186001) << 0 << qint64(186001);
    QTest::newRow("searched, album artists of its own") << QStringLiteral("song-186001,186032") << 1 << qint64(186032);
    QTest::newRow("searched, cover left to the detail") << songOf(186003) << 0 << qint64(186003);
    QTest::newRow("imported track") << playlistLink(31415926) << 4 << qint64(186041);
}

void TestSongListController::rowsCarryAlbumFacts()
{
    QFETCH(QString, search);
    QFETCH(int, row);
    QFETCH(qint64, songId);
    AppFixture fx;
    SongListController list(nullptr);
    QSignalSpy replaced(&list, &SongListController::listReplaced);
    list.search(search);
    QTRY_COMPARE_WITH_TIMEOUT(replaced.count(), 1, AnswerTimeoutMs);
    const QModelIndex index = list.filterModel()->index(row, 0);
    QCOMPARE(itemDataFromVariant(index.data(SongRole)).id, QString::number(songId));
    QVERIFY(index.data(AlbumFactsRole).canConvert<AlbumFacts>());
    const AlbumFacts facts = index.data(AlbumFactsRole).value<AlbumFacts>();

    standin::SongRecord record;
    QVERIFY(fx.server().findSong(songId, &record));
    QCOMPARE(facts.track, int(record.track));
    QCOMPARE(facts.disc, QString::fromStdString(record.disc));
    QCOMPARE(facts.coverUrl, record.coverInDetail ? QString() : QString::fromStdString(fx.server().coverUrl(record.cover)));
    QStringList albumArtists;
    for (const standin::ArtistRecord &artist : record.albumArtists.empty() ? record.artists : record.albumArtists) {
        albumArtists << QString::fromStdString(artist.name);
        if (record.albumArtists.empty())
            break;
    }
    QCOMPARE(facts.albumArtists, albumArtists);
    QVERIFY(facts.year >= 2017);
}

QTEST_MAIN(TestSongListController)
#include "tst_songlistcontroller.moc"
