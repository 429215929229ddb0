// SPDX-License-Identifier: MIT
#include "download/downloadbatch.h"

#include <QPair>
#include <QSet>

#include <algorithm>
#include <utility>

int DownloadBatch::append(const QVector<DownloadTask> &tasks)
{
    if (m_tasks.isEmpty()) {
        m_index = 0;
        m_files.clear();
        ++m_ticket;
    }
    const int before = m_tasks.size();
    // A set, not a scan of the queue for each song: 10,000 songs took 165 ms that way.
    QSet<QPair<QString, bool>> queued;
    for (auto other = m_tasks.cbegin() + m_index; other != m_tasks.cend(); ++other)
        queued.insert({other->id, other->highQuality});
    for (const DownloadTask &task : tasks) {
        // A reply of the wrong shape leaves songs without an id ("0"); they are not one song, and
        // each ends in its own outcome.
        const int known = queued.size();
        queued.insert({task.id, task.highQuality});
        if (task.id == QLatin1String("0") || queued.size() > known)
            m_tasks.append(task);
    }
    return m_tasks.size() - before;
}

void DownloadBatch::resume(const QVector<DownloadTask> &tasks, int ended)
{
    m_tasks = tasks;
    m_index = ended;
    m_files.clear();
    ++m_ticket;
    // The names the ended ones took stay theirs.
    for (int i = 0; i < ended; ++i) {
        if (!m_files.contains(m_tasks.at(i).filePath))
            m_files.insert(m_tasks.at(i).filePath, m_tasks.at(i).id);
    }
}

bool DownloadBatch::advance()
{
    ++m_index;
    if (m_index < m_tasks.size())
        return true;
    m_ended = std::exchange(m_tasks, {});
    m_index = 0;
    return false;
}

bool DownloadBatch::holds(const QString &songId) const
{
    if (m_tasks.isEmpty())
        return false;
    const DownloadTask &running = current();
    if (running.id == songId && !running.failed && !running.saved)
        return true;
    return std::any_of(m_tasks.cbegin() + m_index + 1, m_tasks.cend(),
                       [&songId](const DownloadTask &task) { return task.id == songId; });
}

DownloadBatch::Cancelled DownloadBatch::cancel(const QString &songId)
{
    if (!holds(songId))
        return Cancelled::Nothing;
    for (int i = m_index + 1; i < m_tasks.size(); ++i) {
        if (m_tasks.at(i).id != songId)
            continue;
        // The entries between keep their places: one goes out behind them, one comes in before.
        m_tasks.insert(m_index, m_tasks.takeAt(i));
        ++m_index;
    }
    // A failed entry has ended already; the batch moves on from it by itself.
    if (current().id != songId || current().failed)
        return Cancelled::Waiting;
    // Its name is free again for the songs after it.
    if (m_files.value(current().filePath) == songId)
        m_files.remove(current().filePath);
    return advance() ? Cancelled::Current : Cancelled::Last;
}

void DownloadBatch::setCurrentFile(const QString &path)
{
    // A name the entry gave up (high quality learns its ending from the first bytes) is free
    // again for the songs after it.
    const QString before = current().filePath;
    if (before != path && m_files.value(before) == current().id)
        m_files.remove(before);
    current().filePath = path;
    if (!m_files.contains(path))
        m_files.insert(path, current().id);
}

QString DownloadBatch::counterText() const
{
    return QStringLiteral("%1/%2").arg(m_index).arg(m_tasks.size());
}
