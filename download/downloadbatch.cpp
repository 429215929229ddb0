// SPDX-License-Identifier: MIT
#include "download/downloadbatch.h"

#include <QPair>
#include <QSet>

#include <algorithm>
#include <utility>

int DownloadBatch::append(const QVector<DownloadTask> &tasks)
{
    if (m_tasks.isEmpty()) {
        m_started = 0;
        m_endedCount = 0;
        m_files.clear();
        ++m_ticket;
    }
    const int before = m_tasks.size();
    m_tasks.reserve(before + tasks.size());
    m_ended.reserve(before + tasks.size());
    // A set, not a scan of the queue for each song: 10,000 songs took 165 ms that way.
    QSet<QPair<QString, bool>> queued;
    queued.reserve(before + tasks.size());
    for (int i = 0; i < m_tasks.size(); ++i) {
        if (!m_ended.at(i))
            queued.insert({m_tasks.at(i).id, m_tasks.at(i).highQuality});
    }
    for (const DownloadTask &task : tasks) {
        // A reply of the wrong shape leaves songs without an id ("0"); they are not one song, and
        // each ends in its own outcome.
        const int known = queued.size();
        queued.insert({task.id, task.highQuality});
        if (task.id == QLatin1String("0") || queued.size() > known) {
            m_tasks.append(task);
            m_ended.append(false);
            ++m_notEnded[task.id];
        }
    }
    return m_tasks.size() - before;
}

void DownloadBatch::resume(const QVector<DownloadTask> &tasks, int ended)
{
    m_tasks = tasks;
    m_ended = QVector<bool>(tasks.size(), false);
    std::fill(m_ended.begin(), m_ended.begin() + ended, true);
    m_started = ended;
    m_endedCount = ended;
    m_files.clear();
    m_notEnded.clear();
    for (int i = ended; i < m_tasks.size(); ++i)
        ++m_notEnded[m_tasks.at(i).id];
    ++m_ticket;
    // The names the ended ones took stay theirs.
    for (int i = 0; i < ended; ++i) {
        if (!m_files.contains(m_tasks.at(i).filePath))
            m_files.insert(m_tasks.at(i).filePath, m_tasks.at(i).id);
    }
    // Left after its last entry ended, the batch has ended.
    endIfDone();
}

int DownloadBatch::start()
{
    return hasWaiting() ? m_started++ : -1;
}

void DownloadBatch::end(int index)
{
    if (m_ended.at(index))
        return;
    m_ended[index] = true;
    ++m_endedCount;
    noteEnded(m_tasks.at(index).id);
    endIfDone();
}

void DownloadBatch::noteEnded(const QString &songId)
{
    const auto count = m_notEnded.find(songId);
    if (count != m_notEnded.end() && --*count <= 0)
        m_notEnded.erase(count);
}

void DownloadBatch::endIfDone()
{
    if (m_endedCount < m_tasks.size())
        return;
    m_endedBatch = std::exchange(m_tasks, {});
    m_ended.clear();
    m_notEnded.clear();
    m_started = 0;
    m_endedCount = 0;
}

QVector<int> DownloadBatch::running() const
{
    QVector<int> result;
    for (int i = 0; i < m_started; ++i) {
        if (!m_ended.at(i))
            result.append(i);
    }
    return result;
}

bool DownloadBatch::holds(const QString &songId) const
{
    if (!m_notEnded.contains(songId))
        return false;
    for (int i = 0; i < m_tasks.size(); ++i) {
        const DownloadTask &task = m_tasks.at(i);
        if (!m_ended.at(i) && task.id == songId && !task.failed && !task.saved)
            return true;
    }
    return false;
}

QVector<DownloadTask> DownloadBatch::cancelWaiting(const QString &songId)
{
    QVector<DownloadTask> cancelled;
    for (int i = m_started; i < m_tasks.size(); ++i) {
        if (m_tasks.at(i).id != songId)
            continue;
        // The entries between keep their places: one goes out behind them, one comes in before.
        m_tasks.insert(m_started, m_tasks.takeAt(i));
        m_ended.move(i, m_started);
        m_ended[m_started] = true;
        ++m_started;
        ++m_endedCount;
        noteEnded(songId);
        cancelled.append(m_tasks.at(m_started - 1));
    }
    endIfDone();
    return cancelled;
}

QVector<int> DownloadBatch::runningOf(const QString &songId) const
{
    QVector<int> result;
    for (const int index : running()) {
        if (m_tasks.at(index).id == songId)
            result.append(index);
    }
    return result;
}

void DownloadBatch::setFile(int index, const QString &path)
{
    DownloadTask &task = m_tasks[index];
    // A name the entry gave up (high quality learns its ending from the first bytes) is free
    // again for the songs after it.
    if (task.filePath != path)
        releaseFile(index);
    task.filePath = path;
    if (!m_files.contains(path))
        m_files.insert(path, task.id);
}

void DownloadBatch::releaseFile(int index)
{
    const DownloadTask &task = m_tasks.at(index);
    if (m_files.value(task.filePath) == task.id)
        m_files.remove(task.filePath);
}

QString DownloadBatch::counterText() const
{
    return QStringLiteral("%1/%2").arg(m_endedCount).arg(m_tasks.size());
}
