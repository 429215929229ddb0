// SPDX-License-Identifier: MIT
// What a partial or saved file is of, through the window against the stand-in: a namesake's
// partial file is never continued, a song changed on the service between two answers comes
// whole, the quality of a saved song is its tag's, and a saved file deleted meanwhile is fetched.
#include "app/mainwindow.h"
#include "download/downloadfiles.h"
#include "download/durablefile.h"
#include "download/songtags.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/savedsong.h"
#include "support/songoutcome.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {
constexpr int BatchTimeoutMs = 20000;
const QString Idle = QStringLiteral("下载");

QString idText(std::int64_t id)
{
    return QString::number(id);
}

QAbstractItemModel *shownModel(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model();
}

int rowOfSong(MainWindow *window, const QString &id)
{
    for (int row = 0; row < shownModel(window)->rowCount(); ++row) {
        if (itemDataFromVariant(shownModel(window)->index(row, 0).data(SongRole)).id == id)
            return row;
    }
    return -1;
}

void listSongs(MainWindow *window, const QStringList &ids)
{
    AppFixture::search(window, QStringLiteral("song-") + ids.join(QLatin1Char(',')));
    QTRY_COMPARE_WITH_TIMEOUT(shownModel(window)->rowCount(), ids.size(), BatchTimeoutMs);
}

// Selects the song, sets the quality switch and presses "下载"; does not wait.
void askFor(MainWindow *window, const QString &id, bool highQuality)
{
    AppFixture::widget<QCheckBox>(window, "checkBox")->setChecked(highQuality);
    auto *view = AppFixture::widget<QListView>(window, "listView");
    view->selectionModel()->select(shownModel(window)->index(rowOfSong(window, id), 0),
                                   QItemSelectionModel::ClearAndSelect);
    QTest::mouseClick(AppFixture::widget<QPushButton>(window, "pushButton"), Qt::LeftButton);
}

bool batchEnded(MainWindow *window)
{
    return AppFixture::widget<QPushButton>(window, "pushButton")->text() == Idle;
}

QByteArray served(AppFixture &fx, std::int64_t id, bool highQuality = false)
{
    return QByteArray::fromStdString(fx.server().audioBytes(idText(id).toStdString(), highQuality));
}

QString songPath(AppFixture &fx, std::int64_t id, bool highQuality = false)
{
    standin::SongRecord song;
    fx.server().findSong(id, &song);
    ItemData item;
    item.id = idText(id);
    item.name = QString::fromStdString(song.name);
    return QStringLiteral("Miusc/") + savedFileName(fx.server(), item, highQuality);
}

QVector<standin::RecordedRequest> audioGets(AppFixture &fx, std::int64_t id, bool highQuality = false)
{
    return fx.requests((highQuality ? QStringLiteral("/audio/hq/") : QStringLiteral("/audio/")) + idText(id) + ".mp3");
}

QByteArray header(const standin::RecordedRequest &request, const char *name)
{
    return QByteArray::fromStdString(request.header(name));
}

} // namespace

class TestPartialIdentity : public QObject
{
    Q_OBJECT

private slots:
    void namesakeStartsOver_data();
    void namesakeStartsOver();
    void changedSongComesWhole();
    void otherTotalStartsOver();
    void qualityIsTheTags();
    void deletedSavedSongIsFetched();
};

void TestPartialIdentity::namesakeStartsOver_data()
{
    QTest::addColumn<bool>("writeTags");
    QTest::newRow("tags on") << true;
    QTest::newRow("tags off") << false;
}

// Two songs of one title by one artist share a file name, and with tags on a room of one size:
// the second one asked for must not continue what the first left.
void TestPartialIdentity::namesakeStartsOver()
{
    QFETCH(bool, writeTags);
    AppFixture fx;
    HostSettings settings = hostSettings();
    settings.writeTags = writeTags;
    setHostSettings(settings);
    const QStringList ids{idText(standin::NamesakeSong), idText(standin::OtherNamesakeSong)};
    const QString path = songPath(fx, standin::NamesakeSong);
    QCOMPARE(songPath(fx, standin::OtherNamesakeSong), path);
    {
        auto earlier = fx.makeWindow();
        listSongs(earlier.get(), ids);
        askFor(earlier.get(), ids.first(), false);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partialFilePath(path)).size() > 2048, BatchTimeoutMs);
    }
    QVERIFY(QFile::exists(partialFilePath(path)));
    // Without the queue it left, the next run does not continue the first song by itself.
    QVERIFY(QFile::remove(QStringLiteral("queue.journal")));

    auto window = fx.makeWindow();
    listSongs(window.get(), ids);
    askFor(window.get(), ids.last(), false);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(window.get()), BatchTimeoutMs);

    const auto gets = audioGets(fx, standin::OtherNamesakeSong);
    QCOMPARE(gets.size(), 1);
    QCOMPARE(header(gets.first(), "Range"), QByteArray());
    const QByteArray audio = served(fx, standin::OtherNamesakeSong);
    QVERIFY(audio != served(fx, standin::NamesakeSong));
    if (writeTags) {
        QCOMPARE(audioAfterTag(path), audio);
        QCOMPARE(readSongIdentity(path).songId, ids.last());
    } else {
        QCOMPARE(readWholeFile(path), audio);
    }
    QVERIFY(!QFile::exists(partialFilePath(path)));
    QVERIFY(!QFile::exists(partialStatePath(path)));
}

// The first answer is cut halfway; by the retry the service holds another take of the song, of
// the same length. The retry names the first answer's ETag, and gets the new take whole.
void TestPartialIdentity::changedSongComesWhole()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString id = idText(standin::ChangingSong);
    listSongs(window.get(), {id});

    askFor(window.get(), id, false);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(window.get()), BatchTimeoutMs);

    // Two attempts, each asking the media redirect first. When the reset reaches Qt's HTTP client
    // before the cut answer's bytes are read, the client sends that GET once more by itself and
    // drops the copy with the failed reply: the attempts' GETs are the first and the last.
    QCOMPARE(fx.requests(QStringLiteral("/song/media/outer/url")).size(), 2);
    const auto gets = audioGets(fx, standin::ChangingSong);
    QVERIFY2(gets.size() == 2 || gets.size() == 3, qPrintable(QString::number(gets.size())));
    for (int i = 0; i + 1 < gets.size(); ++i)
        QCOMPARE(header(gets.at(i), "Range"), QByteArray());
    QVERIFY(header(gets.last(), "Range").startsWith("bytes="));
    QCOMPARE(header(gets.last(), "If-Range"), QByteArray("\"take-1\""));
    // No server may compress audio and so move the offsets of a range.
    for (const auto &get : gets)
        QCOMPARE(header(get, "Accept-Encoding"), QByteArray("identity"));
    QCOMPARE(audioAfterTag(songPath(fx, standin::ChangingSong)), served(fx, standin::ChangingSong));
}

// A killed run kept what its answer said of the song's size; a 206 that tells another total is
// another song's rest, and the song starts over.
void TestPartialIdentity::otherTotalStartsOver()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const std::int64_t song = standin::ShortSongBase + 1;
    const QString id = idText(song);
    listSongs(window.get(), {id});
    const QByteArray audio = served(fx, song);
    const QString path = songPath(fx, song);
    const QStringList artistNames = shownModel(window.get())->index(0, 0).data(ArtistNamesRole).toStringList();
    const ItemData item = AppFixture::listedSong(window.get());
    const QByteArray room = tagRoom({item.name, artistNames, item.album, id, false});
    QVERIFY(leavePartialFile(path, room + audio.left(1000), id, false, room.size(), audio.size() + 1));

    askFor(window.get(), id, false);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(window.get()), BatchTimeoutMs);

    const auto gets = audioGets(fx, song);
    QCOMPARE(gets.size(), 2);
    QCOMPARE(header(gets.at(0), "Range"), QByteArray("bytes=1000-"));
    QCOMPARE(header(gets.at(1), "Range"), QByteArray());
    QCOMPARE(audioAfterTag(path), audio);
}

// A normal-quality song titled "Clip (HD)" is saved under a name that ends as a high-quality
// name does; asked for again, only its tag tells which quality it holds.
void TestPartialIdentity::qualityIsTheTags()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const std::int64_t song = standin::HdTitleSong;
    const QString id = idText(song);
    listSongs(window.get(), {id});
    askFor(window.get(), id, false);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(window.get()), BatchTimeoutMs);
    const QString normal = songPath(fx, song);
    QVERIFY2(normal.endsWith(QLatin1String("Clip (HD).mp3")), qPrintable(normal));
    QCOMPARE(readSongIdentity(normal).quality, SongQuality::Normal);

    // Saved: no request.
    askFor(window.get(), id, false);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(window.get()), BatchTimeoutMs);
    QCOMPARE(audioGets(fx, song).size(), 1);

    // Not saved in high quality: fetched.
    askFor(window.get(), id, true);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(window.get()), BatchTimeoutMs);
    QCOMPARE(audioGets(fx, song, true).size(), 1);
    const QString high = songPath(fx, song, true);
    QCOMPARE(audioAfterTag(high), served(fx, song, true));
    QCOMPARE(readSongIdentity(high).quality, SongQuality::High);
    QCOMPARE(audioAfterTag(normal), served(fx, song));
}

// The folder is read when a batch begins; a song appended to the running batch whose file was
// deleted since is fetched again, not reported saved.
void TestPartialIdentity::deletedSavedSongIsFetched()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString slow = idText(standin::NamesakeSong);
    const QString saved = idText(standin::HdTitleSong);
    listSongs(window.get(), {slow, saved});
    askFor(window.get(), saved, false);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(window.get()), BatchTimeoutMs);
    const QString path = songPath(fx, standin::HdTitleSong);
    QVERIFY(QFile::exists(path));

    askFor(window.get(), slow, false);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(partialFilePath(songPath(fx, standin::NamesakeSong))), BatchTimeoutMs);
    QVERIFY(QFile::remove(path));
    askFor(window.get(), saved, false);
    QTRY_VERIFY_WITH_TIMEOUT(batchEnded(window.get()), BatchTimeoutMs);

    QCOMPARE(audioGets(fx, standin::HdTitleSong).size(), 2);
    QCOMPARE(audioAfterTag(path), served(fx, standin::HdTitleSong));
}

QTEST_MAIN(TestPartialIdentity)
#include "tst_partialidentity.moc"
