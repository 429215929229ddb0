// SPDX-License-Identifier: MIT
// The download queue on disk: what each change writes is read back as the queue it leaves, a
// torn last record is ignored, any other damage sets the file aside, compaction keeps the queue.
#include "download/queuejournal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
DownloadTask song(int n, bool highQuality = false)
{
    DownloadTask task;
    task.id = QString::number(186000 + n);
    task.highQuality = highQuality;
    task.name = QStringLiteral("歌 %1 / \"名\"").arg(n);
    task.artistNames = QStringList{QStringLiteral("甲 乙"), QStringLiteral("C%D")};
    task.artists = QStringLiteral("甲 乙,C%D");
    task.album = QStringLiteral("专辑\n%1").arg(n);
    task.duration = QStringLiteral("03:2%1").arg(n);
    task.mediaUrl = QUrl(QStringLiteral("http://127.0.0.1:1/media?id=%1&x= y").arg(task.id));
    task.playlist = n % 2 ? QStringLiteral("列表 %1.m3u8").arg(n) : QString();
    task.listRow = n;
    return task;
}

DownloadTask started(DownloadTask task)
{
    task.folder = QStringLiteral("./Miusc 新/");
    return task;
}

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
    void compaction();
    void unreadableSetAside();
};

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
    QTest::newRow("ended ones first, as they ended")
        << lines({journalAdded(one), journalAdded(two), journalAdded(three), journalStarted(started(one)),
                  journalEnded(ended(one, true)), journalStarted(started(two)), journalEnded(ended(two, false))})
        << fieldsOf(QVector<DownloadTask>{ended(one, true), ended(two, false), three}) << 2;
    QTest::newRow("cancelled one goes")
        << lines({journalAdded(one), journalAdded(two), journalEnded(two)}) << fieldsOf(QVector<DownloadTask>{one}) << 0;
    QTest::newRow("asked again after it failed")
        << lines({journalAdded(one), journalStarted(started(one)), journalEnded(ended(one, false)), journalAdded(one)})
        << fieldsOf(QVector<DownloadTask>{ended(one, false), one}) << 1;
    QTest::newRow("other quality is another entry")
        << lines({journalAdded(song(1)), journalAdded(song(1, true)), journalStarted(started(song(1, true))),
                  journalEnded(ended(song(1, true), true))})
        << fieldsOf(QVector<DownloadTask>{ended(song(1, true), true), song(1)}) << 1;
    QTest::newRow("batch ended")
        << lines({journalAdded(one), journalEnded(ended(one, true)), journalBatchEnded(), journalAdded(three)})
        << fieldsOf(QVector<DownloadTask>{three}) << 0;
    const QByteArray whole = lines({journalAdded(one), journalAdded(two)});
    const QByteArray last = journalAdded(three);
    QTest::newRow("torn last record, cut") << whole + last.left(last.size() / 2) << fieldsOf(QVector<DownloadTask>{one, two}) << 0;
    QTest::newRow("torn last record, no line break") << whole + last.chopped(1) << fieldsOf(QVector<DownloadTask>{one, two}) << 0;
    QByteArray flipped = last;
    flipped[20] = flipped[20] ^ 0x01;
    QTest::newRow("last record of a bad checksum") << whole + flipped << fieldsOf(QVector<DownloadTask>{one, two}) << 0;
}

void TestQueueJournal::readBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, tasks);
    QFETCH(int, ended);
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
    QTest::newRow("torn record before the last") << lines({one.left(20) + '\n', two});
    QTest::newRow("no header") << one + two;
    QTest::newRow("another header") << QByteArray("00000000 quavel-queue 9\n") + one;
    QTest::newRow("not a journal") << QByteArray("[General]\nfolder=./Miusc/\n");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\n\x01\x02\n", 7);
}

void TestQueueJournal::damaged()
{
    QFETCH(QByteArray, bytes);
    const JournalQueue queue = readJournal(bytes);
    QVERIFY(!queue.readable);
    QVERIFY(queue.tasks.isEmpty());
}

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
    QCOMPARE(compacted.count('\n'), 3);
    QCOMPARE(compacted, compactedJournal(queue.tasks, queue.ended));
    QCOMPARE(fieldsOf(readJournal(compacted).tasks), fieldsOf(queue.tasks));
    // The changes after go behind it.
    QVERIFY(journal.append(journalEnded(ended(song(2), true))));
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    const JournalQueue after = readJournal(again.readAll());
    QCOMPARE(after.ended, 2);
    QCOMPARE(after.pendingCount(), 0);
    QVERIFY(!QFile::exists(path + QStringLiteral(".bad")));
}

void TestQueueJournal::unreadableSetAside()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("queue.journal"));
    const QByteArray bytes = QByteArray("garbage\n") + journalAdded(song(1));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QueueJournal journal(path);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("download queue unreadable, set aside as \"%1.bad\"").arg(path)));
    const JournalQueue queue = journal.open();
    QVERIFY(queue.tasks.isEmpty());
    QFile aside(path + QStringLiteral(".bad"));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), bytes);
    QVERIFY(!QFile::exists(path));
    // The program goes on with a journal of its own from its first change.
    QVERIFY(journal.append(journalAdded(song(2))));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), journalHeader() + journalAdded(song(2)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"queue.journal", "queue.journal.bad"}));
}

QTEST_GUILESS_MAIN(TestQueueJournal)
#include "tst_queuejournal.moc"
