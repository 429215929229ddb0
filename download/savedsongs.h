// SPDX-License-Identifier: MIT
#pragma once

#include "download/downloadbatch.h"
#include "download/songidentity.h"

#include <QHash>
#include <QString>

// The song files of download folders and the song each one holds by its tag, whatever its
// name. A folder is read when asked to (at each batch start); a file whose name, size and
// modification time are as at the last look keeps what was read then, so only new or changed
// files are opened.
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

    // Lists the folder and reads the tags of the song files that are new or changed since.
    void refresh(const QString &folder, const SongIdentityReader &readIdentity);
    // A file just saved: the song it holds is known without reading it back, tag or none.
    void noteSaved(const QString &path, const SongIdentity &song);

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
    struct Folder
    {
        QHash<QString, SavedFile> files; // by file name
        QMultiHash<QString, QString> namesBySong;
        int untagged = 0;
        bool looked = false;
        bool partials = false;
    };

    const Folder *folder(const QString &folder) const;
    static void addName(Folder *folder, const QString &name, const SavedFile &saved);
    static void removeName(Folder *folder, const QString &name);

    QHash<QString, Folder> m_folders; // by savedFileKey of the folder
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
