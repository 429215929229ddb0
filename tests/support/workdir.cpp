// SPDX-License-Identifier: MIT
#include "support/workdir.h"

#include <QDir>
#include <QFile>

// Swaps the process-wide current directory for a temporary one. The destructor body moves back
// before m_dir's own destructor deletes the directory, so the process is not left standing in a
// removed one.
WorkDir::WorkDir()
    : m_previous(QDir::currentPath())
{
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        qFatal("no fresh working directory");
}

WorkDir::~WorkDir()
{
    QDir::setCurrent(m_previous);
}

QString WorkDir::path() const
{
    return m_dir.path();
}

QString WorkDir::path(const QString &name) const
{
    return m_dir.filePath(name);
}

bool WorkDir::write(const QString &name, const QByteArray &bytes) const
{
    QFile file(path(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
