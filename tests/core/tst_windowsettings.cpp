// SPDX-License-Identifier: MIT
// window.ini: what it gives back, and the defaults for what is missing or bad.
#include "app/windowsettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Puts a window.ini into a temporary directory, reads it with readWindowSettings and compares
// every field. The read test is a table: each row pairs the bytes of a file with the five values
// expected from them, so another case needs only another row. The round trip writes through the
// save functions instead, and reads with a second QSettings once the first is gone. The two
// metatypes let optional sizes and places pass through the table, whose cells are held by type.
Q_DECLARE_METATYPE(std::optional<QSize>)
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {
// A file that cannot be written ends the whole run: QSettings reads a missing file as an empty
// one, so the rows that expect defaults would pass without testing anything.
WindowSettings readBytes(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("window.ini"));
    QFile file(path);
    // write() gives the count of bytes taken, or -1, so one comparison catches both a short write
    // and a failed one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // Closing flushes the buffer of QFile; before that QSettings could find the file empty or cut
    // short.
    file.close();
    const QSettings settings(path, QSettings::IniFormat);
    return readWindowSettings(settings);
}
} // namespace

class TestWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void writtenIsReadBack_data();
    void writtenIsReadBack();
};

void TestWindowSettings::read_data()
{
    // The rows below stream their cells in this order and with exactly these types, and read()
    // fetches them by the same names.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<std::optional<QSize>>("size");
    QTest::addColumn<std::optional<QPoint>>("place");
    QTest::addColumn<bool>("maximized");
    // Typed empties: a bare std::nullopt would not match the type of the column.
    const std::optional<QSize> noSize;
    const std::optional<QPoint> noPlace;
    QTest::newRow("empty file") << QByteArray() << 50 << false << noSize << noPlace << false;
    QTest::newRow("all set")
        << QByteArray("[player]\nvolume=20\n[download]\nhighQuality=true\n"
                      "[window]\nx=30\ny=-5\nwidth=1000\nheight=700\nmaximized=true\n")
        << 20 << true << std::optional<QSize>(QSize(1000, 700)) << std::optional<QPoint>(QPoint(30, -5)) << true;
    // 0 is a value of its own here, not a sign of a missing one, which would give 50.
    QTest::newRow("volume 0 and 100 are taken") << QByteArray("[player]\nvolume=0\n") << 0 << false << noSize
                                                << noPlace << false;
    QTest::newRow("volume 100") << QByteArray("[player]\nvolume=100\n") << 100 << false << noSize << noPlace << false;
    // Out of range falls back to the default and is not clamped: 101 gives 50, not 100, and -1
    // below gives 50, not 0.
    QTest::newRow("volume over 100") << QByteArray("[player]\nvolume=101\n") << 50 << false << noSize << noPlace
                                     << false;
    QTest::newRow("volume under 0") << QByteArray("[player]\nvolume=-1\n") << 50 << false << noSize << noPlace
                                    << false;
    QTest::newRow("volume no number") << QByteArray("[player]\nvolume=loud\n") << 50 << false << noSize << noPlace
                                      << false;
    QTest::newRow("volume a fraction") << QByteArray("[player]\nvolume=20.5\n") << 50 << false << noSize << noPlace
                                       << false;
    QTest::newRow("box neither true nor false") << QByteArray("[download]\nhighQuality=1\n") << 50 << false
                                                << noSize << noPlace << false;
    QTest::newRow("box false") << QByteArray("[download]\nhighQuality=false\n") << 50 << false << noSize << noPlace
                               << false;
    // One bad side drops the pair: 700 is high enough, but a width of 500 is under the 779 that
    // the next row accepts.
    QTest::newRow("smaller than the first size")
        << QByteArray("[window]\nwidth=500\nheight=700\n") << 50 << false << noSize << noPlace << false;
    QTest::newRow("first size") << QByteArray("[window]\nwidth=779\nheight=527\n") << 50 << false
                                << std::optional<QSize>(QSize(779, 527)) << noPlace << false;
    QTest::newRow("huge") << QByteArray("[window]\nwidth=1000\nheight=99999\n") << 50 << false << noSize << noPlace
                          << false;
    QTest::newRow("width alone") << QByteArray("[window]\nwidth=1000\n") << 50 << false << noSize << noPlace << false;
    QTest::newRow("place without y") << QByteArray("[window]\nx=30\n") << 50 << false << noSize << noPlace << false;
    // y=-5 is accepted above, so it is the distance that counts, not the sign; the good x=30 is
    // dropped along with y.
    QTest::newRow("place far off") << QByteArray("[window]\nx=30\ny=-20000\n") << 50 << false << noSize << noPlace
                                   << false;
    QTest::newRow("maximized yes") << QByteArray("[window]\nmaximized=yes\n") << 50 << false << noSize << noPlace
                                   << false;
    // The length is passed because the bytes begin with a NUL, where a length measured from the
    // string would stop.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[[=\n\x01volume", 15) << 50 << false << noSize << noPlace
                                 << false;
}

void TestWindowSettings::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, volume);
    QFETCH(bool, highQuality);
    QFETCH(std::optional<QSize>, size);
    QFETCH(std::optional<QPoint>, place);
    QFETCH(bool, maximized);
    QTemporaryDir dir;
    const WindowSettings settings = readBytes(dir, bytes);
    QCOMPARE(settings.volume, volume);
    QCOMPARE(settings.highQuality, highQuality);
    QCOMPARE(settings.size, size);
    QCOMPARE(settings.place, place);
    QCOMPARE(settings.maximized, maximized);
}

void TestWindowSettings::writtenIsReadBack_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximised keeps the size before") << true;
}

void TestWindowSettings::writtenIsReadBack()
{
    QFETCH(bool, maximized);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("window.ini"));
    {
        // The block ends the life of this QSettings, whose destructor writes pending changes to
        // the file before the second one opens it.
        QSettings file(path, QSettings::IniFormat);
        // 7 and true differ from the defaults 50 and false, so a value that was not stored cannot
        // pass unnoticed.
        saveVolume(file, 7);
        saveHighQuality(file, true);
        saveWindowPlace(file, QPoint(12, 34), QSize(900, 600), false);
        // Unmaximized, this call replaces the first: 1600x1000 at (0, 0) is read back. Maximized,
        // it changes the flag alone, and 900x600 at (12, 34) stays as the box to restore.
        saveWindowPlace(file, QPoint(0, 0), QSize(1600, 1000), maximized);
    }
    const QSettings file(path, QSettings::IniFormat);
    const WindowSettings settings = readWindowSettings(file);
    QCOMPARE(settings.volume, 7);
    QCOMPARE(settings.highQuality, true);
    QCOMPARE(settings.maximized, maximized);
    QCOMPARE(settings.size, std::optional<QSize>(maximized ? QSize(900, 600) : QSize(1600, 1000)));
    QCOMPARE(settings.place, std::optional<QPoint>(maximized ? QPoint(12, 34) : QPoint(0, 0)));
}

QTEST_APPLESS_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
