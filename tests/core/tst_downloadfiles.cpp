// SPDX-License-Identifier: MIT
// Download file naming, the partial-file lifecycle and what an earlier run left of one, the
// failure log line and the bar width.
#include "download/audioformat.h"
#include "download/downloadfiles.h"
#include "download/progresswidth.h"
#include "download/savedsongs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Checks what a saved song is called, how a download collects in a partial file before it takes
// its target's place, and how much of such a file a later run may keep. Each function ending in
// _data fills a table whose rows QtTest hands one by one to the function of the same name without
// that ending, so the columns fetched there must match in name and type. The tests share no state,
// and those that write to disk make a temporary folder of their own. batchFileNames also moves the
// process's current directory, since it works with a relative folder.
class TestDownloadFiles : public QObject
{
    Q_OBJECT

private slots:
    void progress_data();
    void progress();
    void songFileNames_data();
    void songFileNames();
    void losslessFileNames_data();
    void losslessFileNames();
    void batchFileNames_data();
    void batchFileNames();
    void failureLogLine();
    void failureLogMakesFolder();
    void partialFileReplacesTargetOnlyWhenComplete();
    void partialFileDiscarded();
    void unopenableNameFails();
    void heldAudioOfEarlierRun_data();
    void heldAudioOfEarlierRun();
    void partialStateKeepsTheAnswer();
    void rangeValidators_data();
    void rangeValidators();
};

// Both counts are cut to whole KiB before the ratio is taken, so either side can become 0: 1023
// bytes received is 0 KiB, and a total of 1000 is 0 KiB. Those rows expect width 0. A full bar is
// 730.
void TestDownloadFiles::progress_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<quint32>("width");
    QTest::newRow("nothing yet") << qint64(0) << qint64(4096) << 0u;
    QTest::newRow("under 1 KiB") << qint64(1023) << qint64(4096) << 0u;
    // Qt reports a total of -1 when the server announced no length; the bar then stays empty
    // however much has arrived.
    QTest::newRow("no total") << qint64(50000) << qint64(-1) << 0u;
    QTest::newRow("total under 1 KiB") << qint64(2048) << qint64(1000) << 0u;
    QTest::newRow("all of it") << qint64(4096) << qint64(4096) << 730u;
    QTest::newRow("half") << qint64(2048) << qint64(4096) << 365u;
    // 730 / (3 / 1) = 243.33..., truncated.
    QTest::newRow("a third") << qint64(1024) << qint64(3072) << 243u;
    // Only whole KiB count: 1.9 KiB of 3.9 KiB is 1 of 3.
    QTest::newRow("partial KiB dropped") << qint64(2047) << qint64(4095) << 243u;
    // 730 / (1000 / 7) = 5.11
    QTest::newRow("early") << qint64(7 * 1024) << qint64(1000 * 1024) << 5u;
    // The width is not capped: 8 KiB of an announced 4 KiB gives 730 / (4 / 8) = 1460.
    QTest::newRow("more than announced") << qint64(8192) << qint64(4096) << 1460u;
}

void TestDownloadFiles::progress()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(quint32, width);
    QCOMPARE(progressWidth(received, total), width);
}

// The expected form is artists, a hyphen with two spaces, name, then "(HD)" for high quality and
// the extension. Rejected characters are replaced first, and what is too long is then cut by UTF-8
// bytes, not by characters.
void TestDownloadFiles::songFileNames_data()
{
    QTest::addColumn<QString>("artists");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("normal") << "A" << "B" << false << "A-  B.mp3";
    QTest::newRow("high") << "A" << "B" << true << "A-  B(HD).mp3";
    QTest::newRow("kept as they are") << "歌手 / x" << "名" << false << "歌手 _ x-  名.mp3";
    // The leading run of dots becomes one underscore and each slash another, so "../../etc" gives
    // "_", "_", "..", "_", "etc". With no separator left, the name cannot point outside its
    // folder.
    QTest::newRow("climbing out") << "../../etc" << "passwd" << false << "__.._etc-  passwd.mp3";
    // Each rejected character gives its own underscore: the five in the title become five.
    QTest::newRow("rejected characters") << "a\\b:c*d" << "?\"<>|" << false << "a_b_c_d-  _____.mp3";
    QTest::newRow("control characters") << QString("a\tb\nc") << QString(QChar(0x7f)) << true << "a_b_c-  _(HD).mp3";
    // A leading run of dots collapses to one underscore, unlike other characters, which are
    // replaced one for one. Otherwise Unix systems would hide the file.
    QTest::newRow("hidden file") << "...dots" << "x" << false << "_dots-  x.mp3";
    QTest::newRow("dots inside stay") << "a.b" << "c..d" << false << "a.b-  c..d.mp3";
    // A name part takes at most 219 bytes: 255, less "(HD)", " (" + a 20-digit id + ")", ".mp3" and ".part".
    QTest::newRow("room exactly") << QString(216, 'a') << "" << true << QString(216, 'a') + "-  (HD).mp3";
    // 217 letters and the three-byte separator make 220, so the last space goes. The row is in
    // normal quality: the bytes for "(HD)" stay reserved even when it is not written, so both
    // qualities are cut at the same place.
    QTest::newRow("one byte too many") << QString(217, 'a') << "" << false << QString(217, 'a') + "- .mp3";
    // The artists alone fill all 219 bytes, so the separator and the title disappear completely.
    QTest::newRow("300 x A, 300 x L") << QString(300, 'A') << QString(300, 'L') << false << QString(219, 'A') + ".mp3";
    // The artists and separator take 6 + 3 = 9 bytes, which leaves 210 for titles of 3 bytes a
    // character: 70 of them.
    QTest::newRow("CJK, whole characters") << "歌手" << QString("长").repeated(100) << false
                                          << "歌手-  " + QString("长").repeated(70) + ".mp3";
    const QString note = QStringLiteral("\U0001F3B5");
    // Each note is 4 bytes in UTF-8 but two QChars. After "x-  " there are 215 bytes, so 53 notes
    // (212 bytes) fit and 3 bytes stay unused; cutting by QChar could split a pair.
    QTest::newRow("surrogate pairs kept whole") << "x" << note.repeated(70) << true
                                                << "x-  " + note.repeated(53) + "(HD).mp3";
    const QString accented = QStringLiteral("e\u0301");
    // A letter with its accent is 1 + 2 = 3 bytes. "Accents-  " takes 10 of 219, and 209 / 3
    // leaves 69 whole pairs; the 2 spare bytes are not filled with a bare "e".
    QTest::newRow("combining marks kept with their letter") << "Accents" << accented.repeated(100) << false
                                                           << "Accents-  " + accented.repeated(69) + ".mp3";
    // One character longer than the whole room is cut between its code points, not dropped.
    const QString acute = QStringLiteral("\u0301");
    // One letter and its 150 marks are a single character of 301 bytes. Cut between code points, 1
    // + 109 * 2 = 219 bytes remain.
    QTest::newRow("a letter under 150 marks") << "a" + acute.repeated(150) << "x" << false
                                              << "a" + acute.repeated(109) + ".mp3";
    QTest::newRow("a letter under 150 marks, high quality") << "a" + acute.repeated(150) << "" << true
                                                            << "a" + acute.repeated(109) + "(HD).mp3";
    const QString stem = QStringLiteral("\U0001D165");
    // Each mark takes 4 bytes, so 1 + 54 * 4 = 217 is the most that fits; a 55th would reach 221.
    QTest::newRow("a letter under 60 marks of 4 bytes") << "x" + stem.repeated(60) << "y" << false
                                                        << "x" + stem.repeated(54) + ".mp3";
}

void TestDownloadFiles::songFileNames()
{
    QFETCH(QString, artists);
    QFETCH(QString, name);
    QFETCH(bool, highQuality);
    QFETCH(QString, fileName);
    QCOMPARE(songFileName(artists, name, highQuality), fileName);
    // With the longest collision suffix, while it is still being written, it fits a file name.
    const QString longest = collidingSongFileName(artists, name, QStringLiteral("-9223372036854775808"), true);
    // The limit of common file systems applies to one path component, so the folder is taken off
    // and bytes are counted instead of QChars. The id used is the lowest 64-bit integer, whose
    // sign and 19 digits make the 20 characters the suffix has room for.
    QVERIFY(QFileInfo(partialFilePath(longest)).fileName().toUtf8().size() <= 255);
}

void TestDownloadFiles::losslessFileNames_data()
{
    QTest::addColumn<QString>("artists");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("FLAC") << "F" << "无损" << ".flac" << "F-  无损(HD).flac";
    QTest::newRow("M4A") << "A" << "B" << ".m4a" << "A-  B(HD).m4a";
    // ".flac" is one byte longer than ".mp3": its name part has 218 bytes of room.
    QTest::newRow("FLAC, room exactly") << QString(215, 'a') << "" << ".flac" << QString(215, 'a') + "-  (HD).flac";
    // 216 + 3 = 219 is one over the 218 available, so the separator loses its second space.
    QTest::newRow("FLAC, one byte too many") << QString(216, 'a') << "" << ".flac" << QString(216, 'a') + "- (HD).flac";
    // ".webm", the longest ending saved, takes as much room as ".flac".
    QTest::newRow("WebM, one byte too many") << QString(216, 'a') << "" << ".webm" << QString(216, 'a') + "- (HD).webm";
    // ".wv" is shorter than ".flac", so the same 219 bytes stay whole here.
    QTest::newRow("WavPack") << QString(216, 'a') << "" << ".wv" << QString(216, 'a') + "-  (HD).wv";
}

void TestDownloadFiles::losslessFileNames()
{
    QFETCH(QString, artists);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, fileName);
    QCOMPARE(songFileName(artists, name, true, extension), fileName);
    const QString longest = collidingSongFileName(artists, name, QStringLiteral("-9223372036854775808"), true, extension);
    // Shortening must take from the name part, never from the ending, or the file would lose its
    // type and quality mark.
    QVERIFY(longest.endsWith(QStringLiteral("(HD)") + extension));
    QVERIFY(QFileInfo(partialFilePath(longest)).fileName().toUtf8().size() <= 255);
}

void TestDownloadFiles::batchFileNames_data()
{
    // One entry a column position: the song ids, artists and titles of a batch in queue order.
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("artists");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("highQuality");
    // Files an earlier batch saved: a path, then the id of its song.
    QTest::addColumn<QStringList>("saved");
    // The names expected inside the folder, in queue order, one for each id.
    QTest::addColumn<QStringList>("files");
    QTest::newRow("distinct names") << QStringList{"1", "2"} << QStringList{"A", "A"} << QStringList{"B", "C"}
                                    << false << QStringList() << QStringList{"A-  B.mp3", "A-  C.mp3"};
    QTest::newRow("replaced characters meet") << QStringList{"1", "2"} << QStringList{"a/b", "a:b"}
                                              << QStringList{"x", "x"} << false << QStringList()
                                              << QStringList{"a_b-  x.mp3", "a_b-  x (2).mp3"};
    QTest::newRow("three meet") << QStringList{"1", "2", "3"} << QStringList{"a/b", "a:b", "a*b"}
                                << QStringList{"x", "x", "x"} << false << QStringList()
                                << QStringList{"a_b-  x.mp3", "a_b-  x (2).mp3", "a_b-  x (3).mp3"};
    QTest::newRow("high quality") << QStringList{"1", "2"} << QStringList{"a?b", "a|b"} << QStringList{"x", "x"}
                                  << true << QStringList() << QStringList{"a_b-  x(HD).mp3", "a_b-  x (2)(HD).mp3"};
    // The suffix is the song's id, not a running count: song 3 is the second to want this name,
    // yet it gets "(3)".
    QTest::newRow("a meeting between others") << QStringList{"1", "2", "3"} << QStringList{"A", "a<b", "a>b"}
                                              << QStringList{"B", "x", "x"} << false << QStringList()
                                              << QStringList{"A-  B.mp3", "a_b-  x.mp3", "a_b-  x (3).mp3"};
    QTest::newRow("saved by an earlier batch") << QStringList{"2"} << QStringList{"a:b"} << QStringList{"x"} << false
                                               << QStringList{"Miusc/a_b-  x.mp3", "1"} << QStringList{"a_b-  x (2).mp3"};
    // Meeting a file of its own song is no collision, so the name stays without a suffix.
    QTest::newRow("the same song saved before") << QStringList{"1"} << QStringList{"a/b"} << QStringList{"x"} << false
                                                << QStringList{"Miusc/a_b-  x.mp3", "1"} << QStringList{"a_b-  x.mp3"};
    // "(HD)" already makes the two names differ, so no suffix is needed.
    QTest::newRow("saved in the other quality") << QStringList{"2"} << QStringList{"a:b"} << QStringList{"x"} << true
                                                << QStringList{"Miusc/a_b-  x.mp3", "1"} << QStringList{"a_b-  x(HD).mp3"};
    // Found by the soak (seed 3837390004): the chooser answers the default folder's absolute path.
    QTest::newRow("saved under another spelling of the folder")
        << QStringList{"2"} << QStringList{"a:b"} << QStringList{"x"} << false
        << QStringList{"CURRENT/./Miusc//a_b-  x.mp3", "1"} << QStringList{"a_b-  x (2).mp3"};
    // Alike for longer than a file name holds: shortened, they meet in one name.
    const QString stem = "Same Artist-  " + QString("Long").repeated(52).left(205);
    // The titles differ only after 240 characters. Both are cut to 14 bytes of artist and
    // separator plus 205 of title, 219 in all. The id suffix goes into bytes already set aside for
    // it, so the second name keeps the same stem.
    QTest::newRow("shortened alike") << QStringList{"900014", "900015"} << QStringList{"Same Artist", "Same Artist"}
                                     << QStringList{QString("Long").repeated(60) + " one", QString("Long").repeated(60) + " two"}
                                     << false << QStringList() << QStringList{stem + ".mp3", stem + " (900015).mp3"};
}

// Puts the files of an earlier batch on disk and into the index, queues the row's songs, then
// starts them one after another and collects the name each is given.
void TestDownloadFiles::batchFileNames()
{
    QFETCH(QStringList, ids);
    QFETCH(QStringList, artists);
    QFETCH(QStringList, names);
    QFETCH(bool, highQuality);
    QFETCH(QStringList, saved);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The folder below is relative, so the process moves into the temporary folder for the paths
    // to land there.
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString folder = QStringLiteral("Miusc/");
    QVERIFY(QDir().mkpath(folder));
    SavedSongIndex savedSongs;
    // Saved by the program before, so known without a tag.
    for (int i = 0; i + 1 < saved.size(); i += 2) {
        // The temporary folder's path is not known when the table is written, so a row says
        // CURRENT where it wants the absolute one.
        const QString path = QString(saved.at(i)).replace(QLatin1String("CURRENT"), QDir::currentPath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("audio") == 5);
        file.close();
        savedSongs.noteSaved(path, {saved.at(i + 1), songQuality(highQuality)});
    }
    QVector<DownloadTask> tasks(ids.size());
    for (int i = 0; i < ids.size(); ++i) {
        tasks[i].id = ids.at(i);
        tasks[i].artists = artists.at(i);
        tasks[i].name = names.at(i);
        tasks[i].highQuality = highQuality;
    }
    DownloadBatch queue;
    QCOMPARE(queue.append(tasks), ids.size());
    QStringList written;
    // As the driver does: each entry's file is fixed when it starts, in queue order, while the
    // ones before it still run.
    for (int i = 0; i < ids.size(); ++i) {
        const int index = queue.start();
        // entryTarget looks at the names that entries of this queue already have and at the saved
        // files in the index. setFile therefore has to come before the next entry is asked about,
        // or both would be given one name.
        queue.setFile(index, entryTarget(queue, queue.task(index), folder, savedSongs).filePath);
        written << queue.task(index).filePath.mid(folder.size());
    }
    // Goes back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the process inside a folder that is about to be deleted.
    QDir::setCurrent(previous);
    QCOMPARE(written, files);
}

void TestDownloadFiles::failureLogLine()
{
    const QString name = QStringLiteral("Song A");
    // The leading :: is needed, since the test method of the same name hides the free function.
    // The name is in the local 8-bit encoding and runs straight into the text: "Song Adownload
    // File fail!".
    QCOMPARE(::failureLogLine(name), name.toLocal8Bit() + "download File fail!\n");
}

void TestDownloadFiles::failureLogMakesFolder()
{
    QTemporaryDir dir;
    // Two folder levels are missing, so the first append has to create both; the second must add
    // to the log and not replace it.
    const QString folder = dir.filePath(QStringLiteral("not/yet/"));
    QVERIFY(appendFailureLog(folder, QStringLiteral("one")));
    QVERIFY(appendFailureLog(folder, QStringLiteral("two")));
    QFile log(folder + QStringLiteral("log.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), ::failureLogLine(QStringLiteral("one")) + ::failureLogLine(QStringLiteral("two")));
}

void TestDownloadFiles::partialFileReplacesTargetOnlyWhenComplete()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Miusc/A-  B.mp3"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Miusc"))));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();

    QVERIFY(beginPartialFile(target));
    QVERIFY(appendToPartialFile(target, "new "));
    QVERIFY(appendToPartialFile(target, "bytes"));
    // Read in the middle of the download: the new bytes are in the partial file, and the target
    // still has its old content.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
    // Closed before completion, as Windows can refuse to replace a file that is open.
    old.close();

    // The target exists here, a case in which a plain QFile::rename fails, so completion has to
    // handle the old file too.
    QVERIFY(completePartialFile(target));
    QVERIFY(!QFile::exists(partialFilePath(target)));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("new bytes"));
}

void TestDownloadFiles::partialFileDiscarded()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("fresh/A-  B.mp3"));
    // The folder "fresh" does not exist yet; beginning a partial file creates it.
    QVERIFY(beginPartialFile(target));
    QVERIFY(appendToPartialFile(target, "half"));
    // A second start of the same song begins empty, never after the bytes of the first.
    QVERIFY(beginPartialFile(target));
    QCOMPARE(QFileInfo(partialFilePath(target)).size(), 0);
    discardPartialFile(target);
    QVERIFY(!QFile::exists(partialFilePath(target)));
    QVERIFY(!QFile::exists(target));
}

void TestDownloadFiles::unopenableNameFails()
{
    QTemporaryDir dir;
    // 304 bytes exceed what common file systems allow for one name, so opening fails and the
    // caller gets false.
    const QString target = dir.filePath(QString(300, QLatin1Char('x')) + QStringLiteral(".mp3"));
    QVERIFY(!beginPartialFile(target));
}


// A partial file is an optional room for the tag followed by the audio received so far, and a
// state file beside it names the song, quality and room size. Audio is held only when the state,
// the tag in the room and this run's own wish for a room agree.
void TestDownloadFiles::heldAudioOfEarlierRun_data()
{
    QTest::addColumn<QByteArray>("left");  // the partial file's bytes; empty: there is none
    QTest::addColumn<QString>("state");    // its state, "song quality room"; empty: there is none
    QTest::addColumn<QByteArray>("room");  // the room this run writes; empty when tags are off
    QTest::addColumn<qint64>("held");      // -1: none of ours, started over
    // True when the audio starts at byte 0 with no room before it. Rows with held -1 carry false
    // as filler, as it is not compared there.
    QTest::addColumn<bool>("roomless");
    // A room as tagRoom makes one: an ID3v2.4 header, then the song's frames and padding (the
    // stand-in reader below takes "id:N" behind the header for a tag carrying song N).
    const auto filledRoom = [](const QByteArray &id) {
        // The header contains zero bytes, so its length of 10 is given explicitly. With 90 bytes
        // behind it the room is 100 long, the number in the state, and the last header byte, 0x5a,
        // is that 90.
        return QByteArray("ID3\x04\x00\x00\x00\x00\x00\x5a", 10) + id + QByteArray(90 - id.size(), '\0');
    };
    const QByteArray room = filledRoom("id:7");
    const QByteArray audio = QByteArray("\xff\xfb\x90\x64", 4) + QByteArray(3000, 'a');
    const QByteArray ownTag = QByteArray("ID3\x03\x00\x00\x00\x00\x00\x40TIT2", 14) + QByteArray(70, 't');
    const QString ours = QStringLiteral("7 normal 100");
    QTest::newRow("room and audio") << room + audio << ours << room << qint64(audio.size()) << false;
    // 0 differs from -1: the room is kept and the audio starts at its first byte.
    QTest::newRow("room only") << room << ours << room << qint64(0) << false;
    // A tag behind the room arrived with the download, so its bytes count as received: 84 + 3004 =
    // 3088.
    QTest::newRow("room and a tag of the song's own") << room + ownTag + audio << ours << room
                                                      << qint64(ownTag.size() + audio.size()) << false;
    // Killed between tagging and the rename: the room holds the song's tag, with the service's
    // merged in (its size differs).
    const QByteArray merged = QByteArray(room).replace(9, 1, "\x5b") + '\0';
    // The state still says 100 while the tag has grown to 101, so its last byte counts as audio: 1
    // + 3004 = 3005. The room no longer equals this run's byte for byte, but its tag still names
    // song 7.
    QTest::newRow("room holding the song's merged tag") << merged + audio << ours << room
                                                        << qint64(audio.size() + 1) << false;
    // The state names song 7 but the tag in the room names song 8; one match is not enough.
    QTest::newRow("room of a namesake") << filledRoom("id:8") + audio << ours << room << qint64(-1) << false;
    QTest::newRow("state of a namesake") << filledRoom("id:8") + audio << "8 normal 100" << room << qint64(-1) << false;
    QTest::newRow("state of the other quality") << room + audio << "7 high 100" << room << qint64(-1) << false;
    QTest::newRow("no state") << room + audio << QString() << room << qint64(-1) << false;
    QTest::newRow("torn state") << room + audio << "torn" << room << qint64(-1) << false;
    QTest::newRow("shorter than the room") << room.left(50) << ours << room << qint64(-1) << false;
    // The state promises a room of 100 bytes, but the file begins with audio and no tag names the
    // song there.
    QTest::newRow("no room, tags on") << audio << ours << room << qint64(-1) << false;
    // With a room of 0 there is no tag to ask, so the state alone settles whose audio it is, even
    // when this run would write a room.
    QTest::newRow("room given up, tags on") << audio << "7 normal 0" << room << qint64(audio.size()) << true;
    QTest::newRow("tags off, audio") << audio << "7 normal 0" << QByteArray() << qint64(audio.size()) << true;
    QTest::newRow("tags off, a namesake's audio") << audio << "8 normal 0" << QByteArray() << qint64(-1) << false;
    QTest::newRow("tags off, no state") << audio << QString() << QByteArray() << qint64(-1) << false;
    // A run without tags does not continue a file that begins with a room.
    QTest::newRow("tags off, a room of tags on") << room + audio << ours << QByteArray() << qint64(-1) << false;
    QTest::newRow("none") << QByteArray() << ours << room << qint64(-1) << false;
}

void TestDownloadFiles::heldAudioOfEarlierRun()
{
    QFETCH(QByteArray, left);
    QFETCH(QString, state);
    QFETCH(QByteArray, room);
    QFETCH(qint64, held);
    QFETCH(bool, roomless);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a-  b.mp3"));
    if (!left.isEmpty()) {
        QFile file(partialFilePath(target));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile closes and flushes at the end of this block, before the file is examined.
        file.write(left);
    }
    // Splitting an empty string gives one empty field, not three, so a row without a state falls
    // through both branches and writes no file.
    const QStringList fields = state.split(QLatin1Char(' '));
    if (fields.size() == 3) {
        QVERIFY(writePartialState(target, {fields.at(0), fields.at(1) == QLatin1String("high"), fields.at(2).toLongLong(),
                                           "\"v1\"", 3000}));
    } else if (!state.isEmpty()) {
        QFile file(partialStatePath(target));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The lines that are complete match the wanted song, so only the break in the last one can
        // cause the rejection.
        file.write("song=7\nquality=normal\nroom=100\nvalid");
    }
    const auto readIdentity = [](const QString &path) {
        QFile file(path);
        // Skips the 10-byte header and takes the next 10 bytes; "id:7" followed by zeros gives
        // "7", the text between the colon and the first zero.
        const QByteArray start = file.open(QIODevice::ReadOnly) ? file.read(20).mid(10) : QByteArray();
        return start.startsWith("id:")
            ? SongIdentity{QString::fromLatin1(start.mid(3, start.indexOf('\0') - 3)), SongQuality::Normal}
            : SongIdentity{};
    };

    const HeldPartial found = heldPartialAudio(target, room, {QStringLiteral("7"), SongQuality::Normal}, readIdentity);

    QCOMPARE(found.audio, held);
    if (held >= 0) {
        QCOMPARE(found.roomless, roomless);
        QCOMPARE(found.validator, QByteArray("\"v1\""));
        QCOMPARE(found.audioTotal, qint64(3000));
    }
}

void TestDownloadFiles::partialStateKeepsTheAnswer()
{
    QTemporaryDir dir;
    // The folder "new" is not there yet, so writing the state has to create it.
    const QString target = dir.filePath(QStringLiteral("new/a-  b(HD).flac"));
    // A validator cannot add a line of its own.
    QVERIFY(writePartialState(target, {QStringLiteral("5000000001"), true, 0, "\"x\"\ntotal=1", 123456789012}));
    PartialState state;
    QVERIFY(readPartialState(target, &state));
    QCOMPARE(state.songId, QStringLiteral("5000000001"));
    QVERIFY(state.highQuality);
    QCOMPARE(state.room, qint64(0));
    // The line break became a space. Left in, it would have made "total=1" a line of its own,
    // competing with the real total checked next.
    QCOMPARE(state.validator, QByteArray("\"x\" total=1"));
    // Larger than 32 bits can hold, as is the song id above.
    QCOMPARE(state.audioTotal, qint64(123456789012));

    // A partial file that gave up its room is the song's only when its state names the song.
    QFile part(partialFilePath(target));
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(QByteArray("fLaC") + QByteArray(60, 'f'));
    part.close();
    // No room and no tag reader are passed: the state has room 0, so nothing in the file needs
    // reading to tell the song.
    const auto held = [&target](const char *id) {
        return heldPartialAudio(target, QByteArray(), {QLatin1String(id), SongQuality::High}, {}).audio;
    };
    QCOMPARE(held("5000000001"), qint64(64));
    QCOMPARE(held("5000000002"), qint64(-1));

    // Moved and discarded with its partial file.
    const QString moved = dir.filePath(QStringLiteral("new/a-  b (1)(HD).flac"));
    QVERIFY(movePartialFile(target, moved));
    QVERIFY(!QFile::exists(partialStatePath(target)));
    QVERIFY(readPartialState(moved, &state));
    discardPartialFile(moved);
    QVERIFY(!QFile::exists(partialStatePath(moved)));
    QVERIFY(!QFile::exists(partialFilePath(moved)));
}

void TestDownloadFiles::rangeValidators_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QByteArray>("validator");
    const QByteArray date = "Sat, 02 Jan 2027 10:00:00 GMT";
    QTest::newRow("strong ETag") << QByteArray("\"abc\"") << date << QByteArray("\"abc\"");
    // A weak ETag does not promise identical bytes, so it cannot vouch for adding the rest to a
    // partial file; the date is used instead.
    QTest::newRow("weak ETag") << QByteArray("W/\"abc\"") << date << date;
    QTest::newRow("date only") << QByteArray() << date << date;
    // With neither header the validator is empty.
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray();
}

void TestDownloadFiles::rangeValidators()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, validator);
    QCOMPARE(rangeValidator(etag, lastModified), validator);
}

// Runs the tests without an application object, so the functions called here must do without one
// and without an event loop.
QTEST_APPLESS_MAIN(TestDownloadFiles)
#include "tst_downloadfiles.moc"
