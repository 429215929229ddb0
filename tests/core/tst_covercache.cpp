// SPDX-License-Identifier: MIT
#include "player/covercache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Checks the cover cache on disk: where its folder lies, how a cover's file is named, which images
// it takes and which covers go once the bound is passed. The pure functions are tried first with
// tables and fixed times. The last two slots then write real files to a temporary folder and go
// through keeping, finding and trimming together.
class TestCoverCache : public QObject
{
    Q_OBJECT

private slots:
    void folder_data();
    void folder();
    void suffix_data();
    void suffix();
    void nameOfAddress();
    void overBound_data();
    void overBound();
    void keepsAndTrims();
    void refusesOtherKinds();
};

void TestCoverCache::folder_data()
{
    QTest::addColumn<QByteArray>("xdgCacheHome");
    QTest::addColumn<QString>("folder");
    QTest::newRow("set") << QByteArray("/var/tmp/c") << "/var/tmp/c/quavel/covers";
    QTest::newRow("unset") << QByteArray() << QDir::homePath() + "/.cache/quavel/covers";
    // The XDG rules demand an absolute path, so a relative one counts as not set and the default
    // below the home folder is used.
    QTest::newRow("relative, ignored") << QByteArray("rel/c") << QDir::homePath() + "/.cache/quavel/covers";
}

void TestCoverCache::folder()
{
    QFETCH(QByteArray, xdgCacheHome);
    QFETCH(QString, folder);
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    // A failing QCOMPARE leaves the slot at once, so a guard puts the old value back for the tests
    // after this one.
    const auto restore = qScopeGuard([before] { qputenv("XDG_CACHE_HOME", before); });
    qputenv("XDG_CACHE_HOME", xdgCacheHome);
    QCOMPARE(coverCacheFolder(), folder);
}

void TestCoverCache::suffix_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    // No length is given, so the array ends before the \x00: four bytes are enough to tell a JPEG.
    QTest::newRow("JPEG") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF") << ".jpg";
    // The length is needed here to keep the two zeros behind the 8 byte signature.
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10) << ".png";
    // A real image, but only JPEG and PNG are kept.
    QTest::newRow("GIF") << QByteArray("GIF89a") << "";
    QTest::newRow("HTML") << QByteArray("<!DOCTYPE html>") << "";
    QTest::newRow("PNG cut in its signature") << QByteArray("\x89PNG\r\n") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestCoverCache::suffix()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QCOMPARE(coverImageSuffix(bytes), suffix);
}

void TestCoverCache::nameOfAddress()
{
    const QString address = QStringLiteral("http://127.0.0.1:18080/cover/87852-300.jpg");
    const QString name = coverCacheName(address, QStringLiteral(".jpg"));
    // The name is the SHA-1 of the address in hex plus the suffix. The same address thus finds its
    // file again, and no character of the address, such as "/", gets into the file name.
    QCOMPARE(name, QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex()) + ".jpg");
    QVERIFY(coverCacheName(address + "x", QStringLiteral(".jpg")) != name);
    QVERIFY(!name.contains(QLatin1Char('/')));
}

void TestCoverCache::overBound_data()
{
    QTest::addColumn<QList<int>>("sizes");    // one cover each, the list's order by age: oldest first
    QTest::addColumn<int>("bound");
    QTest::addColumn<QStringList>("going");
    // The bound is inclusive: 10 + 20 + 30 = 60 still fits. At 59 the oldest goes and leaves 50;
    // at 30 two must go, since 50 is still too much.
    QTest::newRow("within") << QList<int>{10, 20, 30} << 60 << QStringList();
    QTest::newRow("oldest goes") << QList<int>{10, 20, 30} << 59 << QStringList{"c0"};
    QTest::newRow("two go") << QList<int>{10, 20, 30} << 30 << QStringList{"c0", "c1"};
    QTest::newRow("all go") << QList<int>{10, 20, 30} << 0 << QStringList{"c0", "c1", "c2"};
    QTest::newRow("none") << QList<int>() << 0 << QStringList();
}

void TestCoverCache::overBound()
{
    QFETCH(QList<int>, sizes);
    QFETCH(int, bound);
    QFETCH(QStringList, going);
    // A fixed start with one second between covers gives each a distinct age, c0 being the oldest.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QVector<CachedCover> covers;
    // Listed newest first, so that the order comes from the times.
    for (int i = sizes.size() - 1; i >= 0; --i)
        covers.append({QStringLiteral("c%1").arg(i), sizes[i], start.addSecs(i)});
    QCOMPARE(coversOverBound(covers, bound), going);
}

void TestCoverCache::keepsAndTrims()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/quavel/covers";
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0") + QByteArray(1000, 'j');
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1000, 'p');

    // The folder does not exist yet, so keepCover() has to make it. The covers take 1004 and 1008
    // bytes: two make 2012 and fit in 2500, a third brings 3016 and forces one out.
    const QString first = keepCover(folder, "http://h/1.jpg", jpeg, 2500);
    QCOMPARE(first, folder + "/" + coverCacheName("http://h/1.jpg", ".jpg"));
    // Looked up by the address alone: the caller does not know which suffix the bytes led to.
    QCOMPARE(cachedCoverFile(folder, "http://h/1.jpg"), first);
    QFile kept(first);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), jpeg);
    kept.close();
    // Made older by hand: times of files written in one test fall within one clock tick.
    QVERIFY(kept.open(QIODevice::ReadWrite));
    // Setting a file's time needs the file open, hence the second opening. Without the 100 seconds
    // the trimming could not tell which of the two covers is older.
    QVERIFY(kept.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-100), QFileDevice::FileModificationTime));
    kept.close();
    const QString second = keepCover(folder, "http://h/2.png", png, 2500);
    QCOMPARE(second, folder + "/" + coverCacheName("http://h/2.png", ".png"));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);

    // A third over the bound: the oldest, the first, goes.
    const QString third = keepCover(folder, "http://h/3.jpg", jpeg, 2500);
    QVERIFY(!third.isEmpty());
    QVERIFY(!QFile::exists(first));
    QVERIFY(QFile::exists(second) && QFile::exists(third));
    // The lookup must notice that the file is gone and not give back a path from before.
    QCOMPARE(cachedCoverFile(folder, "http://h/1.jpg"), QString());
}

void TestCoverCache::refusesOtherKinds()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/covers";
    QCOMPARE(keepCover(folder, "http://h/page", QByteArray("<html>moved</html>")), QString());
    QCOMPARE(keepCover(folder, "http://h/empty", QByteArray()), QString());
    // Nothing may be left behind by a refusal. The list is empty as well if the folder was never
    // made.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

QTEST_APPLESS_MAIN(TestCoverCache)
#include "tst_covercache.moc"
