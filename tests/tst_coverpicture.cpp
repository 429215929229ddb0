// SPDX-License-Identifier: MIT
// The rule of the cover a saved song embeds, on small pictures made here: kept as it came, scaled
// to a baseline JPEG, or none.
#include "download/coverpicture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace {
// Noise does not compress, so a picture of a few hundred thousand pixels passes 1 MiB.
QImage noise(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    // Seeded from the size, 700 × 500 giving 22200, so a given size yields the same picture, and
    // the same encoded weight, on every run.
    QRandomGenerator random(width * 31 + height);
    for (int y = 0; y < height; ++y) {
        // Writes one 32-bit word per pixel, so the format passed in must be a 32-bit one.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // RGB32 expects its top byte to be ff, which is forced here; other formats keep the random
        // top byte as alpha.
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | (format == QImage::Format_RGB32 ? 0xff000000u : 0u);
    }
    return image;
}

// One flat colour compresses to little, so these pictures are judged by their dimensions and not
// by their weight.
QImage plain(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality = 80)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A chunk is a four-byte big-endian length, the type, the data and a CRC. The length counts the
// data alone, while the CRC covers type and data: a 13-byte header gives length 13 and a chunk of
// 25 bytes.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                          crc.data());
    return chunk + body + crc;
}

// A well-formed PNG whose header announces width × height and whose one row of data is all there is.
QByteArray announcingPng(quint32 width, quint32 height)
{
    // Width and height take the first eight bytes, then depth and colour type. The last three,
    // compression, filter and interlace, stay 0.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray::fromHex("789c030000000001"))
           + pngChunk("IEND", QByteArray());
}

// Bytes that do not decode give a null image of size 0 × 0, which matches none of the expected
// sizes.
QSize decodedSize(const QByteArray &bytes)
{
    return QImage::fromData(bytes).size();
}
} // namespace

class TestCoverPicture : public QObject
{
    Q_OBJECT

private slots:
    void coverPicture_data();
    void coverPicture();
    void scaledTransparencyOnWhite();
};

void TestCoverPicture::coverPicture_data()
{
    QTest::addColumn<QByteArray>("served");
    // "kept": the same bytes; "jpeg": a baseline JPEG of that size; "none": not embedded, the
    // refusal naming why.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("why");

    const QByteArray smallJpeg = encoded(plain(300, 300), "jpeg");
    QTest::newRow("small JPEG") << smallJpeg << "kept" << QSize(300, 300) << "";
    QTest::newRow("small PNG") << encoded(plain(320, 200), "png") << "kept" << QSize(320, 200) << "";
    // The longest side that is still kept as it came; the next row is one pixel over.
    QTest::newRow("1500 px PNG") << encoded(plain(1500, 900), "png") << "kept" << QSize(1500, 900) << "";
    // The longer side goes to 1000 and the other follows, rounded down: 900 × 1000 / 1501 is
    // 599.6, so 599.
    QTest::newRow("1501 px PNG") << encoded(plain(1501, 900), "png") << "jpeg" << QSize(1000, 599) << "";
    QTest::newRow("tall JPEG") << encoded(plain(800, 2000), "jpeg") << "jpeg" << QSize(400, 1000) << "";
    const QByteArray heavyPng = encoded(noise(700, 500), "png");
    // The row is worthless if the noise ends up under the limit. 350000 pixels at three random
    // bytes each make 1050000 bytes, just above 1 MiB, so a smaller picture would not do.
    QVERIFY(heavyPng.size() > MaxKeptCoverBytes);
    // Over 1 MiB within 1000 px: re-encoded, not enlarged.
    QTest::newRow("heavy small PNG") << heavyPng << "jpeg" << QSize(700, 500) << "";
    const QByteArray heavyJpeg = encoded(noise(1400, 1200), "jpeg", 100);
    // Heavy enough to be re-encoded, yet below the weight at which a cover is refused outright.
    // Both sides are within 1500, so weight alone decides; 1200 × 1000 / 1400 is 857.1, giving
    // 857.
    QVERIFY(heavyJpeg.size() > MaxKeptCoverBytes && heavyJpeg.size() < MaxCoverBytes);
    QTest::newRow("heavy JPEG") << heavyJpeg << "jpeg" << QSize(1000, 857) << "";
    // A good JPEG with padding behind it: the total is over the limit by the JPEG's own size, so
    // weight is the reason for the refusal and not the content.
    QTest::newRow("over 8 MiB") << smallJpeg + QByteArray(int(MaxCoverBytes), '\0') << "none" << QSize() << "8 MiB";
    QTest::newRow("GIF") << encoded(plain(100, 100), "gif") << "none" << QSize() << "JPEG or PNG";
    QTest::newRow("HTML") << QByteArray("<!DOCTYPE html><html><body>no cover</body></html>") << "none" << QSize()
                          << "JPEG or PNG";
    QTest::newRow("empty") << QByteArray() << "none" << QSize() << "JPEG or PNG";
    QTest::newRow("100000 px PNG") << announcingPng(100000, 100000) << "none" << QSize() << "10000 px";
    // One side over the limit is enough, however few pixels there are in all.
    QTest::newRow("10001 px wide PNG") << announcingPng(10001, 10) << "none" << QSize() << "10000 px";
    QTest::newRow("truncated JPEG") << smallJpeg.left(smallJpeg.size() / 2) << "none" << QSize() << "cut short";
    const QByteArray png = encoded(plain(200, 200), "png");
    // The closing IEND chunk is 12 bytes long, so cutting 20 also takes the last 8 bytes of the
    // chunk before it.
    QTest::newRow("truncated PNG") << png.left(png.size() - 20) << "none" << QSize() << "cut short";
    // Its header is whole and its end marker there, its data no picture.
    QTest::newRow("PNG without data") << announcingPng(64, 64) << "none" << QSize() << "decode";
    QTest::newRow("JPEG magic only") << QByteArray("\xff\xd8\xff\xe0 garbage \xff\xd9") << "none" << QSize() << "";
}

void TestCoverPicture::coverPicture()
{
    QFETCH(QByteArray, served);
    QFETCH(QString, outcome);
    QFETCH(QSize, size);
    QFETCH(QString, why);
    const CoverPicture cover = coverPictureOf(served);
    if (outcome == QLatin1String("none")) {
        // A result has either bytes or a refusal, never both; the accepted outcomes check the
        // other half of this.
        QVERIFY(cover.bytes.isEmpty());
        QVERIFY(!cover.refusal.isEmpty());
        QVERIFY2(cover.refusal.contains(why), qPrintable(cover.refusal));
        return;
    }
    QVERIFY2(cover.refusal.isEmpty(), qPrintable(cover.refusal));
    // Measured by decoding the result, so it also proves that the cover is a readable picture,
    // kept or re-encoded.
    QCOMPARE(decodedSize(cover.bytes), size);
    if (outcome == QLatin1String("kept")) {
        QCOMPARE(cover.bytes, served);
        // The expected type comes from the first bytes served, so PNG and JPEG rows share this
        // check.
        QCOMPARE(cover.mimeType, served.startsWith("\x89PNG") ? QByteArray("image/png") : QByteArray("image/jpeg"));
        return;
    }
    QCOMPARE(cover.mimeType, QByteArray("image/jpeg"));
    QVERIFY(cover.bytes.startsWith("\xff\xd8\xff"));
    // Baseline: a start-of-frame of kind 0, none progressive (kind 2).
    QVERIFY(cover.bytes.contains("\xff\xc0"));
    // A plain byte search will do: in a JPEG's compressed data an ff is followed by 00 or a
    // restart marker, so the pixels cannot produce this pair by chance.
    QVERIFY(!cover.bytes.contains("\xff\xc2"));
    // Re-encoding has to bring the cover under the limit that a kept one obeys.
    QVERIFY(cover.bytes.size() <= MaxKeptCoverBytes);
}

void TestCoverPicture::scaledTransparencyOnWhite()
{
    // 2000 px is wide enough to force the re-encoding to JPEG, which has no alpha channel.
    QImage clear(2000, 1000, QImage::Format_ARGB32);
    // Qt::transparent is black with alpha 0, so merely dropping the alpha would give a black
    // cover.
    clear.fill(Qt::transparent);
    const CoverPicture cover = coverPictureOf(encoded(clear, "png"));
    const QImage image = QImage::fromData(cover.bytes);
    QCOMPARE(image.size(), QSize(1000, 500));
    // The centre pixel; the threshold is a little below 255 to allow for JPEG's losses.
    QVERIFY(qGray(image.pixel(500, 250)) > 250);
}

QTEST_MAIN(TestCoverPicture)
#include "tst_coverpicture.moc"
