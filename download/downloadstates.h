// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

// One song of the queue in one quality: what the manager's signals name a row by.
QString downloadKey(const QString &songId, bool highQuality);
// The song a key names, whichever its quality.
QString songIdOfKey(const QString &key);

// What a song's row shows of its download, in the roles of the list.
struct DownloadRowState
{
    // ProgressRole; none while the song waits for its first bytes: the folder decides then.
    QVariant progress;
    bool queued = false; // QueuedRole
    int attempt = 0;     // RetryRole
    QString failure;     // FailureRole
};

// The downloads the manager holds or failed, by key, for a list filled later to show them.
// A song saved leaves them (the folder's index knows it), as does one cancelled.
class DownloadStates
{
public:
    void setProgress(const QString &key, const QVariant &width);
    void setQueued(const QString &key, bool queued);
    void setAttempt(const QString &key, int attempt);
    void setFailure(const QString &key, const QString &reason);
    void forget(const QString &key);
    // The state of whichever quality of the song changed last, as its row would show it had it
    // been on screen all along; null when neither is known.
    const DownloadRowState *stateOf(const QString &songId) const;
    // The state of the song in the key's quality; null when it is not known.
    const DownloadRowState *stateOfKey(const QString &key) const;

private:
    struct Entry
    {
        DownloadRowState state;
        quint64 change = 0;
    };
    Entry &entry(const QString &key);

    QHash<QString, Entry> m_entries;
    quint64 m_changes = 0;
};
