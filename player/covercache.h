// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// The covers the desktop's media controls show, kept as files: the panel takes a file:// address.

// The folder bounded to this many bytes, the oldest covers going first.
constexpr qint64 MaxCoverCacheBytes = qint64(200) << 20;
// A larger answer is no cover: it is cut off as it comes.
constexpr qint64 MaxCoverBytes = qint64(8) << 20;
// A picture announcing more pixels on a side than this is none either: decoding it would take
// gigabytes in whoever shows it.
constexpr int MaxCoverSide = 10000;

// $XDG_CACHE_HOME/quavel/covers, ~/.cache/quavel/covers when the variable is unset or not absolute.
QString coverCacheFolder();
// ".jpg" or ".png" by the picture's first bytes; empty for any other kind.
QString coverImageSuffix(const QByteArray &bytes);
// The file name of the cover from that address: the SHA-1 of the address in hex, and the suffix.
QString coverCacheName(const QString &address, const QString &suffix);
// The file the cover of that address is kept in already; empty when none.
QString cachedCoverFile(const QString &folder, const QString &address);

struct CachedCover
{
    QString path;
    qint64 size = 0;
    QDateTime modified;
};
// The covers that go so that the rest fits in bound: the oldest first, ties by path.
QStringList coversOverBound(QVector<CachedCover> covers, qint64 bound);

// Keeps the bytes as the cover of that address in the folder, made if missing, and removes the
// oldest covers over MaxCoverCacheBytes; the file's path, empty when the bytes are no JPEG or
// PNG or could not be written. Runs off the GUI thread: it writes and lists files.
QString keepCover(const QString &folder, const QString &address, const QByteArray &bytes,
                  qint64 bound = MaxCoverCacheBytes);
