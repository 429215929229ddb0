// SPDX-License-Identifier: MIT
#include "app/workfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString dataWorkFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quavel");
}

bool enterWorkFolder(const QString &folder, const QString &seedFolder)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")) || !QDir::setCurrent(dir.absolutePath())) {
        qWarning().noquote() << "cannot work in" << folder;
        return false;
    }
    for (const char *name : {"service.ini", "progress.css"}) {
        const QString target = dir.filePath(QLatin1String(name));
        // A missing seed leaves the defaults: the stand-in's hosts and an empty style sheet.
        // The copy keeps the installed file's mode, which may be read-only; the user edits service.ini.
        if (!QFile::exists(target) && QFile::copy(QDir(seedFolder).filePath(QLatin1String(name)), target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return true;
}
