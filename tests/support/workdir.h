// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh, empty working directory that the process moves into for the object's lifetime:
// every file the program reads or writes relative to "." lands in it. The previous working
// directory comes back when it goes.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir &) = delete;
    WorkDir &operator=(const WorkDir &) = delete;

    QString path() const;
    QString path(const QString &name) const;
    // Writes a file of the working directory; false when it cannot be written.
    bool write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
