// SPDX-License-Identifier: MIT
#pragma once

#include "download/downloadbatch.h"
#include "download/songidentity.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

// The song files of download folders and the song each one holds by its tag, whatever its
// name. A look at a folder (look(), on any thread) lists it and reads the tags of the files
// that are new or changed since the last look: a file whose name, size and modification time
// are as then keeps what was read then. What it found goes into the index in one step (take()).
class SavedSongIndex
{
public:
    struct SavedFile
    {
        qint64 size = 0;
        qint64 modifiedNs = 0; // since the epoch
        QString songId;        // empty: the file carries no song id
        SongQuality quality = SongQuality::Unknown;
    };

    struct Folder
    {
        QHash<QString, SavedFile> files; // by file name
        QMultiHash<QString, QString> namesBySong;
        int untagged = 0;
        bool looked = false;
        bool partials = false; // the look saw a partial file
    };

    // What a look found, and what it changed against the files it was given.
    struct Look
    {
        Folder folder;
        QStringList changedSongs; // ids whose files came, went or changed
        bool untaggedChanged = false;
        int identitiesRead = 0;
    };

    // Lists the folder and reads the tags of the song files not in known as they are now (hundreds
    // of them by several threads, so readIdentity must be safe to call at once). Needs no index,
    // so it may run on a worker; stops early, finding nothing, once cancelled is set.
    static Look look(const QString &folder, const QHash<QString, SavedFile> &known,
                     const SongIdentityReader &readIdentity, const std::atomic_bool *cancelled = nullptr);
    // What the last look saw of the folder, to hand to the next.
    QHash<QString, SavedFile> knownFiles(const QString &folder) const;
    // A look begins: files saved meanwhile are noted again over what it finds.
    void beginLook(const QString &folder);
    // What a look found replaces what the index held of the folder.
    void take(const QString &folder, Folder found);
    // The folder's look, if any, is no longer waited for.
    void dropLook(const QString &folder);
    // Whether a look at the folder has been taken.
    bool knows(const QString &folder) const;

    // Looks at the folder here and now.
    void refresh(const QString &folder, const SongIdentityReader &readIdentity);
    // A file just saved: the song it holds is known without reading it back, tag or none.
    void noteSaved(const QString &path, const SongIdentity &song);
    // The one file as it is now: gone, it leaves the index; changed, its tag is read again.
    // Returns the ids of the songs whose files changed so.
    QStringList recheck(const QString &path, const SongIdentityReader &readIdentity);

    // What the last look saw of the file; nothing when it saw no such file.
    const SavedFile *file(const QString &path) const;
    // Whether the file is still there as the last look saw it (name, size and time).
    bool isUnchanged(const QString &path) const;
    // The path of a file in the folder that holds the song in the task's quality, empty when none.
    // The quality is the tag's; a file whose tag names the song but no quality (saved before tags
    // carried one) counts by its exact name only: the song's own name in that quality, with or
    // without " (id)". A title that ends in "(HD)" says nothing of the quality.
    QString fileOfSong(const QString &folder, const DownloadTask &song) const;
    // Whether a file in the folder holds the song in either quality.
    bool holdsSong(const QString &folder, const QString &songId) const;
    // A file in the folder that holds the song, high quality first; empty when none.
    QString anyFileOfSong(const QString &folder, const QString &songId) const;
    // Whether the file is there, not empty, and carries no song id: a song saved without a tag.
    bool isUntaggedSong(const QString &path) const;
    // Whether the folder has any such file, so that names are worth looking up.
    bool hasUntaggedSongs(const QString &folder) const;
    // Whether the folder may hold a partial file: its last look saw one, or it was never looked at.
    bool mayHoldPartialFiles(const QString &folder) const;

private:
    struct Noted
    {
        QString path;
        SongIdentity song;
    };

    const Folder *folder(const QString &folder) const;
    static void addName(Folder *folder, const QString &name, const SavedFile &saved);
    static void removeName(Folder *folder, const QString &name);

    QHash<QString, Folder> m_folders; // by savedFileKey of the folder
    // The files saved into a folder while a look at it runs, by the folder's key.
    QHash<QString, QVector<Noted>> m_notedDuringLook;
    // The folder asked for last and what is known of it: a list fill asks once per row. Any
    // change to m_folders forgets it.
    mutable bool m_lastKnown = false;
    mutable QString m_lastFolder;
    mutable const Folder *m_lastData = nullptr;
};

// Whether the file name is that of a song file the program saves.
bool isSongFileName(const QString &name);
// Whether the file name is one the song gets in that quality, with any extension and with or
// without its collision suffix.
bool isOwnSongFileName(const QString &name, const DownloadTask &song, bool highQuality);

// Where the batch's entry task goes in folder, and whether the song is there already.
// A file holding the song by its tag counts, whatever its name; so does a file without a song
// id under the exact name the song would get, when it is not empty. A file of that name that
// holds another song stays, and the song takes " (id)" beside its title, as it does when an
// earlier song of the batch went to the name.
struct EntryTarget
{
    QString filePath;
    bool saved = false;
};
// extension: the file's ending, learnt from the first bytes served. Before they came (empty), a
// song saved without a tag under its name with any ending counts, and the target ends in ".mp3".
EntryTarget entryTarget(const DownloadBatch &batch, const DownloadTask &task, const QString &folder,
                        const SavedSongIndex &savedSongs, const QString &extension = QString());
