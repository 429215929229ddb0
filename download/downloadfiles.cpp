// SPDX-License-Identifier: MIT
#include "download/downloadfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString RejectedCharacters = QStringLiteral("\\/:*?\"<>|");

bool makeParentFolder(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).path());
}

bool appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written;
}
} // namespace

QString safeFileName(const QString &name)
{
    QString result;
    result.reserve(name.size());
    int dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    if (dots > 0)
        result += QLatin1Char('_');
    for (int i = dots; i < name.size(); ++i) {
        const QChar ch = name.at(i);
        const bool rejected = RejectedCharacters.contains(ch) || ch.category() == QChar::Other_Control;
        result += rejected ? QChar(QLatin1Char('_')) : ch;
    }
    return result;
}

QString songFileName(const QString &artists, const QString &name, bool highQuality)
{
    return safeFileName(artists + QStringLiteral("-  ") + name)
        + (highQuality ? QStringLiteral("(HD).mp3") : QStringLiteral(".mp3"));
}

QString collidingSongFileName(const QString &artists, const QString &name, const QString &id, bool highQuality)
{
    return songFileName(artists, name + QStringLiteral(" (%1)").arg(id), highQuality);
}

QString batchEntryFilePath(const QVector<DownloadTask> &batch, int index, const QString &folder, bool highQuality,
                           const QHash<QString, QString> &savedFiles)
{
    const DownloadTask &task = batch.at(index);
    const QString path = folder + songFileName(task.artists, task.name, highQuality);
    const auto saved = savedFiles.constFind(path);
    if (saved != savedFiles.cend() && *saved != task.id)
        return folder + collidingSongFileName(task.artists, task.name, task.id, highQuality);
    for (int i = 0; i < index; ++i) {
        const DownloadTask &earlier = batch.at(i);
        if (earlier.filePath == path && earlier.id != task.id)
            return folder + collidingSongFileName(task.artists, task.name, task.id, highQuality);
    }
    return path;
}

QString partialFilePath(const QString &target)
{
    return target + QStringLiteral(".part");
}

bool beginPartialFile(const QString &target, const QByteArray &head)
{
    if (!makeParentFolder(target))
        return false;
    QFile file(partialFilePath(target));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(head) == head.size();
}

bool appendToPartialFile(const QString &target, const QByteArray &bytes)
{
    return appendTo(partialFilePath(target), bytes);
}

bool completePartialFile(const QString &target)
{
    if (QFile::exists(target) && !QFile::remove(target))
        return false;
    return QFile::rename(partialFilePath(target), target);
}

void discardPartialFile(const QString &target)
{
    QFile::remove(partialFilePath(target));
}

QByteArray failureLogLine(const QString &name)
{
    return name.toLocal8Bit() + QByteArrayLiteral("download File fail!\n");
}

bool appendFailureLog(const QString &folder, const QString &name)
{
    const QString path = folder + QStringLiteral("log.txt");
    return makeParentFolder(path) && appendTo(path, failureLogLine(name));
}
