// SPDX-License-Identifier: MIT
#pragma once

#include "download/savedsongs.h"
#include "download/songidentity.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QFileSystemWatcher;
class QTimer;

// The saved-song index of the folders it follows, kept as they change: each folder is looked at
// once on a worker thread, and again only when its watch (or, where a watch is refused, its
// time stamp) says that a file came, went or was replaced. What a look finds goes into the index
// on this object's thread in one step.
class SavedFolderWatch : public QObject
{
    Q_OBJECT

public:
    explicit SavedFolderWatch(SongIdentityReader readIdentity, QObject *parent = nullptr);
    // A look still running is told to stop; what it finds goes nowhere.
    ~SavedFolderWatch() override;

    SavedSongIndex &index() { return m_index; }
    const SavedSongIndex &index() const { return m_index; }

    // Follows the folder from now on: the first time, or when it has changed since the last
    // look and its watch was refused, a look begins.
    void follow(const QString &folder);
    // The folder is no longer followed; a look at it on its way is dropped, and the next follow
    // looks at it anew.
    void release(const QString &folder);
    // Whether a look at the folder has landed since it was followed.
    bool knows(const QString &folder) const;
    // Whether a look at the folder is on its way, or about to begin for a change seen.
    bool isLooking(const QString &folder) const;
    // Something changed that the watch may not have told yet: a look begins now.
    void lookNow(const QString &folder);
    // The looks begun and the files whose tag they read so far, for the tests' count of folders
    // listed and files opened.
    int looks() const { return m_looks; }
    int identitiesRead() const { return m_identitiesRead; }

signals:
    // A look at the followed folder (its savedFileKey) has landed; changedSongs are the ids whose
    // files came, went or changed, all of them after the first look, and untaggedChanged
    // whether a file without a song id did.
    void folderRead(const QString &folder, const QStringList &changedSongs, bool untaggedChanged);

private:
    struct Followed
    {
        bool looked = false;
        bool looking = false;
        // A change was seen while the look ran: another follows it.
        bool again = false;
        bool watched = false;
        // The folder's own modification time at the start of the last look; -1 when missing.
        qint64 stampNs = -1;
        // Tells a look's result from that of a look dropped since.
        quint64 token = 0;
        std::shared_ptr<std::atomic_bool> cancelled;
    };

    void startLook(const QString &key);
    void takeLook(const QString &key, quint64 token, SavedSongIndex::Look found, qint64 stampNs);
    // Watches the folder when it can; false when the watch is refused (it may not exist yet).
    bool watch(const QString &key, Followed *followed);
    // An unwatched folder: whether it may have changed since the last look.
    bool unwatchedChanged(const QString &key, Followed *followed);
    void changed(const QString &key);
    // The folders without a watch: a look when the time stamp moved, and a new try at a watch.
    void checkStamps();

    SongIdentityReader m_readIdentity;
    SavedSongIndex m_index;
    QHash<QString, Followed> m_followed; // by savedFileKey
    QFileSystemWatcher *m_watcher = nullptr;
    // Changes come in bursts (a tag editor, a copy of an album): they are looked at together.
    QTimer *m_settle = nullptr;
    QSet<QString> m_changed;
    QTimer *m_stampCheck = nullptr;
    quint64 m_tokens = 0;
    int m_looks = 0;
    int m_identitiesRead = 0;
};

// The modification time of the folder itself (changed by every file made, removed or renamed
// in it), in ns since the epoch; -1 when there is no such folder.
qint64 folderStampNs(const QString &folder);
