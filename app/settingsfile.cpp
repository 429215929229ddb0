// SPDX-License-Identifier: MIT
#include "app/settingsfile.h"

#include "service/bodytext.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered, so write() itself meets a failing write: commit() would overlook one that
    // fails only while its buffer is flushed, and rename a cut-off file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // Left uncommitted, the temporary file goes with `file`.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

std::optional<QString> folderFromSetting(const QByteArray &bytes)
{
    const QString folder = utf8UpToNul(bytes);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QUrl folderUrl(const QString &folder)
{
    return QUrl::fromLocalFile(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
}
