// SPDX-License-Identifier: MIT
#include "download/durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

namespace {
constexpr QFileDevice::Permissions NewFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// fsync of what path names. Non-blocking, so that a FIFO put in the place of a file fails here
// instead of holding the window; a regular file or folder ignores the flag.
bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // A close can report a write error the sync did not.
    return ::close(fd) == 0 && synced;
}
} // namespace

bool renameSynced(const QString &from, const QString &to)
{
    // Without the first sync the rename may reach the disk before the bytes, and a power loss
    // leaves an empty file under the name; without the last the old file may come back.
    if (!syncPath(from, 0))
        return false;
    // One POSIX rename replaces an older file in one step; QFile::rename would refuse it, and
    // removing it first would lose it too when the rename then failed.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    return syncPath(QFileInfo(to).absolutePath(), O_DIRECTORY);
}

namespace {
// A write killed between its temporary file's creation and the rename leaves that file behind
// (NAME.XXXXXX, six letters or digits); the next write of the same file clears it away.
void removeStaleTemporaries(const QString &path)
{
    const QFileInfo target(path);
    const QRegularExpression temporary(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QDir folder = target.absoluteDir();
    const QStringList names = folder.entryList({target.fileName() + QStringLiteral(".??????")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (temporary.match(name).hasMatch())
            QFile::remove(folder.filePath(name));
    }
}
} // namespace

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    removeStaleTemporaries(path);
    // QSaveFile syncs the file but not the folder, and ignores a failed sync.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    // A temporary file is the owner's alone; the file it replaces keeps the old file's mode.
    const QFileInfo old(path);
    file.setPermissions(old.exists() ? old.permissions() : NewFilePermissions);
    // A full disk shows only at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.close();
    if (file.error() != QFileDevice::NoError || !renameSynced(file.fileName(), path))
        return false;
    // Renamed, the temporary name is gone; nothing is left for the destructor to remove.
    file.setAutoRemove(false);
    return true;
}
