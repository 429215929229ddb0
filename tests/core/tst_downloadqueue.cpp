// SPDX-License-Identifier: MIT
// The download queue, the index of songs already saved, where an entry goes, the playlist file,
// the failure texts and the artists part of file names, without a window.
#include "download/downloadbatch.h"
#include "download/downloadfailure.h"
#include "download/downloadfiles.h"
#include "download/downloadstates.h"
#include "download/playlistfile.h"
#include "download/savedsongs.h"
#include "songlist/songrowtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Makes a queue entry with just the fields the tests look at. The default name contains the id, so
// different songs get different file names; tests that want names to meet pass one themselves.
DownloadTask task(const QString &id, bool highQuality = false, const QString &artists = QStringLiteral("A"),
                  const QString &name = QString())
{
    DownloadTask result;
    result.id = id;
    result.highQuality = highQuality;
    result.artists = artists;
    result.name = name.isEmpty() ? QStringLiteral("song ") + id : name;
    return result;
}

// Writes a high quality entry as its id plus "HD", so one list comparison covers order, song and
// quality.
QStringList idsOf(const QVector<DownloadTask> &tasks)
{
    QStringList ids;
    for (const DownloadTask &entry : tasks)
        ids.append(entry.id + (entry.highQuality ? QStringLiteral("HD") : QString()));
    return ids;
}

// For comparing opened files without depending on the order in which a folder is listed. The list
// is taken by value, so the caller's stays as it was.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// Opening with WriteOnly empties an existing file first, so the same call serves to create a file
// and to change one.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A stand-in for the tag reader: the file's first line is "id:N", then " high" or " normal" when
// the tag tells the quality; every file it opens is counted.
struct CountingReader
{
    // File names without folders, in the order of opening. Tests clear it between two refreshes to
    // see what the second one read.
    QStringList opened;

    // The returned function keeps a pointer to this object, so the object has to outlive each use
    // of it.
    SongIdentityReader reader()
    {
        return [this](const QString &path) {
            // Noted before the file is opened, so a failed attempt counts too.
            opened.append(QFileInfo(path).fileName());
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return SongIdentity();
            // Splitting an empty line still gives one empty word, so first() is valid for an empty
            // file.
            const QList<QByteArray> words = file.readLine().trimmed().split(' ');
            if (!words.first().startsWith("id:"))
                return SongIdentity();
            // value(1) is empty when the line has no second word, and the quality then comes out
            // as Unknown, not as Normal.
            const QByteArray quality = words.value(1);
            return SongIdentity{QString::fromUtf8(words.first().mid(3)),
                                quality == "high" ? SongQuality::High
                                                  : quality == "normal" ? SongQuality::Normal : SongQuality::Unknown};
        };
    }
};
} // namespace

// The queue tests play the driver by hand: append puts entries at the end, start hands out the
// index of the next waiting one, and end reports that index finished, in whatever order. The index
// tests write small files that CountingReader can read, and entryTargets combines queue and index
// to decide where a song goes. The remaining tests check texts and the playlist file. Each test
// builds its own objects, so their order does not matter.
class TestDownloadQueue : public QObject
{
    Q_OBJECT

private slots:
    void fileArtists_data();
    void fileArtists();
    void queueAppends();
    void queueEndsAndBeginsAnew();
    void queueRunsSeveral_data();
    void queueRunsSeveral();
    void queueResumed();
    void queueCancels_data();
    void queueCancels();
    void cancelledFileNameFree();
    void rowStateOfLastChangedQuality();
    void indexReadsEachFileOnce();
    void indexForgetsRemovedFiles();
    void entryTargets_data();
    void entryTargets();
    void playlistFileNames_data();
    void playlistFileNames();
    void durations_data();
    void durations();
    void playlistText();
    void playlistWrittenWhole();
    void failureTexts_data();
    void failureTexts();
    void batchEndTexts();
};

void TestDownloadQueue::fileArtists_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("two") << QStringList{"林一", "Kai"} << "林一,Kai-  海边的风.mp3";
    QTest::newRow("one") << QStringList{"A"} << "A-  海边的风.mp3";
    // With no artists the separator is still written, so the name starts with the hyphen.
    QTest::newRow("none") << QStringList{} << "-  海边的风.mp3";
    // Spaces inside a name stay; nothing is put between the names.
    QTest::newRow("spaces inside") << QStringList{"Harbour Lights Ensemble", "B C"}
                                   << "Harbour Lights Ensemble,B C-  海边的风.mp3";
    // The slash inside an artist is replaced, while the comma that joins two artists is kept.
    QTest::newRow("still cleaned") << QStringList{"a/b", "c"} << "a_b,c-  海边的风.mp3";
}

void TestDownloadQueue::fileArtists()
{
    QFETCH(QStringList, names);
    QFETCH(QString, fileName);
    // Goes through both functions, because the artists are joined first and cleaned as one text
    // afterwards.
    QCOMPARE(songFileName(fileArtistsText(names), QStringLiteral("海边的风"), false), fileName);
}

void TestDownloadQueue::queueAppends()
{
    DownloadBatch queue;
    QVERIFY(queue.isEmpty());
    // append returns how many entries it took, which can be fewer than it was given.
    QCOMPARE(queue.append({task("1"), task("2")}), 2);
    // Identifies the batch. It must stay the same while entries are added, and changes when a new
    // batch begins after this one has ended.
    const int ticket = queue.ticket();
    QCOMPARE(queue.counterText(), QStringLiteral("0/2"));
    // The running song and a waiting one in the same quality are not queued again; the other
    // quality of a song is another download.
    QCOMPARE(queue.start(), 0);
    // Of four offered, "1" is running and "2" is waiting, so both are refused; "2" in high quality
    // and "3" are new, which gives 2.
    QCOMPARE(queue.append({task("1"), task("2"), task("2", true), task("3")}), 2);
    QCOMPARE(idsOf(queue.tasks()), QStringList({"1", "2", "2HD", "3"}));
    QCOMPARE(queue.counterText(), QStringLiteral("0/4"));
    queue.end(0);
    QCOMPARE(queue.counterText(), QStringLiteral("1/4"));
    // Song 1 has ended: asked for again, it joins the end; one selection holding a song twice
    // queues it once.
    QCOMPARE(queue.append({task("1"), task("1"), task("3")}), 1);
    QCOMPARE(idsOf(queue.tasks()), QStringList({"1", "2", "2HD", "3", "1"}));
    QCOMPARE(queue.counterText(), QStringLiteral("1/5"));
    QCOMPARE(queue.ticket(), ticket);
    QCOMPARE(queue.append({}), 0);
    QCOMPARE(queue.size(), 5);
    // Songs without an id are never taken for one another.
    QCOMPARE(queue.append({task("0", false, "A", "x"), task("0", false, "A", "y")}), 2);
    QCOMPARE(queue.size(), 7);
}

void TestDownloadQueue::queueRunsSeveral_data()
{
    // Entries start in the queue's order and end in any; the counter counts those that ended.
    QTest::addColumn<int>("started");
    // Indexes in the order they end, which may differ from the order they started.
    QTest::addColumn<QVector<int>>("ended");
    QTest::addColumn<QVector<int>>("running");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("empty");
    QTest::newRow("none started") << 0 << QVector<int>() << QVector<int>() << "0/4" << false;
    QTest::newRow("three running") << 3 << QVector<int>() << QVector<int>({0, 1, 2}) << "0/4" << false;
    QTest::newRow("the second ended first") << 3 << QVector<int>({1}) << QVector<int>({0, 2}) << "1/4" << false;
    QTest::newRow("out of order") << 4 << QVector<int>({3, 1, 0}) << QVector<int>({2}) << "3/4" << false;
    // Nothing runs, but the fourth entry was never started, so the batch goes on: 3/4 and not
    // empty.
    QTest::newRow("one waits, the rest ended") << 3 << QVector<int>({2, 0, 1}) << QVector<int>() << "3/4" << false;
    // The end of the last entry clears the batch, so the counter reads 0/0 and not 4/4.
    QTest::newRow("all ended, the last first") << 4 << QVector<int>({3, 2, 1, 0}) << QVector<int>() << "0/0" << true;
}

void TestDownloadQueue::queueRunsSeveral()
{
    QFETCH(int, started);
    QFETCH(QVector<int>, ended);
    QFETCH(QVector<int>, running);
    QFETCH(QString, counter);
    QFETCH(bool, empty);
    DownloadBatch queue;
    queue.append({task("1"), task("2"), task("3"), task("4")});
    // start returns the entry's index, and indexes are handed out in queue order from 0.
    for (int i = 0; i < started; ++i)
        QCOMPARE(queue.start(), i);
    for (const int index : ended)
        queue.end(index);

    QCOMPARE(queue.running(), running);
    QCOMPARE(queue.counterText(), counter);
    QCOMPARE(queue.isEmpty(), empty);
    // An entry waits as long as fewer than all four were started; entries that run or have ended
    // do not count.
    QCOMPARE(queue.hasWaiting(), !empty && started < 4);
    // Once the batch has ended, its entries are found in endedBatch, in queue order, although they
    // ended as 4, 3, 2, 1.
    if (empty)
        QCOMPARE(idsOf(queue.endedBatch()), QStringList({"1", "2", "3", "4"}));
    else
        QCOMPARE(queue.holds(QStringLiteral("1")), !ended.contains(0));
}

// What the last run left goes on after its ended entries; left with none to come, it has ended.
void TestDownloadQueue::queueResumed()
{
    QVector<DownloadTask> tasks = {task("1"), task("2"), task("3")};
    tasks[0].saved = true;
    tasks[0].filePath = QStringLiteral("a.mp3");
    tasks[1].failed = true;
    DownloadBatch queue;
    // The second argument says how many entries at the front have ended. Both the saved and the
    // failed one count, so the next start gives index 2.
    queue.resume(tasks, 2);
    QCOMPARE(queue.counterText(), QStringLiteral("2/3"));
    QVERIFY(!queue.holds(QStringLiteral("1")));
    QVERIFY(queue.holds(QStringLiteral("3")));
    // An ended entry no longer holds its song, but its file name still belongs to it; without
    // that, a later song could be sent to the same file.
    QCOMPARE(queue.songOfFile(QStringLiteral("a.mp3")), QStringLiteral("1"));
    QCOMPARE(queue.start(), 2);
    // -1 tells that no entry is waiting.
    QCOMPARE(queue.start(), -1);
    queue.end(2);
    QVERIFY(queue.isEmpty());

    tasks[2].saved = true;
    // With all three ended there is nothing to start, so resume closes the batch itself and no
    // call of end is needed.
    queue.resume(tasks, 3);
    QVERIFY(queue.isEmpty());
    QCOMPARE(idsOf(queue.endedBatch()), QStringList({"1", "2", "3"}));
}

void TestDownloadQueue::queueCancels_data()
{
    QTest::addColumn<QString>("cancelled");
    QTest::addColumn<QStringList>("ended");
    QTest::addColumn<QVector<int>>("running");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("counter");
    // The queue holds 1 (ended), 2 and 3 (being fetched), 4HD, 4 and 5 waiting.
    QTest::newRow("an entry being fetched") << "3" << QStringList() << QVector<int>({2})
                                            << QStringList({"1", "2", "3", "4HD", "4", "5"}) << "1/6";
    // The cancel goes by song id, so it takes both qualities. One ended before and two now make
    // 3/6.
    QTest::newRow("a waiting one, both qualities") << "4" << QStringList({"4HD", "4"}) << QVector<int>()
                                                   << QStringList({"1", "2", "3", "4HD", "4", "5"}) << "3/6";
    // The cancelled entry moves from the end to index 3, in front of 4HD and 4, so the entries
    // that still wait stay together at the back.
    QTest::newRow("the last one") << "5" << QStringList({"5"}) << QVector<int>()
                                  << QStringList({"1", "2", "3", "5", "4HD", "4"}) << "2/6";
    QTest::newRow("an ended one") << "1" << QStringList() << QVector<int>()
                                  << QStringList({"1", "2", "3", "4HD", "4", "5"}) << "1/6";
    QTest::newRow("one not asked for") << "9" << QStringList() << QVector<int>()
                                       << QStringList({"1", "2", "3", "4HD", "4", "5"}) << "1/6";
}

// A cancelled waiting entry counts as ended, in front of those still waiting; the rest keep their
// order. A running one is the driver's to end.
void TestDownloadQueue::queueCancels()
{
    QFETCH(QString, cancelled);
    QFETCH(QStringList, ended);
    QFETCH(QVector<int>, running);
    QFETCH(QStringList, order);
    QFETCH(QString, counter);
    DownloadBatch queue;
    queue.append({task("1"), task("2"), task("3"), task("4", true), task("4"), task("5")});
    for (int i = 0; i < 3; ++i)
        queue.start();
    queue.end(0);
    const int ticket = queue.ticket();

    QCOMPARE(idsOf(queue.cancelWaiting(cancelled)), ended);
    QCOMPARE(queue.runningOf(cancelled), running);

    QCOMPARE(idsOf(queue.tasks()), order);
    QCOMPARE(queue.counterText(), counter);
    // Cancelled entries are put behind those that were started, so the indexes the driver keeps
    // for running transfers remain valid.
    QCOMPARE(queue.running(), QVector<int>({1, 2}));
    QCOMPARE(queue.ticket(), ticket);
    // Stands for the driver, which stops the transfers of the song and then reports each as ended.
    for (const int index : running)
        queue.end(index);
    QVERIFY(!queue.holds(cancelled));
    // Asked for again, a cancelled song joins the end; the next to start is the first still waiting.
    QCOMPARE(queue.append({task(cancelled)}), 1);
    // The first waiting entry comes after the three started ones and those just cancelled. For "5"
    // that is 3 + 1 = 4, which is "4HD"; left(1) takes off the quality mark, as the task has the
    // bare id.
    QCOMPARE(queue.task(queue.start()).id, order.at(3 + ended.size()).left(1));
}

void TestDownloadQueue::cancelledFileNameFree()
{
    DownloadBatch queue;
    queue.append({task("1"), task("2"), task("3")});
    QCOMPARE(queue.start(), 0);
    queue.setFile(0, QStringLiteral("a.mp3"));
    QCOMPARE(queue.start(), 1);
    // Gives up the name before the entry ends. An entry that ended normally would keep its file
    // name for the rest of the batch.
    queue.releaseFile(0);
    queue.end(0);
    QCOMPARE(queue.songOfFile(QStringLiteral("a.mp3")), QString());
    // A failed entry that has not ended yet is not held; all its waiting ones cancelled end the batch.
    queue.task(1).failed = true;
    QVERIFY(!queue.holds(QStringLiteral("2")));
    queue.end(1);
    // Entries 1 and 2 have ended and 3 was the last to wait, so the cancel itself completes the
    // batch, with no call of end to follow.
    QCOMPARE(idsOf(queue.cancelWaiting(QStringLiteral("3"))), QStringList({"3"}));
    QVERIFY(queue.isEmpty());
    QCOMPARE(idsOf(queue.endedBatch()), QStringList({"1", "2", "3"}));
}

// A row shows one song in either quality: what it would show had it been on screen all along.
void TestDownloadQueue::rowStateOfLastChangedQuality()
{
    DownloadStates states;
    // Each quality has its own key and its own state, while a row asks with the bare song id and
    // gets one of the two.
    const QString normal = downloadKey(QStringLiteral("7"), false);
    const QString high = downloadKey(QStringLiteral("7"), true);
    QCOMPARE(songIdOfKey(high), QStringLiteral("7"));
    QCOMPARE(songIdOfKey(normal), QStringLiteral("7"));
    // stateOf returns null for a song with no state, so callers must test the result before using
    // it.
    QVERIFY(!states.stateOf(QStringLiteral("7")));
    states.setFailure(normal, QStringLiteral("服务器出错"));
    states.setQueued(high, true);
    QVERIFY(states.stateOf(QStringLiteral("7"))->queued);
    // The high quality was changed last, so the row shows that state as a whole; the failure of
    // the normal quality is not mixed in.
    QCOMPARE(states.stateOf(QStringLiteral("7"))->failure, QString());
    states.setProgress(normal, 12);
    // The change to the normal quality brings its state back to the front. setProgress leaves the
    // failure text in place, so both are seen.
    QCOMPARE(states.stateOf(QStringLiteral("7"))->failure, QStringLiteral("服务器出错"));
    QCOMPARE(states.stateOf(QStringLiteral("7"))->progress.toInt(), 12);
    states.forget(normal);
    // With the normal quality forgotten, the row falls back to the high quality's state, which was
    // kept all along.
    QVERIFY(states.stateOf(QStringLiteral("7"))->queued);
    states.forget(high);
    QVERIFY(!states.stateOf(QStringLiteral("7")));
    QVERIFY(!states.stateOf(QStringLiteral("70")));
}

void TestDownloadQueue::queueEndsAndBeginsAnew()
{
    DownloadBatch queue;
    queue.append({task("1"), task("2"), task("3", true)});
    const int first = queue.ticket();
    queue.setFile(queue.start(), "a.mp3");
    // The first song to go to a file keeps it for the batch, also while it still runs.
    queue.setFile(queue.start(), "a.mp3");
    QCOMPARE(queue.task(1).filePath, QStringLiteral("a.mp3"));
    // Entries 0 and 1 both point to this file, and the answer is the song that was given it first.
    QCOMPARE(queue.songOfFile("a.mp3"), QStringLiteral("1"));
    QCOMPARE(queue.songOfFile("b.mp3"), QString());
    // A name given up for a lossless one is free again; the new one is the entry's.
    QCOMPARE(queue.start(), 2);
    queue.setFile(2, "c (HD).mp3");
    // A second setFile replaces the first name, as when a download turns out to be of another
    // format.
    queue.setFile(2, "c (HD).flac");
    QCOMPARE(queue.songOfFile("c (HD).mp3"), QString());
    QCOMPARE(queue.songOfFile("c (HD).flac"), QStringLiteral("3"));
    QCOMPARE(queue.start(), -1);
    queue.end(1);
    queue.end(2);
    // One entry still runs. The batch ends with the last of them, here entry 0, and not with the
    // last in the queue.
    QVERIFY(!queue.isEmpty());
    queue.end(0);
    QVERIFY(queue.isEmpty());
    QCOMPARE(idsOf(queue.endedBatch()), QStringList({"1", "2", "3HD"}));
    QCOMPARE(queue.append({task("2")}), 1);
    // The first append after a batch has ended opens a new one, with the next ticket, so work
    // begun under the old ticket can be told apart.
    QCOMPARE(queue.ticket(), first + 1);
    // File names belong to their batch; the new one starts with none taken.
    QCOMPARE(queue.songOfFile("a.mp3"), QString());
    QCOMPARE(queue.counterText(), QStringLiteral("0/1"));
    QCOMPARE(queue.task(queue.start()).id, QStringLiteral("2"));
    // The ended batch can still be read while the next one runs.
    QCOMPARE(idsOf(queue.endedBatch()), QStringList({"1", "2", "3HD"}));
}

void TestDownloadQueue::indexReadsEachFileOnce()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QVERIFY(writeFile(folder + "A-  one.mp3", "id:1\n"));
    QVERIFY(writeFile(folder + "old name -  two(HD).mp3", "id:2 high\n"));
    QVERIFY(writeFile(folder + "untagged.mp3", "audio"));
    // The partial file, the log and the playlist hold a readable id, so the index would find songs
    // 3, 4 and 5 if it went by content alone.
    QVERIFY(writeFile(folder + "A-  three.mp3.part", "id:3\n"));
    QVERIFY(writeFile(folder + "log.txt", "id:4\n"));
    QVERIFY(writeFile(folder + "list.m3u8", "id:5\n"));
    CountingReader counting;
    SavedSongIndex index;

    index.refresh(folder, counting.reader());

    QCOMPARE(sorted(counting.opened), QStringList({"A-  one.mp3", "old name -  two(HD).mp3", "untagged.mp3"}));
    // The tag has no quality. The file's name equals the one song 1 gets in normal quality, which
    // settles it, so the high quality on the next line is not found.
    QCOMPARE(index.fileOfSong(folder, task("1", false, "A", "one")), folder + "A-  one.mp3");
    QCOMPARE(index.fileOfSong(folder, task("1", true, "A", "one")), QString());
    // This file does not have the name the song would get now; the tag gives both id and quality,
    // so the name does not matter.
    QCOMPARE(index.fileOfSong(folder, task("2", true)), folder + "old name -  two(HD).mp3");
    QVERIFY(index.holdsSong(folder, "2"));
    QVERIFY(!index.holdsSong(folder, "3"));
    // An empty id must not match, although the untagged file is recorded with an empty song id.
    QVERIFY(!index.holdsSong(folder, QString()));
    // The same folder spelt another way.
    QVERIFY(index.holdsSong(QDir(folder).absolutePath(), "1"));
    QVERIFY(!index.holdsSong(dir.path() + "/other/", "1"));
    const SavedSongIndex::SavedFile *untagged = index.file(folder + "untagged.mp3");
    QVERIFY(untagged);
    QCOMPARE(untagged->songId, QString());
    QCOMPARE(untagged->size, qint64(5));
    QVERIFY(!index.file(folder + "missing.mp3"));
    QVERIFY(index.isUntaggedSong(folder + "untagged.mp3"));
    QVERIFY(!index.isUntaggedSong(folder + "A-  one.mp3"));
    QVERIFY(index.hasUntaggedSongs(folder));

    // Unchanged files are not opened again; a changed one is, and so is a new one.
    counting.opened.clear();
    // The new content also changes the size, from 5 bytes to 18, so the change shows even if the
    // file's time has not moved on.
    QVERIFY(writeFile(folder + "untagged.mp3", "id:7 normal\nlonger"));
    QVERIFY(writeFile(folder + "new.mp3", "id:8 normal\n"));
    index.refresh(folder, counting.reader());
    QCOMPARE(sorted(counting.opened), QStringList({"new.mp3", "untagged.mp3"}));
    QCOMPARE(index.fileOfSong(folder, task("7")), folder + "untagged.mp3");
    QCOMPARE(index.fileOfSong(folder, task("8")), folder + "new.mp3");

    // A file the program saved itself is known at once, even without a tag, and stays known.
    QVERIFY(writeFile(folder + "B-  nine.mp3", "no tag"));
    // Tells the index whose file this is. The file has no tag, so reading it could not.
    index.noteSaved(folder + "B-  nine.mp3", {"9", SongQuality::Normal});
    QCOMPARE(index.fileOfSong(folder, task("9")), folder + "B-  nine.mp3");
    counting.opened.clear();
    index.refresh(folder, counting.reader());
    // The refresh opens nothing, so what noteSaved recorded is kept and not replaced by an empty
    // result.
    QCOMPARE(counting.opened, QStringList());
    QCOMPARE(index.fileOfSong(folder, task("9")), folder + "B-  nine.mp3");
    // untagged.mp3 has a tag by now, and the ninth song is known from noteSaved, so neither counts
    // as untagged.
    QVERIFY(!index.hasUntaggedSongs(folder));
}

void TestDownloadQueue::indexForgetsRemovedFiles()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QVERIFY(writeFile(folder + "A-  one.mp3", "id:1\n"));
    CountingReader counting;
    SavedSongIndex index;
    index.refresh(folder, counting.reader());
    QVERIFY(index.holdsSong(folder, "1"));
    // Saved over by another song: the old song is no longer there.
    index.noteSaved(folder + "A-  one.mp3", {"2", SongQuality::Normal});
    QVERIFY(!index.holdsSong(folder, "1"));
    QVERIFY(index.holdsSong(folder, "2"));
    QVERIFY(QFile::remove(folder + "A-  one.mp3"));
    // The refresh also drops entries whose files are gone; otherwise the removed song would still
    // count as saved.
    index.refresh(folder, counting.reader());
    QVERIFY(!index.holdsSong(folder, "2"));
    QVERIFY(!index.file(folder + "A-  one.mp3"));
    // A folder that does not exist holds nothing.
    index.refresh(folder + "missing/", counting.reader());
    QVERIFY(!index.holdsSong(folder + "missing/", "2"));
}

void TestDownloadQueue::entryTargets_data()
{
    // Files as name -> content ("id:N" for a tagged file), the batch, and for its last entry
    // the file it goes to and whether the song is there already.
    QTest::addColumn<QStringList>("files");
    // Their entries are given the song's plain name in the queue, but no file is written for them.
    QTest::addColumn<QStringList>("earlier"); // the id of an earlier entry of the batch, "A" / "Song"
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("saved");

    QTest::newRow("nothing there") << QStringList() << QStringList() << "1" << false << "A-  Song.mp3" << false;
    QTest::newRow("saved under its name") << QStringList{"A-  Song.mp3=id:1"} << QStringList() << "1" << false
                                          << "A-  Song.mp3" << true;
    // The file found keeps its old name: the target is where the song already is, not the name it
    // would get today.
    QTest::newRow("saved under an old name") << QStringList{"A -  Song.mp3=id:1 normal"} << QStringList() << "1"
                                             << false << "A -  Song.mp3" << true;
    QTest::newRow("saved in the other quality only") << QStringList{"A-  Song(HD).mp3=id:1 high"} << QStringList()
                                                     << "1" << false << "A-  Song.mp3" << false;
    QTest::newRow("saved in high quality") << QStringList{"A-  Song(HD).mp3=id:1 high"} << QStringList() << "1"
                                           << true << "A-  Song(HD).mp3" << true;
    // The quality is the tag's, whatever the name says.
    QTest::newRow("high quality under a plain name") << QStringList{"A-  Song.flac=id:1 high"} << QStringList() << "1"
                                                     << true << "A-  Song.flac" << true;
    // The tag says normal, so the high quality is not saved yet. The file belongs to the same
    // song, so the name gets no id suffix.
    QTest::newRow("normal quality under an (HD) name") << QStringList{"A-  Song(HD).mp3=id:1 normal"} << QStringList()
                                                       << "1" << true << "A-  Song(HD).mp3" << false;
    // A tag without the quality: the song's own name in that quality, and no other, tells it.
    QTest::newRow("no quality, the song's name") << QStringList{"A-  Song.mp3=id:1"} << QStringList() << "1" << false
                                                 << "A-  Song.mp3" << true;
    // The name with the id suffix and another audio extension still counts as one of the song's
    // own high quality names.
    QTest::newRow("no quality, the song's high-quality name")
        << QStringList{"A-  Song (1)(HD).m4a=id:1"} << QStringList() << "1" << true << "A-  Song (1)(HD).m4a" << true;
    QTest::newRow("no quality, the other quality's name") << QStringList{"A-  Song(HD).mp3=id:1"} << QStringList()
                                                          << "1" << false << "A-  Song.mp3" << false;
    // The old spelling is not a name the song would get now, so the "(HD)" in it does not settle
    // the quality and the song counts as not saved.
    QTest::newRow("no quality, an old name") << QStringList{"A -  Song(HD).mp3=id:1"} << QStringList() << "1" << true
                                             << "A-  Song(HD).mp3" << false;
    // Without a tag the name decides: a file with content under the song's own name is taken to be
    // the song.
    QTest::newRow("untagged file of the name") << QStringList{"A-  Song.mp3=audio"} << QStringList() << "1" << false
                                               << "A-  Song.mp3" << true;
    // An empty file holds no song, so the entry goes to that name and is still to be fetched.
    QTest::newRow("empty file of the name") << QStringList{"A-  Song.mp3="} << QStringList() << "1" << false
                                            << "A-  Song.mp3" << false;
    // The tag names song 2, so song 1 moves aside and takes its own id, 1, as suffix.
    QTest::newRow("another song's file of the name") << QStringList{"A-  Song.mp3=id:2"} << QStringList() << "1"
                                                     << false << "A-  Song (1).mp3" << false;
    // The search goes on to the suffixed name. That file has no tag for another song and is not
    // empty, so it counts as song 1.
    QTest::newRow("saved beside another song's file")
        << QStringList{"A-  Song.mp3=id:2", "A-  Song (1).mp3=untagged"} << QStringList() << "1" << false
        << "A-  Song (1).mp3" << true;
    QTest::newRow("an earlier song of the batch has the name") << QStringList() << QStringList{"2"} << "1" << false
                                                               << "A-  Song (1).mp3" << false;
}

void TestDownloadQueue::entryTargets()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, earlier);
    QFETCH(QString, id);
    QFETCH(bool, highQuality);
    QFETCH(QString, target);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    for (const QString &file : files) {
        // Splits at the first equals sign; nothing after it gives an empty file.
        const int equals = file.indexOf(QLatin1Char('='));
        QVERIFY(writeFile(folder + file.left(equals), file.mid(equals + 1).toUtf8()));
    }
    CountingReader counting;
    SavedSongIndex index;
    index.refresh(folder, counting.reader());
    // An earlier entry went to the song's plain name and still runs (or ended failed: no file);
    // the last one is asked for while it runs.
    DownloadBatch batch;
    for (const QString &earlierId : earlier) {
        batch.append({task(earlierId, highQuality, "A", "Song")});
        // Set directly and not through entryTarget, so the earlier song has the plain name
        // whatever is in the folder.
        batch.setFile(batch.start(), folder + songFileName("A", "Song", highQuality));
    }
    // The song differs from the earlier one, so it is taken as a new entry although artist and
    // title are the same.
    QCOMPARE(batch.append({task(id, highQuality, "A", "Song")}), 1);
    const int last = batch.start();
    QCOMPARE(batch.task(last).id, id);

    const EntryTarget found = entryTarget(batch, batch.task(last), folder, index);

    QCOMPARE(found.filePath, folder + target);
    QCOMPARE(found.saved, saved);
}

void TestDownloadQueue::playlistFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("name") << "夏日 精选" << "24381616" << "夏日 精选.m3u8";
    // Without a name the playlist's id stands in for it.
    QTest::newRow("no name") << "" << "24381616" << "24381616.m3u8";
    // The same cleaning as for songs: the leading dots become one underscore, and the slashes and
    // the colon one each.
    QTest::newRow("cleaned") << "../a/b:c" << "1" << "__a_b_c.m3u8";
    // 233 letters and the 5 of ".m3u8" make 238 bytes.
    QTest::newRow("shortened") << QString(300, 'x') << "1" << QString(233, 'x') + ".m3u8";
}

void TestDownloadQueue::playlistFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(QString, fileName);
    QCOMPARE(playlistFileName(name, id), fileName);
}

void TestDownloadQueue::durations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");
    QTest::newRow("m:ss") << "4:05" << 245;
    QTest::newRow("mm:ss") << "04:05" << 245;
    // 1 * 3600 + 2 * 60 + 5 = 3725.
    QTest::newRow("h:mm:ss") << "1:02:05" << 3725;
    // -1 means an unknown length, and the playlist writes it as it is.
    QTest::newRow("none") << "" << -1;
    // A seconds part of 60 is refused and not carried over to five minutes.
    QTest::newRow("sixty seconds") << "4:60" << -1;
    QTest::newRow("words") << "soon" << -1;
}

void TestDownloadQueue::durations()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    QCOMPARE(durationSeconds(text), seconds);
}

void TestDownloadQueue::playlistText()
{
    QCOMPARE(playlistFileText({}), QByteArray("#EXTM3U\n"));
    // Fields are seconds, artists, title and file name. The second entry's title has a line break,
    // which would split its line and is written as a space. The "%1" has to come out unchanged,
    // which it would not if the text were filled in by repeated QString::arg calls.
    const QByteArray text = playlistFileText({{245, "A,B", "第一首", "A,B-  第一首.mp3"},
                                              {-1, "", "%1 line\nbreak", "-  %1 line_break.mp3"}});
    QCOMPARE(QString::fromUtf8(text),
             QStringLiteral("#EXTM3U\n#EXTINF:245,A,B - 第一首\nA,B-  第一首.mp3\n"
                            "#EXTINF:-1, - %1 line break\n-  %1 line_break.mp3\n"));
}

void TestDownloadQueue::playlistWrittenWhole()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/songs/");
    QVERIFY(writePlaylistFile(folder, "list.m3u8", {{1, "A", "x", "A-  x.mp3"}}));
    // Writing again replaces the list; the first entry must not remain.
    QVERIFY(writePlaylistFile(folder, "list.m3u8", {{2, "B", "y", "B-  y.mp3"}}));
    QFile file(folder + "list.m3u8");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("#EXTM3U\n#EXTINF:2,B - y\nB-  y.mp3\n"));
    // Hidden files are listed too, so a temporary file left behind by the writing would show up.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"list.m3u8"}));
    // Into a folder that cannot be made: false, nothing written.
    QVERIFY(writeFile(dir.path() + "/plain", "x"));
    QVERIFY(!writePlaylistFile(dir.path() + "/plain/sub/", "list.m3u8", {}));
}

void TestDownloadQueue::failureTexts_data()
{
    // Kept as an int in the table and turned back into the network error when the row is run.
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<QString>("text");
    const int none = QNetworkReply::NoError;
    // Qt ends a reply with this error when its transfer timeout runs out, so it reads as a server
    // that did not answer.
    QTest::newRow("timed out") << int(QNetworkReply::OperationCanceledError) << 0 << "" << qint64(-1) << qint64(0)
                               << "下载失败：服务器无响应";
    QTest::newRow("reset") << int(QNetworkReply::RemoteHostClosedError) << 0 << "" << qint64(-1) << qint64(0)
                           << "下载失败：服务器无响应";
    QTest::newRow("certificate refused") << int(QNetworkReply::SslHandshakeFailedError) << 0 << "" << qint64(-1)
                                         << qint64(0) << "下载失败：证书无效";
    // The same error as in the row before last, but 40 bytes had arrived, so the text speaks of a
    // broken transfer and not of a silent server.
    QTest::newRow("reset after some audio") << int(QNetworkReply::RemoteHostClosedError) << 200 << "audio/mpeg"
                                            << qint64(100) << qint64(40) << "下载失败：传输中断";
    QTest::newRow("status 500") << int(QNetworkReply::InternalServerError) << 500 << "" << qint64(-1) << qint64(0)
                                << "下载失败：服务器出错";
    // A missing file is reported as no audio, unlike status 500, which is put down to the server.
    QTest::newRow("status 404") << int(QNetworkReply::ContentNotFoundError) << 404 << "" << qint64(-1) << qint64(0)
                                << "下载失败：没有音频";
    // All 100 announced bytes arrived without an error, so the content type alone shows that this
    // is not a song.
    QTest::newRow("a page") << none << 200 << "text/html" << qint64(100) << qint64(100) << "下载失败：没有音频";
    QTest::newRow("no bytes") << none << 200 << "audio/mpeg" << qint64(-1) << qint64(0) << "下载失败：没有音频";
    // No network error was reported; the gap between 40 bytes and the announced 100 is what gives
    // it away.
    QTest::newRow("cut short") << none << 200 << "audio/mpeg" << qint64(100) << qint64(40) << "下载失败：传输中断";
}

void TestDownloadQueue::failureTexts()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QString, contentType);
    QFETCH(qint64, announced);
    QFETCH(qint64, written);
    QFETCH(QString, text);
    TransferFacts facts;
    facts.error = QNetworkReply::NetworkError(error);
    facts.status = status;
    facts.contentType = contentType;
    facts.announcedLength = announced;
    facts.written = written;
    // All the audio on disk comes from this transfer, as if no earlier run had left a part.
    facts.heldAudio = written;
    QVERIFY(transferVerdict(facts) != TransferVerdict::Complete);
    // The reason text carries no prefix of its own; failedDownloadText puts the common beginning
    // in front.
    QCOMPARE(failedDownloadText(failureReasonText(transferFailure(facts))), text);
}

void TestDownloadQueue::batchEndTexts()
{
    // A batch without failures has nothing to say, so the message is empty.
    QCOMPARE(batchEndMessage(0), QString());
    QCOMPARE(batchEndMessage(2), QStringLiteral("2 首下载失败"));
    QCOMPARE(failureReasonText(writeFailureWithRoom(0)), QStringLiteral("磁盘已满"));
    // A few KiB left still count as a full disk, as a write can fail before the last byte is used.
    QCOMPARE(failureReasonText(writeFailureWithRoom(4096)), QStringLiteral("磁盘已满"));
    // 5 GiB are free, so the disk is not to blame. The cast comes before the shift because the
    // result does not fit in 32 bits.
    QCOMPARE(failureReasonText(writeFailureWithRoom(qint64(5) << 30)), QStringLiteral("无法写入文件"));
    // -1 stands for free space that could not be found out; the text then does not claim a full
    // disk.
    QCOMPARE(failureReasonText(writeFailureWithRoom(-1)), QStringLiteral("无法写入文件"));
    QTemporaryDir here;
    QCOMPARE(writeFailure(here.path()), DownloadFailure::NotWritable);
    QTemporaryDir dir;
    // One line for each folder, in the order given. The first path ends in a slash and the second
    // does not, yet both are shown without one.
    QCOMPARE(batchEndToolTip({dir.path() + "/a/", dir.path() + "/b"}),
             QStringLiteral("详见 log.txt：%1/a\n详见 log.txt：%1/b").arg(dir.path()));
}

// QNetworkReply lends only its error codes here and no request is sent, so neither an application
// object nor an event loop is needed.
QTEST_APPLESS_MAIN(TestDownloadQueue)
#include "tst_downloadqueue.moc"
