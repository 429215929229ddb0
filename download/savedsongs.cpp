// SPDX-License-Identifier: MIT
#include "download/savedsongs.h"

#include "download/audioformat.h"
#include "download/downloadfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Fewer files than this are read one after the other; more by ReadThreads threads.
constexpr int ParallelReadFiles = 256;
constexpr int ReadThreads = 4;

// Size and modification time of a regular file (name relative to the folder's descriptor), by
// one stat call: QFileInfo's times are local QDateTimes, whose making took most of a look at
// 10,000 files.
bool fileStat(int folder, const char *name, qint64 *size, qint64 *modifiedNs)
{
    struct stat facts;
    // With flags 0 a symbolic link is followed: a link to a regular file counts with its target's
    // size and time, a dangling one fails. On false the two outputs are left as they were.
    if (::fstatat(folder, name, &facts, 0) != 0 || !S_ISREG(facts.st_mode))
        return false;
    *size = facts.st_size;
    *modifiedNs = qint64(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
    return true;
}
} // namespace

// Works from its arguments alone and touches no index, so a worker thread can run it; the caller
// hands the folder found to take(). KNOWN is the file table of the last look: what matches it by
// size and time is carried over, only the rest is opened. A cancelled look returns an empty Look,
// not what it had found so far.
SavedSongIndex::Look SavedSongIndex::look(const QString &folder, const QHash<QString, SavedFile> &known,
                                          const SongIdentityReader &readIdentity, const std::atomic_bool *cancelled)
{
    Look found;
    found.folder.looked = true;
    const QString key = savedFileKey(folder);
    DIR *listing = ::opendir(QFile::encodeName(key).constData());
    // A folder that cannot be opened counts as emptied: each known file is reported as gone, and
    // the result still says the folder was looked at.
    if (!listing) {
        for (auto gone = known.cbegin(); gone != known.cend(); ++gone) {
            found.untaggedChanged = found.untaggedChanged || gone->songId.isEmpty();
            if (!gone->songId.isEmpty())
                found.changedSongs.append(gone->songId);
        }
        return found;
    }
    // The descriptor belongs to the listing and ends with closedir(), so each way out below closes
    // the listing once and nothing stats through the descriptor afterwards.
    const int descriptor = ::dirfd(listing);
    // Names found both in KNOWN and in the listing, changed or not; compared with the size of
    // KNOWN at the end, it tells whether any file has gone.
    int seen = 0;
    // The files to open, read after the listing: many of them, by several threads at once.
    struct Unread
    {
        QString name;
        SavedFile saved;
        // The song id from the last look; empty both for a new file and for one known without an
        // id, which wasUntagged tells apart.
        QString before;
        bool wasUntagged = false;
    };
    QVector<Unread> unread;
    while (const dirent *entry = ::readdir(listing)) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
            ::closedir(listing);
            return {};
        }
        const QString name = QFile::decodeName(entry->d_name);
        // Noted before the song-name test below, which may skip such a name.
        found.folder.partials = found.folder.partials || name.endsWith(QLatin1String(".part"));
        SavedFile saved;
        // The name goes to the stat call in its raw bytes. A file removed between the listing and
        // this call fails here and is treated as not listed.
        if (!isSongFileName(name) || !fileStat(descriptor, entry->d_name, &saved.size, &saved.modifiedNs))
            continue;
        const auto earlier = known.constFind(name);
        if (earlier != known.cend()) {
            ++seen;
            // Same size and same time to the nanosecond: the tag is taken as unchanged and its
            // facts are copied without opening the file. This is what makes a second look cheap.
            if (earlier->size == saved.size && earlier->modifiedNs == saved.modifiedNs) {
                saved.songId = earlier->songId;
                saved.quality = earlier->quality;
                addName(&found.folder, name, saved);
                continue;
            }
        }
        unread.append({name, saved, earlier != known.cend() ? earlier->songId : QString(),
                       earlier != known.cend() && earlier->songId.isEmpty()});
    }
    // Each thread writes its own entries, through the one pointer taken before any starts.
    Unread *files = unread.data();
    // Reads entries FIRST up to, not including, END. It may run in several threads at once, so
    // readIdentity has to bear concurrent calls. The flag is tested before each file, so a
    // cancelled look stops after the file in hand.
    const auto readSome = [&](int first, int end) {
        for (int i = first; i < end && !(cancelled && cancelled->load(std::memory_order_relaxed)); ++i) {
            const SongIdentity song = readIdentity(key + QLatin1Char('/') + files[i].name);
            files[i].saved.songId = song.songId;
            files[i].saved.quality = song.quality;
        }
    };
    if (unread.size() < ParallelReadFiles) {
        readSome(0, unread.size());
    } else {
        // The tags of a full folder are most of a first look; each thread reads its own files.
        QThreadPool readers;
        // A pool of its own: the look may itself run in the global pool, and waiting there for
        // tasks queued in that same pool could stall once all its threads wait.
        readers.setMaxThreadCount(ReadThreads);
        // Rounded up, so that at most ReadThreads shares cover all files: 1001 files give shares
        // of 251, 251, 251 and 248.
        const int share = (unread.size() + ReadThreads - 1) / ReadThreads;
        for (int first = 0; first < unread.size(); first += share)
            readers.start([&readSome, first, share, count = int(unread.size())] { readSome(first, std::min(first + share, count)); });
        // The tasks hold references to readSome and to the entries, so they must end before this
        // block does; after it their results can be read without a lock.
        readers.waitForDone();
    }
    // After a cancel some entries were never read and would pass for files without a song id, so
    // the whole look is dropped.
    if (cancelled && cancelled->load(std::memory_order_relaxed)) {
        ::closedir(listing);
        return {};
    }
    for (const Unread &file : qAsConst(unread)) {
        ++found.identitiesRead;
        addName(&found.folder, file.name, file.saved);
        // A file of a song: new or changed, it may change what the song's rows show.
        for (const QString &id : {file.before, file.saved.songId}) {
            // A file retagged from song A to song B reports both: A may have lost its file, B has
            // gained one.
            if (!id.isEmpty())
                found.changedSongs.append(id);
        }
        // Counts a file that has no id now as well as one that had none and has just been given
        // one.
        found.untaggedChanged = found.untaggedChanged || file.saved.songId.isEmpty() || file.wasUntagged;
    }
    ::closedir(listing);
    // Files of the last look not seen in this one have gone.
    if (seen < known.size()) {
        for (auto gone = known.cbegin(); gone != known.cend(); ++gone) {
            // By now the table holds the unchanged and the newly read files alike, so a known name
            // absent from it was not listed.
            if (found.folder.files.contains(gone.key()))
                continue;
            if (gone->songId.isEmpty())
                found.untaggedChanged = true;
            else
                found.changedSongs.append(gone->songId);
        }
    }
    // A song with two changed files, or one changed under the same id, was appended more than
    // once.
    found.changedSongs.removeDuplicates();
    return found;
}

// Returned by value, so a look can use it in another thread while the index goes on changing. An
// unknown folder gives an empty table, which makes each file in it new.
QHash<QString, SavedSongIndex::SavedFile> SavedSongIndex::knownFiles(const QString &folder) const
{
    return m_folders.value(savedFileKey(folder)).files;
}

// The empty list entered here is what makes noteSaved() remember its songs until take() or
// dropLook(). Call it before the listing starts, or a song saved meanwhile could be lost when
// take() replaces the folder.
void SavedSongIndex::beginLook(const QString &folder)
{
    m_notedDuringLook.insert(savedFileKey(folder), {});
}

// Replaces all that was held of the folder, then notes the songs saved meanwhile once more. Their
// list is removed from m_notedDuringLook before the loop runs, so noteSaved() does not append to
// it again.
void SavedSongIndex::take(const QString &folder, Folder found)
{
    m_lastKnown = false;
    const QString key = savedFileKey(folder);
    m_folders.insert(key, std::move(found));
    // A song saved while the look ran may have been listed before it was there.
    for (const Noted &noted : m_notedDuringLook.take(key))
        noteSaved(noted.path, noted.song);
}

void SavedSongIndex::dropLook(const QString &folder)
{
    m_notedDuringLook.remove(savedFileKey(folder));
}

// Also true for a folder that noteSaved() alone has entered, before any look.
bool SavedSongIndex::knows(const QString &folder) const
{
    return this->folder(folder) != nullptr;
}

// A whole look in the calling thread, without a way to cancel it; the ids of changed songs are not
// passed on.
void SavedSongIndex::refresh(const QString &folder, const SongIdentityReader &readIdentity)
{
    beginLook(folder);
    take(folder, look(folder, knownFiles(folder), readIdentity).folder);
}

// Brings one file up to date without listing its folder, and returns the song ids affected: none
// when size and time are unchanged or the folder is not held, both ids when a file went from one
// song to another.
QStringList SavedSongIndex::recheck(const QString &path, const SongIdentityReader &readIdentity)
{
    m_lastKnown = false;
    const QFileInfo info(path);
    const auto folder = m_folders.find(savedFileKey(info.path()));
    if (folder == m_folders.end())
        return {};
    const QString name = info.fileName();
    const auto known = folder->files.constFind(name);
    // A copy, since removeName() below erases the entry that KNOWN points to.
    const QString before = known == folder->files.cend() ? QString() : known->songId;
    SavedFile saved;
    if (!fileStat(AT_FDCWD, QFile::encodeName(path).constData(), &saved.size, &saved.modifiedNs)) {
        removeName(&*folder, name);
        return before.isEmpty() ? QStringList() : QStringList(before);
    }
    if (known != folder->files.cend() && known->size == saved.size && known->modifiedNs == saved.modifiedNs)
        return {};
    const SongIdentity song = readIdentity(path);
    saved.songId = song.songId;
    saved.quality = song.quality;
    removeName(&*folder, name);
    addName(&*folder, name, saved);
    QStringList changed;
    for (const QString &id : {before, saved.songId}) {
        if (!id.isEmpty() && !changed.contains(id))
            changed.append(id);
    }
    return changed;
}

// Answers true in doubt: only a folder that was looked at and showed no partial file gives false.
bool SavedSongIndex::mayHoldPartialFiles(const QString &folder) const
{
    const Folder *known = this->folder(folder);
    return !known || !known->looked || known->partials;
}

void SavedSongIndex::noteSaved(const QString &path, const SongIdentity &song)
{
    m_lastKnown = false;
    const QFileInfo info(path);
    const QString key = savedFileKey(info.path());
    const auto looking = m_notedDuringLook.find(key);
    // A look under way may have passed this file by; take() notes it again after putting the
    // look's result in place.
    if (looking != m_notedDuringLook.end())
        looking->append({path, song});
    Folder &folder = m_folders[key];
    const QString name = info.fileName();
    // The old entry goes first, even when the stat below fails: a file already gone again leaves
    // no entry behind.
    removeName(&folder, name);
    SavedFile saved;
    saved.songId = song.songId;
    saved.quality = song.quality;
    if (fileStat(AT_FDCWD, QFile::encodeName(path).constData(), &saved.size, &saved.modifiedNs))
        addName(&folder, name, saved);
}

// NAME must not be in the folder yet: the file table would replace its entry, but namesBySong and
// the untagged count would keep the old one too. An empty file without an id is entered but not
// counted as untagged.
void SavedSongIndex::addName(Folder *folder, const QString &name, const SavedFile &saved)
{
    folder->files.insert(name, saved);
    if (!saved.songId.isEmpty())
        folder->namesBySong.insert(saved.songId, name);
    else if (saved.size > 0)
        ++folder->untagged;
}

// Undoes addName() by the facts stored then, not by those of the file now, so the count and
// namesBySong stay in step with the file table.
void SavedSongIndex::removeName(Folder *folder, const QString &name)
{
    const auto earlier = folder->files.constFind(name);
    if (earlier == folder->files.cend())
        return;
    if (!earlier->songId.isEmpty())
        folder->namesBySong.remove(earlier->songId, name);
    else if (earlier->size > 0)
        --folder->untagged;
    // Last, as the steps above still read the song id through this entry.
    folder->files.erase(earlier);
}

// Remembers the last answer, a null one included, under the folder's spelling as given, so that
// many questions about one folder need one savedFileKey(). The pointer leads into m_folders, so
// whatever changes that table must clear m_lastKnown first. Const calls write this memory too:
// they are not for several threads at once.
const SavedSongIndex::Folder *SavedSongIndex::folder(const QString &folder) const
{
    if (!m_lastKnown || folder != m_lastFolder) {
        const auto found = m_folders.constFind(savedFileKey(folder));
        m_lastData = found == m_folders.cend() ? nullptr : &*found;
        m_lastFolder = folder;
        m_lastKnown = true;
    }
    return m_lastData;
}

// Null when the folder or the file is not held. The pointer is good only until the index next
// changes.
const SavedSongIndex::SavedFile *SavedSongIndex::file(const QString &path) const
{
    const QFileInfo info(path);
    const Folder *saved = folder(info.path());
    if (!saved)
        return nullptr;
    const auto found = saved->files.constFind(info.fileName());
    return found == saved->files.cend() ? nullptr : &*found;
}

bool SavedSongIndex::isUnchanged(const QString &path) const
{
    const SavedFile *saved = file(path);
    qint64 size = 0;
    qint64 modifiedNs = 0;
    return saved && fileStat(AT_FDCWD, QFile::encodeName(path).constData(), &size, &modifiedNs)
        && size == saved->size && modifiedNs == saved->modifiedNs;
}

// A file of the song in the other quality does not count: with High wanted, one tagged as standard
// is passed over. Where the quality is unknown, the file's name must be one this song would get at
// the wanted quality.
QString SavedSongIndex::fileOfSong(const QString &folder, const DownloadTask &song) const
{
    const Folder *saved = this->folder(folder);
    if (!saved || song.id.isEmpty())
        return QString();
    const SongQuality wanted = songQuality(song.highQuality);
    for (auto name = saved->namesBySong.constFind(song.id); name != saved->namesBySong.cend() && name.key() == song.id;
         ++name) {
        const SongQuality quality = saved->files.value(*name).quality;
        if (quality == wanted || (quality == SongQuality::Unknown && isOwnSongFileName(*name, song, song.highQuality)))
            return QDir(folder).filePath(*name);
    }
    return QString();
}

QString SavedSongIndex::anyFileOfSong(const QString &folder, const QString &songId) const
{
    const Folder *saved = this->folder(folder);
    if (!saved || songId.isEmpty())
        return QString();
    // Held back while a high-quality file may still follow among the song's other files.
    QString any;
    for (auto name = saved->namesBySong.constFind(songId); name != saved->namesBySong.cend() && name.key() == songId;
         ++name) {
        if (saved->files.value(*name).quality == SongQuality::High)
            return QDir(folder).filePath(*name);
        any = *name;
    }
    return any.isEmpty() ? QString() : QDir(folder).filePath(any);
}

bool SavedSongIndex::holdsSong(const QString &folder, const QString &songId) const
{
    const Folder *saved = this->folder(folder);
    return saved && !songId.isEmpty() && saved->namesBySong.contains(songId);
}

// The same test by which addName() counts untagged files, so hasUntaggedSongs() is true exactly
// when some file of the folder passes it.
bool SavedSongIndex::isUntaggedSong(const QString &path) const
{
    const SavedFile *saved = file(path);
    return saved && saved->songId.isEmpty() && saved->size > 0;
}

bool SavedSongIndex::hasUntaggedSongs(const QString &folder) const
{
    const Folder *saved = this->folder(folder);
    return saved && saved->untagged > 0;
}

bool isSongFileName(const QString &name)
{
    const QStringList &extensions = songFileExtensions();
    return std::any_of(extensions.cbegin(), extensions.cend(),
                       [&name](const QString &extension) { return name.endsWith(extension); });
}

bool isOwnSongFileName(const QString &name, const DownloadTask &song, bool highQuality)
{
    const QStringList &extensions = songFileExtensions();
    return std::any_of(extensions.cbegin(), extensions.cend(), [&](const QString &extension) {
        return name == songFileName(song.artists, song.name, highQuality, extension)
            || name == collidingSongFileName(song.artists, song.name, song.id, highQuality, extension);
    });
}

namespace {
// FOLDER is joined to the name as it is, so it must end in a separator. The plain name is taken
// when the index holds another song's file there or the batch gave the path to another song; then
// the name made with the song's id is used.
EntryTarget targetWithExtension(const DownloadBatch &batch, const DownloadTask &task, const QString &folder,
                                const SavedSongIndex &savedSongs, const QString &extension)
{
    const QString path = folder + songFileName(task.artists, task.name, task.highQuality, extension);
    const SavedSongIndex::SavedFile *there = savedSongs.file(path);
    const QString earlier = batch.songOfFile(path);
    const bool taken = (there && !there->songId.isEmpty() && there->songId != task.id)
        || (!earlier.isEmpty() && earlier != task.id);
    // A file without a song id under the name the song gets is taken for the song.
    if (!taken)
        return {path, savedSongs.isUntaggedSong(path)};
    const QString colliding = folder + collidingSongFileName(task.artists, task.name, task.id, task.highQuality, extension);
    return {colliding, savedSongs.isUntaggedSong(colliding)};
}
} // namespace

// Tries the surest match first: a file tagged with the song's id, then the name with the known
// extension, then an untagged file under any ending, and last a new name ending in .mp3.
EntryTarget entryTarget(const DownloadBatch &batch, const DownloadTask &task, const QString &folder,
                        const SavedSongIndex &savedSongs, const QString &extension)
{
    const QString byTag = savedSongs.fileOfSong(folder, task);
    if (!byTag.isEmpty())
        return {byTag, true};
    if (!extension.isEmpty())
        return targetWithExtension(batch, task, folder, savedSongs, extension);
    // Before the first bytes tell the ending, a song saved untagged under any ending counts.
    if (savedSongs.hasUntaggedSongs(folder)) {
        // The first ending in the list's order under which an untagged file stands wins; without
        // untagged files in the folder no ending could match, so the loop is skipped.
        for (const QString &ending : songFileExtensions()) {
            const EntryTarget target = targetWithExtension(batch, task, folder, savedSongs, ending);
            if (target.saved)
                return target;
        }
    }
    return targetWithExtension(batch, task, folder, savedSongs, QStringLiteral(".mp3"));
}
