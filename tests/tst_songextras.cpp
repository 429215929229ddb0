// SPDX-License-Identifier: MIT
// Saved songs with their album's cover, lyrics, album artists, year, track and disc, through the
// window and the stand-in: what TagLib reads back, the .lrc beside the song, the requests asked
// (the detail only for a cover the list lacks, each cover once a batch), each bad input leaving
// its part out with one trace line, the settings off asking nothing, a partial file of an older
// room continued in it.
#include "app/mainwindow.h"
#include "download/downloadfiles.h"
#include "download/songtags.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/savedsong.h"
#include "support/songoutcome.h"
#include "support/tagfields.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTest>

namespace {
constexpr int BatchTimeoutMs = 30000;
const QString Folder = QStringLiteral("./Miusc/");

QAbstractItemModel *shownModel(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model();
}

// Lists the songs (a "song-ID,ID" search) and downloads all of them in one batch.
void downloadListed(MainWindow *window, const QString &listing, bool highQuality)
{
    AppFixture::search(window, listing);
    QTRY_VERIFY_WITH_TIMEOUT(shownModel(window)->rowCount() > 0, BatchTimeoutMs);
    AppFixture::widget<QCheckBox>(window, "checkBox")->setChecked(highQuality);
    AppFixture::widget<QListView>(window, "listView")->selectAll();
    auto *button = AppFixture::widget<QPushButton>(window, "pushButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), BatchTimeoutMs);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString lyricsFileOf(const QString &songPath)
{
    return songPath.left(songPath.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".lrc");
}

standin::SongRecord record(AppFixture &fx, std::int64_t id)
{
    standin::SongRecord song;
    fx.server().findSong(id, &song);
    return song;
}

ItemData itemOf(const standin::SongRecord &song)
{
    ItemData item;
    item.id = QString::number(song.id);
    item.name = QString::fromStdString(song.name);
    return item;
}

QString savedPath(AppFixture &fx, const standin::SongRecord &song, bool highQuality)
{
    return Folder + savedFileName(fx.server(), itemOf(song), highQuality);
}

// What the stand-in tells of the album: its own artists, else the song's first; the UTC year of
// the publish time its lists carry.
QString albumArtistsOf(const standin::SongRecord &song)
{
    QStringList names;
    for (const standin::ArtistRecord &artist : song.albumArtists.empty() ? song.artists : song.albumArtists) {
        names << QString::fromStdString(artist.name);
        if (song.albumArtists.empty())
            break;
    }
    return names.join(QLatin1Char('|'));
}

int countOf(AppFixture &fx, const QString &prefix)
{
    return fx.requests(prefix).size();
}

// The trace lines that hold a text, counted while a test runs.
QStringList g_trace;
QtMessageHandler g_previousHandler = nullptr;

void traceCatcher(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "quavel.trace")
        g_trace << message;
    else
        g_previousHandler(type, context, message);
}

int traced(const QString &text)
{
    return int(std::count_if(g_trace.cbegin(), g_trace.cend(), [&text](const QString &line) { return line.contains(text); }));
}

void setExtras(bool cover, bool lyrics)
{
    HostSettings settings = hostSettings();
    settings.cover = cover;
    settings.lyrics = lyrics;
    setHostSettings(settings);
}
} // namespace

class TestSongExtras : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void everythingReadBack_data();
    void everythingReadBack();
    void badInput_data();
    void badInput();
    void dirtyLyricsCleaned();
    void settingsOff_data();
    void settingsOff();
    void coverOncePerBatch();
    void partialFromBeforeKeepsItsRoom();
};

void TestSongExtras::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("quavel.trace.debug=true"));
    g_previousHandler = qInstallMessageHandler(traceCatcher);
}

void TestSongExtras::init()
{
    g_trace.clear();
}

void TestSongExtras::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void TestSongExtras::everythingReadBack_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("highQuality");
    QTest::newRow("a JPEG of 300 px, lyrics") << qint64(186001) << false;
    QTest::newRow("a PNG of 1000 px, lyrics, high quality") << qint64(186002) << true;
    QTest::newRow("a PNG of 2000 px, over 8 MiB") << qint64(186004) << false;
    QTest::newRow("a JPEG of 2000 px, scaled, high quality") << qint64(186010) << true;
    QTest::newRow("the cover from the detail, no lyrics") << qint64(186003) << false;
    QTest::newRow("album artists of its own, disc 1/2") << qint64(186031) << false;
    QTest::newRow("disc 01") << qint64(186020) << false;
}

void TestSongExtras::everythingReadBack()
{
    QFETCH(qint64, id);
    QFETCH(bool, highQuality);
    AppFixture fx;
    auto window = fx.makeWindow();
    const standin::SongRecord song = record(fx, id);
    QVERIFY(song.id == id && !song.cover.empty());
    fx.server().clearRequests();

    downloadListed(window.get(), QStringLiteral("song-%1").arg(id), highQuality);

    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, itemOf(song), highQuality)), outcomeName(SongOutcome::Saved));
    const QString path = savedPath(fx, song, highQuality);
    const TagFields tags = readTagFields(path);
    QCOMPARE(tags.albumArtists, albumArtistsOf(song));
    const qint64 publishTime = 1500000000000 + (song.albumId % 1000) * 86400000;
    QCOMPARE(tags.year, QString::number(QDateTime::fromMSecsSinceEpoch(publishTime, Qt::UTC).date().year()));
    QCOMPARE(tags.track, QString::number(song.track));
    QCOMPARE(tags.disc, QString::fromStdString(song.disc));
    // The cover as served when it is within 1 MiB and 1500 px, none past 8 MiB, else a JPEG of 1000 px.
    const QByteArray served = QByteArray::fromStdString(fx.server().coverBytes(song.cover));
    const QImage servedImage = QImage::fromData(served);
    QVERIFY(!servedImage.isNull());
    if (served.size() > (8 << 20)) {
        QVERIFY(tags.cover.isEmpty());
        QCOMPARE(traced(QStringLiteral("cover not embedded")), 1);
    } else if (qMax(servedImage.width(), servedImage.height()) <= 1500 && served.size() <= (1 << 20)) {
        QCOMPARE(tags.cover, served);
    } else {
        QCOMPARE(tags.coverMimeType, QByteArray("image/jpeg"));
        const QImage embedded = QImage::fromData(tags.cover, "JPEG");
        QCOMPARE(qMax(embedded.width(), embedded.height()), 1000);
    }
    QCOMPARE(tags.coverIsFront, !tags.cover.isEmpty());
    QCOMPARE(readFrontCover(path), tags.cover);
    // The lyrics in the tag with their time stamps, and beside the song as UTF-8 without a BOM.
    const QByteArray lrc = QByteArray::fromStdString(song.lyrics);
    QCOMPARE(tags.lyrics, lrc.isEmpty() ? QStringLiteral("-") : QString::fromUtf8(lrc));
    // Written beside the song once it is saved, on the download manager's writer thread.
    QTRY_COMPARE(fileBytes(lyricsFileOf(path)), lrc);
    QCOMPARE(QFile::exists(lyricsFileOf(path)), !lrc.isEmpty());
    // One of each request; the detail only for the cover the list lacks.
    QCOMPARE(countOf(fx, QStringLiteral("/api/song/lyric?id=%1&").arg(id)), 1);
    QCOMPARE(countOf(fx, QStringLiteral("/api/song/detail/?id=%1&").arg(id)), song.coverInDetail ? 1 : 0);
    QCOMPARE(countOf(fx, QStringLiteral("/cover/")), 1);
    QVERIFY(!QFile::exists(Folder + QStringLiteral("log.txt")));
}

void TestSongExtras::badInput_data()
{
    QTest::addColumn<qint64>("id");
    // What the tag lacks ("cover", "lyrics", "year", "track"), and the trace line that says why.
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("trace");
    using namespace standin;
    QTest::newRow("a cover of 1 GiB") << qint64(HugeCoverSong) << "cover" << "cover not embedded";
    QTest::newRow("a page as a cover") << qint64(PageCoverSong) << "cover" << "cover not embedded";
    QTest::newRow("a PNG of 100000 px") << qint64(WidePngCoverSong) << "cover" << "cover not embedded";
    QTest::newRow("a truncated JPEG") << qint64(TruncatedJpegCoverSong) << "cover" << "cover not embedded";
    QTest::newRow("a file: cover") << qint64(FileCoverSong) << "cover" << "cover not embedded";
    QTest::newRow("an ftp: cover") << qint64(NotWebCoverSong) << "cover" << "cover not embedded";
    QTest::newRow("50 MB of lyrics") << qint64(HugeLyricsSong) << "lyrics" << "no lyrics";
    QTest::newRow("nolyric") << qint64(NoLyricsSong) << "lyrics" << "no lyrics";
    QTest::newRow("a detail page") << qint64(DetailNotJsonSong) << "cover" << "song detail unreadable";
    QTest::newRow("a negative publish time") << qint64(NegativeYearSong) << "year" << "album facts left out";
    QTest::newRow("a publish time as text") << qint64(StringYearSong) << "year" << "album facts left out";
    QTest::newRow("a publish time beyond 2^53") << qint64(BeyondYearSong) << "year" << "album facts left out";
    QTest::newRow("track -1") << qint64(NegativeTrackSong) << "track" << "album facts left out";
    QTest::newRow("track 10^12") << qint64(HugeTrackSong) << "track" << "album facts left out";
}

void TestSongExtras::badInput()
{
    QFETCH(qint64, id);
    QFETCH(QString, missing);
    QFETCH(QString, trace);
    AppFixture fx;
    auto window = fx.makeWindow();
    const standin::SongRecord song = record(fx, id);

    downloadListed(window.get(), QStringLiteral("song-%1").arg(id), false);

    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, itemOf(song), false)), outcomeName(SongOutcome::Saved));
    const QString path = savedPath(fx, song, false);
    const TagFields tags = readTagFields(path);
    QCOMPARE(tags.cover.isEmpty(), missing == "cover" || song.cover.empty());
    QCOMPARE(tags.year == "-", missing == "year");
    QCOMPARE(tags.track == "-", missing == "track");
    QCOMPARE(tags.disc, QString::fromStdString(song.disc));
    QCOMPARE(readSongId(path), QString::number(id));
    if (missing == "lyrics") {
        QCOMPARE(tags.lyrics, QStringLiteral("-"));
        QVERIFY(!QFile::exists(lyricsFileOf(path)));
    }
    if (!trace.isEmpty())
        QCOMPARE(traced(trace), 1);
    QVERIFY(!QFile::exists(Folder + QStringLiteral("log.txt")));
    QCOMPARE(QDir(Folder).entryList(QDir::Files).filter(QStringLiteral(".part")), QStringList());
}

// Lyrics with a NUL byte and bytes that are no UTF-8 are saved cleaned, in the tag and the .lrc alike.
void TestSongExtras::dirtyLyricsCleaned()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const standin::SongRecord song = record(fx, standin::DirtyLyricsSong);

    downloadListed(window.get(), QStringLiteral("song-%1").arg(standin::DirtyLyricsSong), false);

    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, itemOf(song), false)), outcomeName(SongOutcome::Saved));
    const QString path = savedPath(fx, song, false);
    QTRY_VERIFY(QFile::exists(lyricsFileOf(path)));
    const QByteArray lrc = fileBytes(lyricsFileOf(path));
    QVERIFY(!lrc.isEmpty());
    QVERIFY(!lrc.contains('\0'));
    QVERIFY(!lrc.startsWith("\xef\xbb\xbf"));
    // Valid UTF-8: it reads back to the same bytes.
    QCOMPARE(QString::fromUtf8(lrc).toUtf8(), lrc);
    QCOMPARE(readTagFields(path).lyrics, QString::fromUtf8(lrc));
}

void TestSongExtras::settingsOff_data()
{
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("lyrics");
    QTest::newRow("both off") << false << false;
    QTest::newRow("cover off") << false << true;
    QTest::newRow("lyrics off") << true << false;
}

void TestSongExtras::settingsOff()
{
    QFETCH(bool, cover);
    QFETCH(bool, lyrics);
    AppFixture fx;
    setExtras(cover, lyrics);
    auto window = fx.makeWindow();
    // Its cover only comes with the detail, so cover off asks for neither.
    const standin::SongRecord song = record(fx, 186028);
    QVERIFY(song.coverInDetail && !song.lyrics.empty());
    fx.server().clearRequests();

    downloadListed(window.get(), QStringLiteral("song-186028"), false);

    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, itemOf(song), false)), outcomeName(SongOutcome::Saved));
    const QString path = savedPath(fx, song, false);
    const TagFields tags = readTagFields(path);
    QCOMPARE(countOf(fx, QStringLiteral("/api/song/detail/")), cover ? 1 : 0);
    QCOMPARE(countOf(fx, QStringLiteral("/cover/")), cover ? 1 : 0);
    QCOMPARE(countOf(fx, QStringLiteral("/api/song/lyric")), lyrics ? 1 : 0);
    QCOMPARE(!tags.cover.isEmpty(), cover);
    QCOMPARE(tags.lyrics != QStringLiteral("-"), lyrics);
    QTRY_COMPARE(QFile::exists(lyricsFileOf(path)), lyrics);
    // What the list told stays in the tag either way.
    QCOMPARE(tags.track, QString::number(song.track));
    QCOMPARE(tags.albumArtists, albumArtistsOf(song));
}

// Two songs of one album in a batch share the cover's one request; a later batch asks again.
void TestSongExtras::coverOncePerBatch()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const standin::SongRecord first = record(fx, 186017);
    const standin::SongRecord second = record(fx, 186018);
    QCOMPARE(first.cover, second.cover);
    fx.server().clearRequests();

    downloadListed(window.get(), QStringLiteral("song-186017,186018"), false);

    const QString cover = QStringLiteral("/cover/") + QString::fromStdString(first.cover);
    QCOMPARE(countOf(fx, cover), 1);
    const QByteArray embedded = readTagFields(savedPath(fx, first, false)).cover;
    QVERIFY(!embedded.isEmpty());
    QCOMPARE(readTagFields(savedPath(fx, second, false)).cover, embedded);

    downloadListed(window.get(), QStringLiteral("song-186017,186018"), true);

    QCOMPARE(countOf(fx, cover), 2);
    QCOMPARE(readTagFields(savedPath(fx, second, true)).cover, embedded);
}

// A run killed by a version that wrote no cover or lyrics left the song's first half in a room
// made for the text frames: it is continued there, the tag takes what fits, the .lrc the lyrics.
// Its cover, 2000 px scaled to 1000, takes far more than the room's padding.
void TestSongExtras::partialFromBeforeKeepsItsRoom()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    const standin::SongRecord song = record(fx, 186010);
    AppFixture::search(window.get(), QStringLiteral("song-186010"));
    const ItemData listed = AppFixture::listedSong(window.get());
    const QStringList artistNames = shownModel(window.get())->index(0, 0).data(ArtistNamesRole).toStringList();
    const QByteArray audio = QByteArray::fromStdString(fx.server().audioBytes("186010", false));
    const QString path = savedPath(fx, song, false);
    const int half = audio.size() / 2;
    QVERIFY(writeKilledRunPartial(path, {listed.name, artistNames, listed.album, listed.id}, audio.left(half)));
    fx.server().clearRequests();

    downloadListed(window.get(), QStringLiteral("song-186010"), false);

    const QVector<standin::RecordedRequest> gets = fx.requests(QStringLiteral("/audio/"));
    QVERIFY(!gets.isEmpty());
    QCOMPARE(QString::fromStdString(gets.first().header("Range")), QStringLiteral("bytes=%1-").arg(half));
    QCOMPARE(outcomeName(songOutcome(fx.server(), Folder, listed, false)), outcomeName(SongOutcome::Saved));
    const TagFields tags = readTagFields(path);
    QCOMPARE(tags.track, QString::number(song.track));
    QCOMPARE(tags.albumArtists, albumArtistsOf(song));
    // The cover does not fit; the lyrics, a few hundred bytes, do.
    QVERIFY(tags.cover.isEmpty());
    QCOMPARE(tags.lyrics, QString::fromStdString(song.lyrics));
    QTRY_COMPARE(fileBytes(lyricsFileOf(path)), QByteArray::fromStdString(song.lyrics));
    QCOMPARE(traced(QStringLiteral("tag room too small")), 1);
}

QTEST_MAIN(TestSongExtras)
#include "tst_songextras.moc"
