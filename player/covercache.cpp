// SPDX-License-Identifier: MIT
#include "player/covercache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

// Keeps cover pictures as files in one folder, each named by a hash of the address it came from,
// so finding one needs no index. A lookup tries that name under both suffixes; keeping a cover
// checks its first bytes, writes it, then lists the folder and deletes the oldest files until the
// total fits the bound. The file system is the only state, read afresh on each call.
QString coverCacheFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // The base directory rules: a relative path is to be ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/quavel/covers");
}

QString coverImageSuffix(const QByteArray &bytes)
{
    if (bytes.startsWith("\xff\xd8\xff"))
        return QStringLiteral(".jpg");
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral(".png");
    return QString();
}

QString coverCacheName(const QString &address, const QString &suffix)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex()) + suffix;
}

QString cachedCoverFile(const QString &folder, const QString &address)
{
    for (const QString &suffix : {QStringLiteral(".jpg"), QStringLiteral(".png")}) {
        const QString path = folder + QLatin1Char('/') + coverCacheName(address, suffix);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QStringList coversOverBound(QVector<CachedCover> covers, qint64 bound)
{
    // Equal times fall back to the path, so the choice of files does not depend on the order they
    // were listed in.
    std::sort(covers.begin(), covers.end(), [](const CachedCover &a, const CachedCover &b) {
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    qint64 total = 0;
    for (const CachedCover &cover : covers)
        total += cover.size;
    QStringList going;
    for (const CachedCover &cover : covers) {
        // With sizes 50, 30 and 40, oldest first, and a bound of 80, the total of 120 drops to 70
        // once the first goes, and the loop ends.
        if (total <= bound)
            break;
        going.append(cover.path);
        total -= cover.size;
    }
    return going;
}

QString keepCover(const QString &folder, const QString &address, const QByteArray &bytes, qint64 bound)
{
    const QString suffix = coverImageSuffix(bytes);
    if (suffix.isEmpty() || !QDir().mkpath(folder))
        return QString();
    const QString path = folder + QLatin1Char('/') + coverCacheName(address, suffix);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // earlier cover of this name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QString();
    // Listed after the commit, so the new cover's size counts against the bound.
    QVector<CachedCover> covers;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        covers.append({info.absoluteFilePath(), info.size(), info.lastModified()});
    for (const QString &going : coversOverBound(covers, bound)) {
        // The cover just kept is the newest; with a bound below its own size it stays all the same.
        if (QFileInfo(going) != QFileInfo(path))
            QFile::remove(going);
    }
    return path;
}
