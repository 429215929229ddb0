// SPDX-License-Identifier: MIT
// The ID3v2.4 tags of saved songs, through the window and the stand-in: what TagLib reads back,
// the audio after the tag, a service tag merged with ours, a body that is no MPEG left as served,
// tags off.
#include "app/mainwindow.h"
#include "download/audioformat.h"
#include "download/downloadfiles.h"
#include "download/savedsongs.h"
#include "download/songtags.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/savedsong.h"
#include "support/workdir.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/xiphcomment.h>

namespace {
// Upper bound for a wait, not a fixed delay: the QTRY macros poll and go on as soon as the
// condition holds.
constexpr int BatchTimeoutMs = 20000;

QAbstractItemModel *shownModel(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model();
}

// Lists the songs (a "song-ID" search, or a pasted playlist link), downloads the one with the id
// in the quality given and sets path to the one song file saved.
void downloadOne(MainWindow *window, const QString &listing, const QString &id, bool highQuality, QString *path)
{
    AppFixture::search(window, listing);
    // A failed check in here returns from this helper alone. The test calling it goes on with the
    // path still empty, so it has to check the path itself.
    QTRY_VERIFY_WITH_TIMEOUT(shownModel(window)->rowCount() > 0, BatchTimeoutMs);
    QAbstractItemModel *model = shownModel(window);
    int row = 0;
    // A playlist lists several songs, so the wanted one need not be in row 0. With no match the
    // loop stops at rowCount(), and the check after it fails with the id as its message.
    while (row < model->rowCount() && itemDataFromVariant(model->index(row, 0).data(SongRole)).id != id)
        ++row;
    QVERIFY2(row < model->rowCount(), qPrintable(id));
    AppFixture::widget<QCheckBox>(window, "checkBox")->setChecked(highQuality);
    QItemSelectionModel *selection = AppFixture::widget<QListView>(window, "listView")->selectionModel();
    // ClearAndSelect drops an earlier selection, so the batch is this one song even when the test
    // downloads twice in the same window.
    selection->select(model->index(row, 0), QItemSelectionModel::ClearAndSelect);
    auto *button = AppFixture::widget<QPushButton>(window, "pushButton");
    QTest::mouseClick(button, Qt::LeftButton);
    // The button reads "下载" again once the batch is over. The macro tests before it waits, so this
    // counts on the click having changed the text by the time mouseClick returns.
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), BatchTimeoutMs);
    // Relative to the current directory. A song already lying there from another run would break
    // the count of one below.
    QStringList songs = QDir(QStringLiteral("Miusc")).entryList(QDir::Files);
    songs.erase(std::remove_if(songs.begin(), songs.end(), [](const QString &name) { return !isSongFileName(name); }),
                songs.end());
    // Guards first(), which needs a list that is not empty. It also holds on a second download of
    // the same song: a copy saved under another name would make two.
    QCOMPARE(songs.size(), 1);
    *path = QStringLiteral("Miusc/") + songs.first();
}

// A file that can't be opened reads as empty, so a comparison with served bytes fails instead of
// stopping the test. A caller can't tell a missing file from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray served(AppFixture &fx, const QString &id, bool highQuality)
{
    return QByteArray::fromStdString(fx.server().audioBytes(id.toStdString(), highQuality));
}

// A tag's values as one text, "|" between them.
QString joined(const TagLib::StringList &values)
{
    // Two values "A" and "B" give "A|B" and no values give an empty text, so one comparison covers
    // both the values and their order. to8Bit(true) asks for UTF-8, which fromStdString expects;
    // without it CJK names would be lost.
    QStringList texts;
    for (const TagLib::String &value : values)
        texts.append(QString::fromStdString(value.to8Bit(true)));
    return texts.join(QLatin1Char('|'));
}

// The column and rows shared by tests that differ only in quality. It can be called only from a
// _data slot, where QTest accepts columns.
void bothQualities()
{
    QTest::addColumn<bool>("highQuality");
    QTest::newRow("normal quality") << false;
    QTest::newRow("high quality") << true;
}

// A field the service leaves empty must be absent from the tag, not present with an empty text: ""
// gives {}, while "A" gives {"A"}. A list holding one empty string would not compare equal to {}.
QStringList oneUnlessEmpty(const std::string &text)
{
    return text.empty() ? QStringList() : QStringList{QString::fromStdString(text)};
}
} // namespace

// QTest pairs slots by name: x_data fills a table and x runs once per row, so the two must be
// renamed together. Tests of whole downloads build their own fixture and window and go through
// downloadOne, except notAudioFails, which saves no song. songIdOfOddFiles and tagWrittenInPlace
// call the tag functions directly on files they write themselves.
class TestTags : public QObject
{
    Q_OBJECT

private slots:
    void tagsReadBack_data();
    void tagsReadBack();
    void serviceTagKept_data();
    void serviceTagKept();
    void notMpegSavedUntagged_data();
    void notMpegSavedUntagged();
    void notAudioFails_data();
    void notAudioFails();
    void firstBytesSplit_data();
    void firstBytesSplit();
    void tagsOffSavesServedBytes();
    void songIdOfOddFiles_data();
    void songIdOfOddFiles();
    void tagWrittenInPlace_data();
    void tagWrittenInPlace();
    void losslessHighQuality_data();
    void losslessHighQuality();
};

void TestTags::tagsReadBack_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<bool>("fromPlaylist");
    QTest::newRow("three CJK artists") << "186008" << false << false;
    QTest::newRow("three Latin artists, high quality") << "186027" << true << false;
    QTest::newRow("no artist") << "186037" << false << false;
    // Picked out of a playlist's songs, where the other rows list their song by a search for its
    // id.
    QTest::newRow("two artists from a playlist, high quality") << "186002" << true << true;
    QTest::newRow("control characters") << "900007" << false << false;
    QTest::newRow("reserved characters, high quality") << "900010" << true << false;
    QTest::newRow("id beyond 32 bits") << QString::number(standin::WideIdSong) << false << false;
    QTest::newRow("id beyond 32 bits, high quality") << QString::number(standin::WideIdSong) << true << false;
}

void TestTags::tagsReadBack()
{
    QFETCH(QString, id);
    QFETCH(bool, highQuality);
    QFETCH(bool, fromPlaylist);
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString listing = fromPlaylist ? QString::fromStdString(fx.server().playlistLink(24381616))
                                         : QStringLiteral("song-") + id;

    QString path;
    downloadOne(window.get(), listing, id, highQuality, &path);

    QVERIFY(!path.isEmpty());
    // What the stand-in serves, not what the program read from it, is what the tag must say.
    standin::SongRecord song;
    // toLongLong keeps the ids beyond 32 bits whole; toInt would fail on them and give 0.
    QVERIFY(fx.server().findSong(id.toLongLong(), &song));
    QStringList artists;
    for (const standin::ArtistRecord &artist : song.artists)
        artists.append(QString::fromStdString(artist.name));
    const ReadBackTags tags = readBackTags(path);
    QCOMPARE(tags.version, 4);
    QVERIFY(tags.allUtf8);
    QCOMPARE(tags.title, oneUnlessEmpty(song.name));
    QCOMPARE(tags.artists, artists);
    QCOMPARE(tags.album, oneUnlessEmpty(song.album));
    // Compared as a list, so a second id value in the tag would fail too. The next line reads the
    // same id through readSongId, the lookup that returns an empty text for files without one.
    QCOMPARE(tags.songId, QStringList{id});
    QCOMPARE(readSongId(path), id);
    // The whole served body is expected here, while serviceTagKept first cuts off the tag that its
    // served body begins with.
    QCOMPARE(audioAfterTag(path), served(fx, id, highQuality));
    QVERIFY(!QFile::exists(QStringLiteral("Miusc/log.txt")));
    // The id reached the wire whole: in the redirect address, or in the link proxy's form.
    if (highQuality)
        QVERIFY(fx.server().requests("proxy").back().body.find("&id=" + id.toStdString() + "&") != std::string::npos);
    else
        QVERIFY(!fx.requests(QStringLiteral("/song/media/outer/url?id=") + id + QStringLiteral(".mp3")).isEmpty());
}

void TestTags::serviceTagKept_data()
{
    bothQualities();
}

void TestTags::serviceTagKept()
{
    QFETCH(bool, highQuality);
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString id = QString::number(standin::OwnTagSong);
    // Makes sure the served body does begin with a tag; without one the test would pass through
    // the plain path and prove nothing about merging.
    QVERIFY(served(fx, id, highQuality).startsWith("ID3"));

    QString path;
    downloadOne(window.get(), QStringLiteral("song-") + id, id, highQuality, &path);

    QVERIFY(!path.isEmpty());
    // One tag of ours over the room and the service's tag: its own genre is kept, our title,
    // artists and song id take the place of its own.
    standin::SongRecord song;
    QVERIFY(fx.server().findSong(standin::OwnTagSong, &song));
    const ReadBackTags tags = readBackTags(path);
    QCOMPARE(tags.version, 4);
    QCOMPARE(tags.title, QStringList{QString::fromStdString(song.name)});
    QCOMPARE(tags.artists, QStringList{QString::fromStdString(song.artists.front().name)});
    QCOMPARE(tags.songId, QStringList{id});
    QCOMPARE(tags.genre, QStringList{QStringLiteral("Test tones")});
    const QByteArray servedBytes = served(fx, id, highQuality);
    // The service's tag is cut off the served bytes before comparing, because its content now
    // lives in the merged tag. Left in the file behind ours, it would show up as extra bytes
    // before the audio.
    QCOMPARE(audioAfterTag(path), servedBytes.mid(int(leadingTagSize(servedBytes))));
    QCOMPARE(readSongId(path), id);
}

void TestTags::notMpegSavedUntagged_data()
{
    bothQualities();
}

// Ogg pages: audio of its own kind, saved as served under its own ending, and known saved by that
// name when asked for again.
void TestTags::notMpegSavedUntagged()
{
    QFETCH(bool, highQuality);
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString id = QString::number(standin::NotMpegSong);
    QVERIFY(served(fx, id, highQuality).startsWith("OggS"));

    QString path;
    downloadOne(window.get(), QStringLiteral("song-") + id, id, highQuality, &path);

    QVERIFY(!path.isEmpty());
    // High quality puts "(HD)" before the ending, so the two qualities of a song have different
    // names and can't be taken for one another.
    QVERIFY2(path.endsWith(highQuality ? QStringLiteral("(HD).ogg") : QStringLiteral("Not MPEG.ogg")), qPrintable(path));
    QCOMPARE(fileBytes(path), served(fx, id, highQuality));
    QVERIFY(!QFile::exists(QStringLiteral("Miusc/log.txt")));
    QCOMPARE(readSongId(path), QString());
    // The qualities are served under different paths, /audio/<id> and /audio/hq/<id>, so the
    // counts below are for the quality under test.
    const QString audioPath = QStringLiteral("/audio/") + (highQuality ? QStringLiteral("hq/") : QString()) + id;
    QCOMPARE(fx.requests(audioPath).size(), 1);

    QString again;
    // The file holds no song id, as checked above, so only its name can show that it is already
    // saved. The same path and a request count still at 1 prove that it was found.
    downloadOne(window.get(), QStringLiteral("song-") + id, id, highQuality, &again);
    QCOMPARE(again, path);
    QCOMPARE(fx.requests(audioPath).size(), 1);
}

void TestTags::notAudioFails_data()
{
    bothQualities();
}

// Bytes of no audio kind fail at once: no file, no partial file, no second request, a log line.
void TestTags::notAudioFails()
{
    QFETCH(bool, highQuality);
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString id = QString::number(standin::RandomBytesSong);
    // The steps of downloadOne are spelled out here because that helper fails unless exactly one
    // song file was saved.
    AppFixture::search(window.get(), QStringLiteral("song-") + id);
    QTRY_COMPARE_WITH_TIMEOUT(shownModel(window.get())->rowCount(), 1, BatchTimeoutMs);
    // A plain QModelIndex, read again after the batch for the failure text. It stays valid only
    // while the list is not searched anew or reordered.
    const QModelIndex row = shownModel(window.get())->index(0, 0);
    const QString name = itemDataFromVariant(row.data(SongRole)).name;
    AppFixture::widget<QCheckBox>(window.get(), "checkBox")->setChecked(highQuality);
    AppFixture::widget<QListView>(window.get(), "listView")->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    auto *button = AppFixture::widget<QPushButton>(window.get(), "pushButton");

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), BatchTimeoutMs);

    QCOMPARE(row.data(FailureRole).toString(), QStringLiteral("不是音频文件"));
    QVERIFY2(row.data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("<br>下载失败：不是音频文件</qt>")),
             qPrintable(row.data(Qt::ToolTipRole).toString()));
    // QDir::Hidden is included so that a partial file left under a hidden name would be listed as
    // well.
    QCOMPARE(QDir(QStringLiteral("Miusc")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("log.txt")});
    QCOMPARE(fileBytes(QStringLiteral("Miusc/log.txt")), failureLogLine(name));
    const QString audioPath = QStringLiteral("/audio/") + (highQuality ? QStringLiteral("hq/") : QString()) + id;
    QCOMPARE(fx.requests(audioPath).size(), 1);
}

void TestTags::firstBytesSplit_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QString>("ending");
    // QTest checks each value against the type of its column, hence the qint64 casts. A plain
    // string literal is stored as a QString.
    QTest::newRow("MPEG") << qint64(standin::SplitMpegSong) << false << "Split MPEG.mp3";
    QTest::newRow("MPEG, high quality") << qint64(standin::SplitMpegSong) << true << "(HD).mp3";
    QTest::newRow("M4A, high quality") << qint64(standin::SplitM4aSong) << true << "(HD).m4a";
    QTest::newRow("M4A song, normal quality") << qint64(standin::SplitM4aSong) << false << "Split M4A.mp3";
}

// A body whose first read is two bytes is judged by as many bytes as any other: named by its
// kind, and tagged.
void TestTags::firstBytesSplit()
{
    QFETCH(qint64, id);
    QFETCH(bool, highQuality);
    QFETCH(QString, ending);
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString songId = QString::number(id);

    QString path;
    downloadOne(window.get(), QStringLiteral("song-") + songId, songId, highQuality, &path);

    // Also catches a failed download: an empty path ends with none of these endings.
    QVERIFY2(path.endsWith(ending), qPrintable(path));
    QCOMPARE(readSongId(path), songId);
    // Only in the MP3 does the tag stand in front of otherwise unchanged audio. For M4A the name
    // and the id read back are what is checked.
    if (path.endsWith(QLatin1String(".mp3")))
        QCOMPARE(audioAfterTag(path), served(fx, songId, highQuality));
    QVERIFY(!QFile::exists(QStringLiteral("Miusc/log.txt")));
}

void TestTags::tagsOffSavesServedBytes()
{
    AppFixture fx;
    QFile ini(QStringLiteral("service.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[hosts]\nservice=" + QByteArray::fromStdString(fx.server().serviceHost()) + "\nproxy="
              + QByteArray::fromStdString(fx.server().proxyHost()) + "\n[download]\nwriteTags=false\n");
    // Closing flushes the buffered text; fromFile opens the file by its path and might otherwise
    // find it empty.
    ini.close();
    // As the program's start reads it.
    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    auto window = fx.makeWindow();
    const QString id = QStringLiteral("186008");

    QString path;
    downloadOne(window.get(), QStringLiteral("song-") + id, id, false, &path);

    QVERIFY(!path.isEmpty());
    QCOMPARE(fileBytes(path), served(fx, id, false));
    QCOMPARE(readSongId(path), QString());
}

// A tag's size is four bytes of seven bits each, without the ten-byte header. 00 00 7f 7f is 127 *
// 128 + 127 = 16383 bytes, claimed by a file of 110. 09 00 00 00 is 9 << 21 = 18874368 bytes, the
// 18 MiB of the last row.
void TestTags::songIdOfOddFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no tag") << QByteArray(4000, '\xff');
    // Built without a length, so the array ends at the first NUL: four bytes, "ID3" and the
    // version, of a header of ten.
    QTest::newRow("a header cut short") << QByteArray("ID3\x04\x00");
    // A tag that says it runs on far beyond the file.
    QTest::newRow("tag larger than the file") << QByteArray("ID3\x04\x00\x00\x00\x00\x7f\x7f", 10) + QByteArray(100, 'x');
    // 18 MiB: more than our tag holds, even with a service's tag merged in.
    QTest::newRow("tag larger than a tag of ours") << QByteArray("ID3\x04\x00\x00\x09\x00\x00\x00", 10) + QByteArray(100, 'x');
}

void TestTags::songIdOfOddFiles()
{
    QFETCH(QByteArray, bytes);
    WorkDir dir;
    QVERIFY(dir.write(QStringLiteral("odd.mp3"), bytes));
    QCOMPARE(readSongId(QStringLiteral("odd.mp3")), QString());
    // A missing file gives the same empty answer as one without an id, not an error of its own.
    QCOMPARE(readSongId(QStringLiteral("missing.mp3")), QString());
}

// The tag step on a partial file as the driver leaves it (the room, then the served bytes): the
// outcome, and where the audio then is. In place, the file keeps its size and the audio its offset.
void TestTags::tagWrittenInPlace_data()
{
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QStringList>("genre"); // what the tag read back says, when there is one
    const QByteArray frame = QByteArray("\xff\xfb\x90\x64", 4);
    const QByteArray audio = frame + QByteArray(4000, 'a');
    auto serviceTag = [](int padding) {
        // One genre frame of 16 bytes: a header of 10, then the 6 its size field states, one for
        // the encoding and five for "Tones". The length is passed because the literal holds NULs
        // and would otherwise end after "TCON".
        const QByteArray genre = QByteArray("TCON\0\0\0\x06\0\0\0Tones", 16);
        // The size leaves out the tag's own ten-byte header. With 64 bytes of padding it is 80, so
        // the last size byte is 0x50, the other three are 0 and the whole tag takes 90 bytes.
        const int size = genre.size() + padding;
        return QByteArray("ID3\x03\0\0", 6) + char((size >> 21) & 0x7f) + char((size >> 14) & 0x7f)
            + char((size >> 7) & 0x7f) + char(size & 0x7f) + genre + QByteArray(padding, '\0');
    };
    QTest::newRow("MPEG audio") << audio << int(TagOutcome::Written) << true << QStringList();
    QTest::newRow("a tag of the service's own") << serviceTag(64) + audio << int(TagOutcome::ServiceTagKept) << true
                                                << QStringList{QStringLiteral("Tones")};
    // The tag is 26 bytes with nothing to spare, so whatever the merged tag needs beyond them has
    // to fit in the room.
    QTest::newRow("a tag of its own without padding") << serviceTag(0) + audio << int(TagOutcome::ServiceTagKept)
                                                      << true << QStringList{QStringLiteral("Tones")};
    QTest::newRow("no MPEG audio") << QByteArray(5000, 't') << int(TagOutcome::NotWritten) << false << QStringList();
    // Differs from the frame above only in the layer bits: 0xfb ends in 1011, with layer bits 01
    // for Layer III, and 0xf9 in 1001, with 00, which is reserved. The sync bits alone must not
    // pass as MPEG audio.
    QTest::newRow("a frame sync of a reserved layer") << QByteArray("\xff\xf9\x90\x64", 4) + QByteArray(100, 'a')
                                                       << int(TagOutcome::NotWritten) << false << QStringList();
}

void TestTags::tagWrittenInPlace()
{
    QFETCH(QByteArray, served);
    QFETCH(int, outcome);
    QFETCH(bool, inPlace);
    QFETCH(QStringList, genre);
    const SongTags tags {QStringLiteral("标题"), {QStringLiteral("甲"), QStringLiteral("乙")}, QStringLiteral("专辑"),
                         QStringLiteral("186001")};
    // The room is worked out from the tags, so the same tags must go to writeSongTags below.
    const QByteArray room = tagRoom(tags);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    {
        // The inner block closes the file, and so flushes it, before writeSongTags opens it by
        // path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(room + served);
    }

    QCOMPARE(int(writeSongTags(path, tags)), outcome);

    const QByteArray bytes = fileBytes(path);
    const qint64 servedTag = leadingTagSize(served);
    if (!inPlace) {
        // When no tag is written the room must be gone from the front as well, leaving the served
        // bytes alone.
        QCOMPARE(bytes, served);
        return;
    }
    QCOMPARE(bytes.size(), room.size() + served.size());
    // The new tag has to cover the room and the service's tag exactly. In the row with 64 bytes of
    // padding servedTag is 90, so the tag is room.size() + 90 long and the audio starts where it
    // did before.
    QCOMPARE(leadingTagSize(bytes), room.size() + servedTag);
    QCOMPARE(bytes.mid(room.size() + int(servedTag)), served.mid(int(servedTag)));
    const ReadBackTags back = readBackTags(path);
    QCOMPARE(back.version, 4);
    QCOMPARE(back.title, QStringList{tags.title});
    QCOMPARE(back.artists, tags.artists);
    QCOMPARE(back.songId, QStringList{tags.songId});
    QCOMPARE(back.genre, genre);
}

void TestTags::losslessHighQuality_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QString>("extension");
    QTest::newRow("FLAC") << qint64(standin::FlacSong) << true << ".flac";
    QTest::newRow("M4A") << qint64(standin::M4aSong) << true << ".m4a";
    // The normal quality of the same song is MP3, named and tagged as ever.
    QTest::newRow("FLAC song, normal quality") << qint64(standin::FlacSong) << false << ".mp3";
}

void TestTags::losslessHighQuality()
{
    QFETCH(qint64, id);
    QFETCH(bool, highQuality);
    QFETCH(QString, extension);
    AppFixture fx;
    auto window = fx.makeWindow();
    const QString songId = QString::number(id);

    QString path;
    downloadOne(window.get(), QStringLiteral("song-") + songId, songId, highQuality, &path);

    QVERIFY(!path.isEmpty());
    const ItemData listed = AppFixture::listedSong(window.get());
    QCOMPARE(QFileInfo(path).fileName(),
             songFileName(fileArtistsText({QStringLiteral("Stand-in"), QStringLiteral("无损")}), listed.name, highQuality,
                          extension));
    QCOMPARE(QDir(QStringLiteral("Miusc")).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    // Whole, and with nothing in front of what was served: no ID3 tag before a FLAC or MP4 file.
    const QByteArray saved = fileBytes(path);
    // Judges the kind from the saved bytes, so a right name on the wrong content fails.
    QCOMPARE(audioExtension(saved), extension);
    standin::SongRecord song;
    QVERIFY(fx.server().findSong(id, &song));
    QStringList artists;
    for (const standin::ArtistRecord &artist : song.artists)
        artists.append(QString::fromStdString(artist.name));
    // Makes sure there are two artists; with one, the checks below could not tell separate values
    // from a single joined text.
    QCOMPARE(artists.size(), 2);
    // Title, artists, album, id: the lists built from the FLAC and MP4 tags below must keep this
    // order.
    const QStringList expected = {QString::fromStdString(song.name), artists.join(QLatin1Char('|')),
                                  QString::fromStdString(song.album), songId};
    // TagLib takes the path in the platform's file name encoding. The array is a named variable so
    // that the pointer from constData() stays valid while the file is opened.
    const QByteArray name = QFile::encodeName(path);
    if (extension == ".flac") {
        TagLib::FLAC::File file(name.constData());
        // Must come before audioProperties() is used, which may be null for a file TagLib could
        // not read.
        QVERIFY(file.isValid());
        QVERIFY(!file.hasID3v2Tag() && !file.hasID3v1Tag());
        QCOMPARE(file.audioProperties()->sampleRate(), 44100);
        const TagLib::Ogg::FieldListMap fields = file.xiphComment()->fieldListMap();
        QCOMPARE(QStringList({joined(fields["TITLE"]), joined(fields["ARTIST"]), joined(fields["ALBUM"]),
                              joined(fields["QUAVEL_SONG_ID"])}),
                 expected);
    } else if (extension == ".m4a") {
        TagLib::MP4::File file(name.constData());
        QVERIFY(file.isValid());
        QCOMPARE(file.audioProperties()->sampleRate(), 44100);
        const TagLib::MP4::Tag *tag = file.tag();
        // \251 is the byte 0xA9 that begins these MP4 item names. It is written in octal because
        // an octal escape ends after three digits, while a hex one would take the "A" of "ART" or
        // the "a" of "alb" as a further digit.
        QCOMPARE(QStringList({joined(tag->item("\251nam").toStringList()), joined(tag->item("\251ART").toStringList()),
                              joined(tag->item("\251alb").toStringList()),
                              joined(tag->item("----:com.apple.iTunes:QUAVEL_SONG_ID").toStringList())}),
                 expected);
    } else {
        const ReadBackTags tags = readBackTags(path);
        QCOMPARE(tags.version, 4);
        QCOMPARE(tags.artists, artists);
        // The false fits because the one row that gets here asks for normal quality; a high
        // quality MP3 row would need highQuality instead.
        QCOMPARE(audioAfterTag(path), served(fx, songId, false));
    }
    QVERIFY(!QFile::exists(QStringLiteral("Miusc/log.txt")));

    // Known by the id in its tag, the saved song is not asked for again, whatever its format.
    const int requestsBefore = fx.requests().size();
    QString again;
    downloadOne(window.get(), QStringLiteral("song-") + songId, songId, highQuality, &again);
    QCOMPARE(again, path);
    // Finding the song again must not rewrite it either: the bytes are those of the first
    // download, tag included.
    QCOMPARE(fileBytes(path), saved);
    // Only the search itself went out: no redirect, no link proxy call, no audio.
    for (const standin::RecordedRequest &request : fx.requests().mid(requestsBefore))
        QVERIFY2(request.listener == "service" && request.target.rfind("/api/search/", 0) == 0, request.target.c_str());
}

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included after it, or
// its meta-object would be missing at link time.
QTEST_MAIN(TestTags)
#include "tst_tags.moc"
