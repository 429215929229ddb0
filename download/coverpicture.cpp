// SPDX-License-Identifier: MIT
#include "download/coverpicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace {
constexpr int ScaledCoverQuality = 90;

QByteArray mimeTypeOf(const QByteArray &served)
{
    if (served.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("image/jpeg");
    if (served.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("image/png");
    return QByteArray();
}

// Qt's decoders fill a picture cut short with grey and call it read; its end marker tells.
bool endsWhole(const QByteArray &served, const QByteArray &mimeType)
{
    if (mimeType == "image/png")
        return served.right(12).contains("IEND");
    int end = served.size();
    // Some encoders pad after the marker.
    while (end > 0 && served.at(end - 1) == '\0')
        --end;
    return end >= 2 && served.at(end - 2) == '\xff' && served.at(end - 1) == '\xd9';
}

CoverPicture refused(const QString &why)
{
    return {QByteArray(), QByteArray(), why};
}
} // namespace

CoverPicture coverPictureOf(const QByteArray &served)
{
    const QByteArray mimeType = mimeTypeOf(served);
    if (mimeType.isEmpty())
        return refused(QStringLiteral("not a JPEG or PNG"));
    if (served.size() > MaxCoverBytes)
        return refused(QStringLiteral("larger than 8 MiB"));
    QBuffer buffer;
    buffer.setData(served);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, mimeType == "image/png" ? "png" : "jpeg");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refused(QStringLiteral("no size in its header"));
    if (size.width() > MaxCoverSide || size.height() > MaxCoverSide)
        return refused(QStringLiteral("announces more than 10000 px on a side"));
    if (!endsWhole(served, mimeType))
        return refused(QStringLiteral("cut short"));
    const bool kept = served.size() <= MaxKeptCoverBytes && qMax(size.width(), size.height()) <= MaxKeptCoverSide;
    // The JPEG decoder scales while it decodes, so a large one never exists at full size.
    if (!kept && qMax(size.width(), size.height()) > ScaledCoverSide)
        reader.setScaledSize(size.scaled(ScaledCoverSide, ScaledCoverSide, Qt::KeepAspectRatio));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return refused(QStringLiteral("does not decode: ") + reader.errorString());
    if (kept)
        return {served, mimeType, QString()};
    // JPEG has no transparency: what shows through is white, as a player's light background. An
    // opaque picture is written as it was decoded, without a second one beside it.
    if (image.hasAlphaChannel()) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter(&opaque).drawImage(0, 0, image);
        image = std::move(opaque);
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(ScaledCoverQuality);
    // Baseline: some car stereos and older players show no progressive JPEG.
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image))
        return refused(QStringLiteral("could not be stored as JPEG"));
    return {jpeg, QByteArrayLiteral("image/jpeg"), QString()};
}
