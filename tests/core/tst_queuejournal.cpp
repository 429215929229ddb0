// SPDX-License-Identifier: MIT
// The download queue on disk: what each change writes is read back as the queue it leaves, a
// torn last record is ignored, any other damage sets the file aside, compaction keeps the queue.
#include "download/queuejournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {
// Everything follows from n, so two calls with the same arguments give equal entries and a test
// can build its expected queue afresh. The texts hold spaces, quotes, a slash, a percent sign and
// characters outside ASCII, which the journal has to bring back unchanged.
DownloadTask song(int n, bool highQuality = false)
{
    DownloadTask task;
    task.id = QString::number(186000 + n);
    task.highQuality = highQuality;
    task.name = QStringLiteral("歌 %1 / \"名\"").arg(n);
    task.artistNames = QStringList{QStringLiteral("甲 乙"), QStringLiteral("C%D")};
    task.artists = QStringLiteral("甲 乙,C%D");
    // The line break matters most: a record is one line, so a break written as it is would cut the
    // record in two.
    task.album = QStringLiteral("专辑\n%1\t😀 é").arg(n);
    task.duration = QStringLiteral("03:2%1").arg(n);
    // Most songs have the service's own media redirect, which leaves the address empty.
    if (n % 3)
        task.mediaUrl = QUrl(QStringLiteral("http://127.0.0.1:1/media?id=%1&x= y").arg(task.id));
    // Odd numbers get a playlist and even ones none, so empty fields are read back as well as
    // filled ones.
    task.playlist = n % 2 ? QStringLiteral("列表 %1.m3u8").arg(n) : QString();
    task.listRow = n;
    return task;
}

DownloadTask started(DownloadTask task)
{
    task.folder = QStringLiteral("./Miusc 新/");
    return task;
}

// Saved and failed are opposites here. A cancelled entry is one with neither set, which the tests
// get by passing a task to journalEnded() without calling this.
DownloadTask ended(DownloadTask task, bool saved)
{
    task = started(task);
    task.filePath = task.folder + task.name + QStringLiteral(".mp3");
    task.saved = saved;
    task.failed = !saved;
    return task;
}

// What the journal keeps of an entry, field by field.
QStringList fieldsOf(const DownloadTask &task)
{
    // The state is folded into one word, with "-" for an entry that is neither saved nor failed. A
    // field left out here would go unchecked in all the comparisons below.
    return {task.id,       task.highQuality ? "hq" : "nq", task.name,    task.artists,
            task.album,    task.artistNames.join('|'),     task.duration, task.mediaUrl.toString(),
            task.playlist, QString::number(task.listRow),  task.folder,   task.filePath,
            task.saved ? "saved" : task.failed ? "failed" : "-"};
}

// One line per entry.
QStringList fieldsOf(const QVector<DownloadTask> &tasks)
{
    QStringList fields;
    for (const DownloadTask &task : tasks)
        fields.append(fieldsOf(task).join(QStringLiteral(" · ")));
    return fields;
}

// Nothing is put between the records, as each brings its own line break.
QByteArray lines(const QByteArrayList &records)
{
    return journalHeader() + records.join();
}
} // namespace

class TestQueueJournal : public QObject
{
    Q_OBJECT

private slots:
    void readBack_data();
    void readBack();
    void damaged_data();
    void damaged();
    void tornRequest_data();
    void tornRequest();
    void compaction();
    void oldJournalRewritten();
    void unreadableSetAside();
};

// The column "ended" counts the finished entries, which stand at the front of the list; those
// behind them are still to be downloaded.
void TestQueueJournal::readBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("tasks");
    QTest::addColumn<int>("ended");
    const DownloadTask one = song(1), two = song(2, true), three = song(3);
    QTest::newRow("no file") << QByteArray() << QStringList() << 0;
    QTest::newRow("header only") << lines({}) << QStringList() << 0;
    QTest::newRow("added") << lines({journalAdded(one), journalAdded(two)}) << fieldsOf(QVector<DownloadTask>{one, two}) << 0;
    QTest::newRow("started keeps its folder")
        << lines({journalAdded(one), journalAdded(two), journalStarted(started(one))})
        << fieldsOf(QVector<DownloadTask>{started(one), two}) << 0;
    // Song 1 is saved and song 2 fails, so both stand in front and count as ended, while song 3
    // stays behind them as the one pending.
    QTest::newRow("ended ones first, as they ended")
        << lines({journalAdded(one), journalAdded(two), journalAdded(three), journalStarted(started(one)),
                  journalEnded(ended(one, true)), journalStarted(started(two)), journalEnded(ended(two, false))})
        << fieldsOf(QVector<DownloadTask>{ended(one, true), ended(two, false), three}) << 2;
    // The task passed to journalEnded() is neither saved nor failed, which takes the entry out of
    // the queue instead of moving it to the ended ones.
    QTest::newRow("cancelled one goes")
        << lines({journalAdded(one), journalAdded(two), journalEnded(two)}) << fieldsOf(QVector<DownloadTask>{one}) << 0;
    // The failed entry stays and a second one with the same id is added behind it. The new one has
    // no folder, as it has not started.
    QTest::newRow("asked again after it failed")
        << lines({journalAdded(one), journalStarted(started(one)), journalEnded(ended(one, false)), journalAdded(one)})
        << fieldsOf(QVector<DownloadTask>{ended(one, false), one}) << 1;
    // An entry is known by its id and its quality together. The start and end of the high quality
    // one leave the other with the same id pending, and put it second though it was added first.
    QTest::newRow("other quality is another entry")
        << lines({journalAdded(song(1)), journalAdded(song(1, true)), journalStarted(started(song(1, true))),
                  journalEnded(ended(song(1, true), true))})
        << fieldsOf(QVector<DownloadTask>{ended(song(1, true), true), song(1)}) << 1;
    // The end of a batch drops the ended entries, so song 1 is gone and the count of ended ones is
    // back at 0 before song 3 is added.
    QTest::newRow("batch ended")
        << lines({journalAdded(one), journalEnded(ended(one, true)), journalBatchEnded(), journalAdded(three)})
        << fieldsOf(QVector<DownloadTask>{three}) << 0;
    const QByteArray whole = lines({journalAdded(one), journalAdded(two)});
    const QByteArray last = journalAdded(three);
    QTest::newRow("torn last record, cut") << whole + last.left(last.size() / 2) << fieldsOf(QVector<DownloadTask>{one, two}) << 0;
    // Only the line break is lacking, and the record still counts as torn: without the break
    // nothing shows that the write was finished.
    QTest::newRow("torn last record, no line break") << whole + last.chopped(1) << fieldsOf(QVector<DownloadTask>{one, two}) << 0;
    QTest::newRow("a request of several songs") << lines({journalAdded(one), journalAdded(QVector<DownloadTask>{two, three, song(4)}).join()})
                                               << fieldsOf(QVector<DownloadTask>{one, two, three, song(4)}) << 0;
    // The second argument is the index of the first song to write, so 1 leaves out song 1 and
    // keeps songs 2 and 3.
    QTest::newRow("the songs of a request from the first one added")
        << lines({journalAdded(QVector<DownloadTask>{one, two, three}, 1).join()}) << fieldsOf(QVector<DownloadTask>{two, three}) << 0;
    QByteArray flipped = last;
    // One bit changes and the line break stays, so only the checksum can give the record away. As
    // the last one it is dropped; the same damage further up makes the whole file unreadable, as
    // damaged() checks.
    flipped[20] = flipped[20] ^ 0x01;
    QTest::newRow("last record of a bad checksum") << whole + flipped << fieldsOf(QVector<DownloadTask>{one, two}) << 0;
}

void TestQueueJournal::readBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, tasks);
    QFETCH(int, ended);
    // Works on bytes alone, without a file. No bytes at all read as an empty queue, not as damage.
    const JournalQueue queue = readJournal(bytes);
    QVERIFY(queue.readable);
    QCOMPARE(fieldsOf(queue.tasks), tasks);
    QCOMPARE(queue.ended, ended);
    QCOMPARE(queue.pendingCount(), tasks.size() - ended);
}

void TestQueueJournal::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray one = journalAdded(song(1)), two = journalAdded(song(2));
    QByteArray flipped = one;
    flipped[30] = flipped[30] ^ 0x01;
    QTest::newRow("bad checksum before the last") << lines({flipped, two});
    // The line break and the good record after it show that this is not a write cut off at the end
    // of the file, so it may not be passed over.
    QTest::newRow("torn record before the last") << lines({one.left(20) + '\n', two});
    QTest::newRow("no header") << one + two;
    QTest::newRow("another header") << QByteArray("00000000 quavel-queue 9\n") + one;
    QTest::newRow("not a journal") << QByteArray("[General]\nfolder=./Miusc/\n");
    // The length is given because the first byte is zero, at which a QByteArray made from the bare
    // literal would end.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\n\x01\x02\n", 7);
}

void TestQueueJournal::damaged()
{
    QFETCH(QByteArray, bytes);
    const JournalQueue queue = readJournal(bytes);
    QVERIFY(!queue.readable);
    // Not even the entries before the damage are handed out, so a caller cannot mistake part of a
    // queue for the whole.
    QVERIFY(queue.tasks.isEmpty());
}

void TestQueueJournal::tornRequest_data()
{
    QTest::addColumn<double>("cut");
    QTest::newRow("a tenth") << 0.1;
    QTest::newRow("halfway") << 0.5;
    QTest::newRow("all but the line break") << 1.0;
}

// A kill in the middle of a request's write leaves none of its songs, however many it asked for.
void TestQueueJournal::tornRequest()
{
    QFETCH(double, cut);
    // Enough songs that the record is made in parts on a machine of several cores.
    QVector<DownloadTask> request;
    // Makes 6000 songs, numbered 10 to 6009, every third of them in high quality. None shares its
    // id with song 1, which is in the journal before them.
    for (int n = 10; n < 6010; ++n)
        request.append(song(n, n % 3 == 0));
    const QByteArray before = lines({journalAdded(song(1)), journalStarted(started(song(1)))});
    const QByteArrayList pieces = journalAdded(request);
    const QByteArray added = pieces.join();
    // The uncut request must read back in full first; otherwise the cut one below could pass just
    // because the record is never readable.
    QCOMPARE(fieldsOf(readJournal(before + added).tasks), fieldsOf(QVector<DownloadTask>{started(song(1))} + request));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("queue.journal"));
    QueueJournal journal(path);
    journal.open();
    // The pieces make up one record and go in with a single append(). The journal is new, so the
    // file must hold the header and this request alone.
    QVERIFY(journal.append(pieces));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(fieldsOf(readJournal(file.readAll()).tasks), fieldsOf(request));
    // The cut of 1.0 would keep the whole record, so the limit takes off its last byte, the line
    // break. A cut of 0.5 keeps half the bytes.
    const int kept = std::min(int(added.size() * cut), added.size() - 1);
    const JournalQueue queue = readJournal(before + added.left(kept));
    QVERIFY(queue.readable);
    QCOMPARE(fieldsOf(queue.tasks), fieldsOf(QVector<DownloadTask>{started(song(1))}));
}

// Song 1 is saved, song 2 started, song 3 cancelled and song 4 torn after 10 bytes, so two entries
// are left for open() to write anew.
void TestQueueJournal::compaction()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("queue.journal"));
    QByteArray bytes = lines({journalAdded(song(1)), journalAdded(song(2)), journalAdded(song(3)),
                              journalStarted(started(song(1))), journalEnded(ended(song(1), true)),
                              journalEnded(song(3)), journalStarted(started(song(2)))});
    const QByteArray last = journalAdded(song(4));
    bytes += last.left(10);
    {
        // The block closes the file, and so flushes what was written, before the journal opens the
        // same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QueueJournal journal(path);
    const JournalQueue queue = journal.open();
    QCOMPARE(fieldsOf(queue.tasks), fieldsOf(QVector<DownloadTask>{ended(song(1), true), started(song(2))}));
    // Written anew: one record per entry, the torn one gone, and it reads as the same queue.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray compacted = file.readAll();
    // One line break for the header and one for each of the two entries. The count also shows that
    // the breaks inside the album names are not written as they are.
    QCOMPARE(compacted.count('\n'), 3);
    QCOMPARE(compacted, compactedJournal(queue.tasks, queue.ended));
    QCOMPARE(fieldsOf(readJournal(compacted).tasks), fieldsOf(queue.tasks));
    // The changes after go behind it.
    QVERIFY(journal.append(journalEnded(ended(song(2), true))));
    // Opened afresh, since the other QFile has been read to its end. Song 2 was the one still
    // pending, so its end leaves two ended entries and none to do.
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    const JournalQueue after = readJournal(again.readAll());
    QCOMPARE(after.ended, 2);
    QCOMPARE(after.pendingCount(), 0);
    // A torn last record is an expected loss, so the file must not have been set aside.
    QVERIFY(!QFile::exists(path + QStringLiteral(".bad")));
}

// Written by a run before a request became one line: percent-encoded fields, one line per song.
void TestQueueJournal::oldJournalRewritten()
{
    // The first song is started and saved, the second only started, so one of the two counts as
    // ended. Decoding has to undo the percent signs just once: "C%25D" is the artist "C%D". Two
    // fields of each song are empty and show as spaces in a row, so they must not be skipped.
    const QByteArray old = "dd0f549a quavel-queue 1\n"
                           "ca177a38 a 186001 0 %E6%97%A7%20%E6%AD%8C%201 %E7%94%B2%20%E4%B9%99%2CC%25D %E4%B8%93%E8%BE%91 "
                           "03%3A21 http%3A%2F%2F127.0.0.1%3A1%2Fmedia%3Fid%3D186001 %E5%88%97%E8%A1%A8.m3u8 4   p "
                           "%E7%94%B2%20%E4%B9%99 C%25D\n"
                           "dff2b7ec a 186002 1 %E6%97%A7%20%E6%AD%8C%202 %E7%94%B2%20%E4%B9%99%2CC%25D %E4%B8%93%E8%BE%91 "
                           "03%3A21 http%3A%2F%2F127.0.0.1%3A1%2Fmedia%3Fid%3D186002 %E5%88%97%E8%A1%A8.m3u8 5   p "
                           "%E7%94%B2%20%E4%B9%99 C%25D\n"
                           "6834dec9 s 186001 0 .%2FMiusc%2F\n"
                           "e596eb60 e 186001 0 s .%2FMiusc%2F%E6%97%A7%20%E6%AD%8C%201.mp3\n"
                           "dcf38b4d s 186002 1 .%2FMiusc%2F\n";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("queue.journal"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    QueueJournal journal(path);
    const JournalQueue queue = journal.open();
    QCOMPARE(queue.ended, 1);
    QCOMPARE(queue.tasks.size(), 2);
    const DownloadTask &saved = queue.tasks.at(0);
    QCOMPARE(saved.id, QStringLiteral("186001"));
    QVERIFY(saved.saved);
    QCOMPARE(saved.filePath, QStringLiteral("./Miusc/旧 歌 1.mp3"));
    const DownloadTask &waiting = queue.tasks.at(1);
    // The parentheses around each list are needed: without them the macro would take the commas
    // between the braces for those between its own arguments.
    QCOMPARE((QStringList{waiting.id, waiting.name, waiting.artists, waiting.album, waiting.duration,
                          waiting.mediaUrl.toString(), waiting.playlist, waiting.folder, waiting.artistNames.join('|')}),
             (QStringList{"186002", "旧 歌 2", "甲 乙,C%D", "专辑", "03:21", "http://127.0.0.1:1/media?id=186002",
                          "列表.m3u8", "./Miusc/", "甲 乙|C%D"}));
    QVERIFY(waiting.highQuality);
    QCOMPARE(waiting.listRow, 5);
    // Kept, not set aside, and written anew as this run writes a journal: UTF-8 as it is.
    QVERIFY(!QFile::exists(path + QStringLiteral(".bad")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray rewritten = file.readAll();
    QCOMPARE(rewritten, compactedJournal(queue.tasks, queue.ended));
    QVERIFY(rewritten.startsWith(journalHeader()));
    // Compares with the old first line, its line break included, so a rewrite that kept the former
    // header would be caught.
    QVERIFY(!rewritten.startsWith(old.left(old.indexOf('\n') + 1)));
    // The bare UTF-8 bytes must be there, which shows the fields are no longer percent-encoded.
    QVERIFY(rewritten.contains(QStringLiteral("列表.m3u8").toUtf8()));
}

void TestQueueJournal::unreadableSetAside()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("queue.journal"));
    // The record after the garbage is a good one, yet it is not rescued: a first line that is not
    // the header condemns the whole file.
    const QByteArray bytes = QByteArray("garbage\n") + journalAdded(song(1));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QueueJournal journal(path);
    // Has to come before open(), which gives the warning. QTest also fails the test if the message
    // never comes, so the wording and the path are checked too.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("download queue unreadable, set aside as \"%1.bad\"").arg(path)));
    const JournalQueue queue = journal.open();
    QVERIFY(queue.tasks.isEmpty());
    QFile aside(path + QStringLiteral(".bad"));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    // The bytes are kept exactly as found, so nothing of the user's queue is lost by setting it
    // aside.
    QCOMPARE(aside.readAll(), bytes);
    // Setting aside leaves no file at the old path, and open() does not start a new one; that
    // waits for the first append().
    QVERIFY(!QFile::exists(path));
    // The program goes on with a journal of its own from its first change.
    QVERIFY(journal.append(journalAdded(song(2))));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first append() writes the header before its record, without which the next run could not
    // read the file.
    QCOMPARE(file.readAll(), journalHeader() + journalAdded(song(2)));
    // The listing comes sorted by name, so the order is fixed. It also shows that no other file is
    // left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"queue.journal", "queue.journal.bad"}));
}

QTEST_GUILESS_MAIN(TestQueueJournal)
#include "tst_queuejournal.moc"
