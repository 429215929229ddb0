// SPDX-License-Identifier: MIT
// quavel-crashtest [KILLS] [SEED]: the window, run as a child process against the stand-in, is
// killed with SIGKILL at a moment chosen from the kill's seed while it downloads batches in both
// qualities (lossless songs among them, lists of song ids, playlists and a keyword's list paged to
// its second page), appends to them, cancels a song, chooses folders and quits, with a seeded
// number of songs fetched at once and the stand-in stopped for a seeded while and started again
// on its ports. After each kill, before the next start: every song file whole (its audio the
// stand-in's behind its tag, the tag readable), nothing written outside the download folders,
// config.ini and the queue journal, config.ini old or new, the journal readable, each playlist
// file naming whole files only, log.txt whole lines only. Then the window is started again on
// the same folders and continues the queue from its journal by itself; it is asked again only for
// the songs the kill kept out of the journal (a batch whose click the child had not said was
// over, and that the journal does not hold). Every song of the killed run ends saved whole or,
// when it cannot be downloaded, named in log.txt; a cancelled one stays out of the journal, is not
// fetched and gets no file; no partial file is left, no song whose partial file held audio is
// fetched again from its first byte (the stand-in's request log shows each Range), and no song
// whole on disk is fetched again. It stops at the first failure and prints the seed of that kill;
// it ends with "FIGURE name value" lines.
//
// Kill k of a run uses the seed SEED + k. Every KillsPerFolder kills start from fresh folders,
// so `quavel-crashtest N S` replays a kill whose group began at seed S (the moment is a fraction,
// from the seed, of a span that follows how long the recent completing runs took).
// QUAVEL_CRASHTEST_SPAN_MS: the longest span (default 3000).
#include "crashchild.h"
#include "crashplan.h"
#include "download/audioformat.h"
#include "download/downloadfiles.h"
#include "download/durablefile.h"
#include "download/queuejournal.h"
#include "download/savedsongs.h"
#include "download/songtags.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/loopwatch.h"
#include "support/savedsong.h"
#include "support/songoutcome.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {
constexpr int DefaultKills = 20;
constexpr quint32 DefaultSeed = 20261221;
constexpr int DefaultSpanMs = 3000;
constexpr int KillsPerFolder = 10;
constexpr int CompleteTimeoutMs = 600000;
// SIGTERM ends the run after the kill in progress, with the figures so far.
volatile std::sig_atomic_t g_stopRequested = 0;

// Mixed into a kill's seed for its moment, so that the moment does not follow the plan's draws.
constexpr quint32 MomentSalt = 0x9e3779b9u;

struct Song
{
    ItemData item;
    QStringList artistNames;
    bool highQuality = false;
    QString folder; // absolute, ending with "/"
    bool asked = false; // the run said its batch was asked for, so the journal has it
};

// A song the run cancelled, in both qualities: the songs it had asked for before are out of the
// queue, unless asked for again after.
struct Cancel
{
    QString id;
    int songsBefore = 0;
    bool done = false; // the run said the song was out of the queue
};

// What a child said before it ended or was killed.
struct Said
{
    QStringList configs;
    QVector<Song> songs;
    QVector<Cancel> cancels;
    int batches = 0; // the batches it began to ask for
    QString last;
    QString stuck;
    bool done = false;
};

struct Figures
{
    qint64 kills = 0;
    qint64 quits = 0;
    qint64 filesChecked = 0;
    qint64 tornFiles = 0;
    qint64 partialFiles = 0;
    qint64 resumes = 0;
    qint64 fromZero = 0;
    qint64 savedFetchedAgain = 0;
    qint64 songsCompleted = 0;
    qint64 failures = 0;
    // Kills while the plan let several songs be fetched at once and the queue held more than one,
    // while the stand-in was stopped, after a cancel, after a paged list's batch.
    qint64 killsParallel = 0;
    qint64 killsOutage = 0;
    qint64 killsAfterCancel = 0;
    qint64 killsPaged = 0;
    // Songs the restart completed from the journal alone, those it was asked for again (the kill
    // fell before the journal had them), cancelled songs that stayed out, lossless songs completed.
    qint64 songsContinued = 0;
    qint64 songsAskedAgain = 0;
    qint64 songsCancelled = 0;
    qint64 losslessCompleted = 0;
    qint64 playlistTemporaries = 0;
};

QString tail(const QString &path, int lines)
{
    const QStringList all = QString::fromUtf8(readWholeFile(path)).split(QLatin1Char('\n'));
    return all.mid(qMax(0, all.size() - lines)).join(QLatin1Char('\n'));
}

// A song in a quality in a folder.
QString songKey(const Song &song)
{
    return song.folder + QLatin1Char('\t') + song.item.id + (song.highQuality ? QStringLiteral(" hq") : QStringLiteral(" nq"));
}

// A song in a quality, as the queue tells its entries apart and the completing run is asked.
QString queueKey(const QString &id, bool highQuality)
{
    return id + QLatin1Char('\t') + QString::number(int(highQuality));
}

bool isLossless(const Song &song)
{
    const std::int64_t id = song.item.id.toLongLong();
    return song.highQuality
        && (id == standin::FlacSong || id == standin::M4aSong || id == standin::SlowFlacSong || id == standin::SlowM4aSong);
}

// The audio address's path of a song in a quality, as the stand-in serves it.
QString audioPath(const QString &id, bool highQuality)
{
    return (highQuality ? QStringLiteral("/audio/hq/") : QStringLiteral("/audio/")) + id + QStringLiteral(".mp3");
}

class CrashTest
{
public:
    CrashTest(const QString &base, int spanMs)
        : m_base(base)
        , m_spanMs(spanMs)
    {
    }

    // One kill and the completing run; false with failure() set when a check fails.
    bool runKill(quint32 seed, bool freshFolders);
    Figures figures() const
    {
        Figures figures = m_figures;
        figures.playlistTemporaries += m_playlistTemporaries.size();
        return figures;
    }
    const QString &failure() const { return m_failure; }
    // The kills fall within this many ms of a start.
    int spanMs() const;

private:
    QString root() const { return m_base + QStringLiteral("/root"); }
    QString work() const { return root() + QStringLiteral("/work"); }
    QString logs() const { return m_base + QStringLiteral("/logs"); }
    void makeFolders();
    // A new stand-in, and service.ini pointing at it with the plan's settings.
    void startServer(const crash::Plan &plan);
    // Waits for the run until the moment, stopping and starting the stand-in for the plan's
    // outage; one that has said "idle" only waits for its kill, so its moment comes at once. The
    // ms waited, or -1 when the run ended by itself before; the stand-in runs again on return.
    qint64 waitForMoment(QProcess *run, int momentMs, const crash::Plan &plan, bool *inOutage);
    bool fail(const QString &why);
    // Everything below root() that the program must leave alone, by path: size and digest.
    QHash<QString, QByteArray> snapshot() const;
    bool inSongFolder(const QString &path) const;
    bool isConfigFile(const QString &path) const;
    QProcess *startChild(const char *mode, quint32 seed, const QString &logName, const QString &askedPath = QString());
    Said readSaid(const QString &path) const;
    void remember(const QVector<Song> &songs);
    // The checks of what a run left; partials gets each partial file's audio bytes, whole the
    // songs found whole ("id hq").
    bool checkFolders(const QHash<QString, QByteArray> &before, const QList<QByteArray> &configs,
                      QHash<QString, qint64> *partials, QSet<QString> *whole);
    bool checkSongFile(const QString &path, QSet<QString> *whole, QString *why) const;
    // The file holds the stand-in's lyrics of a song whose file, its extension aside, has its name.
    bool isLyricsOfSong(const QString &path) const;
    // said: the killed run; asked: the songs the restart was asked for again; pending: the
    // entries the journal held still to come at the kill.
    bool checkCompletion(const Said &said, const Said &completed, const QSet<QString> &asked, const QSet<QString> &pending,
                         const QHash<QString, qint64> &partials, const QSet<QString> &wholeBefore, std::size_t requestsBefore);

    // A fresh stand-in for each kill: its faults that pass when tried again count the requests
    // since it started, so every kill meets them anew.
    std::unique_ptr<standin::StandInServer> m_server;
    const QString m_base;
    const int m_spanMs;
    Figures m_figures;
    QString m_failure;
    QMultiHash<QString, Song> m_fileSongs; // absolute file path -> the songs that may write it
    QSet<QByteArray> m_logLines;
    QSet<QString> m_playlistTemporaries; // left by the kills in the present folders
    std::unique_ptr<QProcess> m_child;
    QVector<qint64> m_completeMs; // how long each completing run took, start to end
};

bool CrashTest::isLyricsOfSong(const QString &path) const
{
    const QByteArray text = readWholeFile(path);
    const QString base = path.chopped(int(qstrlen(".lrc")));
    for (auto it = m_fileSongs.cbegin(); it != m_fileSongs.cend(); ++it) {
        if (QFileInfo(it.key()).path() + QLatin1Char('/') + QFileInfo(it.key()).completeBaseName() != base)
            continue;
        standin::SongRecord record;
        if (m_server->findSong(it->item.id.toLongLong(), &record) && !record.lyrics.empty()
            && text == QByteArray::fromStdString(record.lyrics))
            return true;
    }
    return false;
}

int CrashTest::spanMs() const
{
    // A run's work, its pauses aside, takes about as long as its completing run: the moments
    // fall within the recent ones' median, so that few find the run idle.
    constexpr int Recent = 20;
    constexpr int ShortestSpanMs = 500;
    if (m_completeMs.size() < 5)
        return m_spanMs;
    QVector<qint64> recent = m_completeMs.mid(qMax(0, m_completeMs.size() - Recent));
    std::sort(recent.begin(), recent.end());
    return int(qBound<qint64>(ShortestSpanMs, recent.at(recent.size() / 2), m_spanMs));
}

bool CrashTest::fail(const QString &why)
{
    m_failure = why;
    ++m_figures.failures;
    return false;
}

void CrashTest::makeFolders()
{
    QDir(root()).removeRecursively();
    QDir().mkpath(work() + QStringLiteral("/other"));
    QDir().mkpath(logs());
    // Files around the folders that nothing may touch.
    const std::pair<QString, QByteArray> files[] = {
        {work() + QStringLiteral("/notes.txt"), QByteArrayLiteral("left alone\n")},
        {work() + QStringLiteral("/other/keep.mp3"), QByteArrayLiteral("not a song of this run")},
        {root() + QStringLiteral("/outside.txt"), QByteArrayLiteral("outside\n")},
    };
    for (const auto &[path, bytes] : files) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    m_fileSongs.clear();
    m_logLines.clear();
    m_figures.playlistTemporaries += m_playlistTemporaries.size();
    m_playlistTemporaries.clear();
}

void CrashTest::startServer(const crash::Plan &plan)
{
    if (m_server)
        m_server->stop();
    m_server = std::make_unique<standin::StandInServer>();
    if (!m_server->start(0, 0))
        qFatal("the stand-in service did not start");
    // The waits between attempts and of an outage a tenth of the program's own: the same
    // schedule, quicker.
    const QByteArray service = QStringLiteral("[hosts]\nservice=%1\nproxy=%2\n[network]\nstallTimeoutMs=2000\n"
                                              "[download]\nretryWaitMs=100\noutageWaitMs=500\nparallel=%3\n")
                                   .arg(QString::fromStdString(m_server->serviceHost()),
                                        QString::fromStdString(m_server->proxyHost()))
                                   .arg(plan.parallel)
                                   .toUtf8();
    if (!writeWholeFile(work() + QStringLiteral("/service.ini"), service))
        qFatal("cannot write service.ini");
}

bool CrashTest::inSongFolder(const QString &path) const
{
    for (const QString &name : crash::folderNames()) {
        if (path.startsWith(work() + QLatin1Char('/') + name + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool CrashTest::isConfigFile(const QString &path) const
{
    // config.ini and the queue journal, and the temporary files they are written to before the
    // rename; a journal set aside as unreadable is none of them.
    const QString name = QFileInfo(path).fileName();
    if (QFileInfo(path).path() != work() || name == QLatin1String("queue.journal.bad"))
        return false;
    for (const QLatin1String kept : {QLatin1String("config.ini"), QLatin1String("queue.journal"), QLatin1String("window.ini")}) {
        if (name == kept || name.startsWith(kept + QLatin1Char('.')))
            return true;
    }
    return false;
}

QHash<QString, QByteArray> CrashTest::snapshot() const
{
    QHash<QString, QByteArray> files;
    QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (inSongFolder(path) || isConfigFile(path))
            continue;
        files.insert(path, QCryptographicHash::hash(readWholeFile(path), QCryptographicHash::Sha1));
    }
    return files;
}

QProcess *CrashTest::startChild(const char *mode, quint32 seed, const QString &logName, const QString &askedPath)
{
    m_child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A config home of its own: Qt's file dialog writes its state there.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_base + QStringLiteral("/config"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!env.contains(QStringLiteral("QT_GSTREAMER_PLAYBIN_AUDIOSINK")))
        env.insert(QStringLiteral("QT_GSTREAMER_PLAYBIN_AUDIOSINK"), QStringLiteral("fakeaudiosink"));
    m_child->setProcessEnvironment(env);
    m_child->setWorkingDirectory(work());
    m_child->setStandardOutputFile(logs() + QLatin1Char('/') + logName + QStringLiteral(".out"));
    m_child->setStandardErrorFile(logs() + QLatin1Char('/') + logName + QStringLiteral(".err"));
    QStringList arguments = {QStringLiteral("--child"), QLatin1String(mode), QString::number(seed)};
    if (!askedPath.isEmpty())
        arguments << askedPath;
    m_child->start(QCoreApplication::applicationFilePath(), arguments);
    if (!m_child->waitForStarted())
        qFatal("the child did not start");
    return m_child.get();
}

Said CrashTest::readSaid(const QString &path) const
{
    Said said;
    QString folder;
    bool highQuality = false;
    int batchStart = 0;
    for (const QString &line : QString::fromUtf8(readWholeFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        said.last = parts.first();
        if (parts.first() == QLatin1String("config") && parts.size() == 2) {
            said.configs << parts.at(1);
        } else if (parts.first() == QLatin1String("batch") && parts.size() == 3) {
            batchStart = said.songs.size();
            ++said.batches;
            highQuality = parts.at(1) == QLatin1String("1");
            folder = QDir::cleanPath(QDir(work()).absoluteFilePath(parts.at(2))) + QLatin1Char('/');
        } else if (parts.first() == QLatin1String("song") && parts.size() == 5) {
            Song song;
            song.item.id = parts.at(1);
            const auto unsaid = [](const QString &text) { return QUrl::fromPercentEncoding(text.toLatin1()); };
            song.item.name = unsaid(parts.at(2));
            song.item.artists = unsaid(parts.at(3));
            song.artistNames = unsaid(parts.at(4)).split(QChar(NameSeparator), Qt::SkipEmptyParts);
            song.highQuality = highQuality;
            song.folder = folder;
            said.songs << song;
        } else if (parts.first() == QLatin1String("asked")) {
            for (int i = batchStart; i < said.songs.size(); ++i)
                said.songs[i].asked = true;
        } else if (parts.first() == QLatin1String("cancel") && parts.size() == 2) {
            said.cancels.append({parts.at(1), int(said.songs.size()), false});
        } else if (parts.first() == QLatin1String("cancelled") && parts.size() == 2 && !said.cancels.isEmpty()) {
            said.cancels.last().done = true;
        } else if (parts.first() == QLatin1String("stuck")) {
            said.stuck = parts.value(1);
        } else if (parts.first() == QLatin1String("done")) {
            said.done = true;
        }
    }
    return said;
}

void CrashTest::remember(const QVector<Song> &songs)
{
    for (const Song &song : songs) {
        const ItemData &item = song.item;
        const QString artists = fileArtistsText(song.artistNames);
        QStringList names;
        for (const QString &extension : songFileExtensions()) {
            names << songFileName(artists, item.name, song.highQuality, extension)
                  << collidingSongFileName(artists, item.name, item.id, song.highQuality, extension);
        }
        for (const QString &name : qAsConst(names)) {
            const QString path = song.folder + name;
            bool known = false;
            for (auto it = m_fileSongs.constFind(path); it != m_fileSongs.cend() && it.key() == path; ++it)
                known = known || (it->item.id == item.id && it->highQuality == song.highQuality);
            if (!known)
                m_fileSongs.insert(path, song);
        }
        m_logLines.insert(failureLogLine(item.name).chopped(1));
    }
}

bool CrashTest::checkSongFile(const QString &path, QSet<QString> *whole, QString *why) const
{
    const QByteArray bytes = readWholeFile(path);
    const ReadBackTags tags = readBackTags(path);
    if (bytes.startsWith("ID3") && tags.version == 0) {
        *why = QStringLiteral("its tag does not read back");
        return false;
    }
    const QList<Song> songs = m_fileSongs.values(path);
    if (songs.isEmpty()) {
        *why = QStringLiteral("no song of the runs takes this name");
        return false;
    }
    for (const Song &song : songs) {
        const QByteArray served = QByteArray::fromStdString(m_server->audioBytes(song.item.id.toStdString(), song.highQuality));
        if (!holdsServedAudio(path, served))
            continue;
        if (!tags.songId.isEmpty() && (tags.songId != QStringList{song.item.id} || tags.title != QStringList{song.item.name})) {
            *why = QStringLiteral("its tag names %1 \"%2\"").arg(tags.songId.join(QLatin1Char(',')), tags.title.join(QLatin1Char(',')));
            return false;
        }
        whole->insert(songKey(song));
        return true;
    }
    *why = QStringLiteral("torn: %1 bytes (%2 after the tag), none of its songs' audio")
               .arg(bytes.size())
               .arg(audioAfterTag(path).size());
    return false;
}

bool CrashTest::checkFolders(const QHash<QString, QByteArray> &before, const QList<QByteArray> &configs,
                             QHash<QString, qint64> *partials, QSet<QString> *whole)
{
    const QHash<QString, QByteArray> after = snapshot();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            return fail(QStringLiteral("%1 was written, outside the download folders").arg(it.key()));
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            return fail(QStringLiteral("%1 was removed, outside the download folders").arg(it.key()));
    }

    const QString configPath = work() + QStringLiteral("/config.ini");
    if (QFile::exists(configPath)) {
        ++m_figures.filesChecked;
        const QByteArray text = readWholeFile(configPath);
        if (!configs.contains(text))
            return fail(QStringLiteral("config.ini holds \"%1\", neither the old nor the new folder").arg(QString::fromUtf8(text)));
    } else if (!configs.contains(QByteArray())) {
        return fail(QStringLiteral("config.ini is gone"));
    }

    const QString journalPath = work() + QStringLiteral("/queue.journal");
    if (QFile::exists(journalPath)) {
        ++m_figures.filesChecked;
        if (!readJournal(readWholeFile(journalPath)).readable)
            return fail(QStringLiteral("queue.journal cannot be read"));
    }

    QStringList playlists;
    QDirIterator it(work(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!inSongFolder(path))
            continue;
        ++m_figures.filesChecked;
        const QString name = QFileInfo(path).fileName();
        QString why;
        if (name == QLatin1String("log.txt")) {
            const QByteArray log = readWholeFile(path);
            if (!log.isEmpty() && !log.endsWith('\n'))
                return fail(QStringLiteral("%1 ends inside a line").arg(path));
            for (const QByteArray &line : log.split('\n')) {
                if (!line.isEmpty() && !m_logLines.contains(line))
                    return fail(QStringLiteral("%1 holds a line of no song: \"%2\"").arg(path, QString::fromLocal8Bit(line)));
            }
        } else if (name.endsWith(QLatin1String(".part"))) {
            const QString target = path.chopped(int(qstrlen(".part")));
            if (!m_fileSongs.contains(target))
                return fail(QStringLiteral("%1 is the partial file of no song").arg(path));
            QFile part(path);
            const qint64 room = part.open(QIODevice::ReadOnly) ? leadingTagSize(part.read(10)) : 0;
            partials->insert(target, qMax<qint64>(0, QFileInfo(path).size() - room));
            ++m_figures.partialFiles;
        } else if (name.endsWith(QLatin1String(".meta"))) {
            // What a partial file is of; left alone when the run was killed after the rename.
            if (!m_fileSongs.contains(path.chopped(int(qstrlen(".meta")))))
                return fail(QStringLiteral("%1 is the state of no song's partial file").arg(path));
        } else if (name.endsWith(QLatin1String(".lrc"))) {
            // Written whole once its song is saved: the lyrics of a song that may be saved there.
            if (!isLyricsOfSong(path))
                return fail(QStringLiteral("%1 is not the whole lyrics of a song saved beside it").arg(path));
        } else if (QRegularExpression(QStringLiteral("\\.lrc\\.[A-Za-z0-9]{6}$")).match(name).hasMatch()) {
            // As a playlist file's: a kill while the lyrics were written leaves their temporary.
            m_playlistTemporaries.insert(path);
        } else if (name.endsWith(QLatin1String(".m3u8"))) {
            playlists << path;
        } else if (QRegularExpression(QStringLiteral("\\.m3u8\\.[A-Za-z0-9]{6}$")).match(name).hasMatch()) {
            // A kill while a playlist file was written leaves the temporary it was written to
            // before the rename, and no run takes it away: counted, the old file still whole.
            m_playlistTemporaries.insert(path);
        } else if (isSongFileName(name)) {
            if (!checkSongFile(path, whole, &why)) {
                ++m_figures.tornFiles;
                return fail(QStringLiteral("%1: %2").arg(path, why));
            }
        } else {
            return fail(QStringLiteral("%1 is a file of no kind the program writes").arg(path));
        }
    }
    for (const QString &path : playlists) {
        const QByteArray text = readWholeFile(path);
        if (!text.startsWith("#EXTM3U") || !text.endsWith('\n'))
            return fail(QStringLiteral("%1 is not a whole playlist file").arg(path));
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QString named = QDir::cleanPath(QFileInfo(path).dir().absoluteFilePath(QString::fromUtf8(line)));
            QString why;
            QSet<QString> ignored;
            if (!QFile::exists(named) || !checkSongFile(named, &ignored, &why))
                return fail(QStringLiteral("%1 names %2, which is not a whole song").arg(path, named));
        }
    }
    return true;
}

bool CrashTest::checkCompletion(const Said &said, const Said &completed, const QSet<QString> &asked,
                                const QSet<QString> &pending, const QHash<QString, qint64> &partials,
                                const QSet<QString> &wholeBefore, std::size_t requestsBefore)
{
    for (const Song &song : completed.songs) {
        if (!asked.contains(queueKey(song.item.id, song.highQuality)))
            return fail(QStringLiteral("the restart was asked again for %1 \"%2\", which the journal held")
                            .arg(song.item.id, song.item.name));
    }
    const std::vector<standin::RecordedRequest> all = m_server->requests();
    // The first audio request of each song and quality since the restart.
    QHash<QString, const standin::RecordedRequest *> first;
    for (std::size_t i = requestsBefore; i < all.size(); ++i) {
        const QString target = QString::fromStdString(all[i].target);
        if (all[i].method == "GET" && !first.contains(target))
            first.insert(target, &all[i]);
    }
    // A cancelled song stays out: not continued, and not saved unless it was whole before.
    // Whether a song was cancelled is told by the last time it was asked for.
    QHash<QString, int> lastAsked;
    for (int i = 0; i < said.songs.size(); ++i)
        lastAsked.insert(songKey(said.songs.at(i)), i);
    QSet<QString> cancelled;
    for (auto it = lastAsked.cbegin(); it != lastAsked.cend(); ++it) {
        const Song &song = said.songs.at(it.value());
        bool out = false;
        bool unknown = false;
        for (const Cancel &cancel : said.cancels) {
            if (cancel.id == song.item.id && it.value() < cancel.songsBefore) {
                out = out || cancel.done;
                unknown = unknown || !cancel.done;
            }
        }
        if (!out && !unknown)
            continue;
        cancelled.insert(it.key());
        if (!out)
            continue;
        ++m_figures.songsCancelled;
        if (pending.contains(queueKey(song.item.id, song.highQuality)))
            return fail(QStringLiteral("%1 \"%2\" was cancelled, and the journal still held it").arg(song.item.id, song.item.name));
        if (first.contains(audioPath(song.item.id, song.highQuality)))
            return fail(QStringLiteral("%1 \"%2\" was cancelled, and the restart fetched it").arg(song.item.id, song.item.name));
        if (!wholeBefore.contains(it.key())
            && songOutcome(*m_server, song.folder, song.item, song.highQuality) == SongOutcome::Saved)
            return fail(QStringLiteral("%1 \"%2\" was cancelled, and it is saved after the restart")
                            .arg(song.item.id, song.item.name));
    }
    QSet<QString> counted;
    for (const Song &song : said.songs) {
        // One the kill met while it was being cancelled may end either way.
        if (cancelled.contains(songKey(song)))
            continue;
        const bool fails = crash::alwaysFails(song.item.id.toLongLong())
            || m_server->audioBytes(song.item.id.toStdString(), song.highQuality).empty();
        const SongOutcome outcome = songOutcome(*m_server, song.folder, song.item, song.highQuality);
        const SongOutcome expected = fails ? SongOutcome::Logged : SongOutcome::Saved;
        if (outcome != expected) {
            return fail(QStringLiteral("after the restart %1 \"%2\" (%3) is %4, not %5")
                            .arg(song.item.id, song.item.name,
                                 song.highQuality ? QLatin1String("high quality") : QLatin1String("normal quality"),
                                 QLatin1String(outcomeName(outcome)), QLatin1String(outcomeName(expected))));
        }
        if (counted.contains(songKey(song)))
            continue;
        counted.insert(songKey(song));
        ++m_figures.songsCompleted;
        const QString key = queueKey(song.item.id, song.highQuality);
        if (asked.contains(key))
            ++m_figures.songsAskedAgain;
        else if (pending.contains(key))
            ++m_figures.songsContinued;
        if (isLossless(song) && outcome == SongOutcome::Saved)
            ++m_figures.losslessCompleted;
    }
    for (auto it = partials.cbegin(); it != partials.cend(); ++it) {
        const Song song = m_fileSongs.value(it.key());
        const auto request = first.constFind(audioPath(song.item.id, song.highQuality));
        if (it.value() == 0 || request == first.cend())
            continue;
        const std::string range = (*request)->header("Range");
        if (range.empty()) {
            ++m_figures.fromZero;
            return fail(QStringLiteral("%1 was transferred again from zero, though its partial file held %2 bytes of audio")
                            .arg(it.key())
                            .arg(it.value()));
        }
        if (range != "bytes=" + std::to_string(it.value()) + "-") {
            return fail(QStringLiteral("%1 was resumed with \"%2\", though its partial file held %3 bytes of audio")
                            .arg(it.key(), QString::fromStdString(range))
                            .arg(it.value()));
        }
        ++m_figures.resumes;
    }
    // A song saved whole ends at once, without a request.
    for (const Song &song : said.songs) {
        if (wholeBefore.contains(songKey(song)) && first.contains(audioPath(song.item.id, song.highQuality))) {
            ++m_figures.savedFetchedAgain;
            return fail(QStringLiteral("%1 \"%2\" was whole in %3 before the restart, and the restart fetched it again")
                            .arg(song.item.id, song.item.name, song.folder));
        }
    }
    return true;
}

qint64 CrashTest::waitForMoment(QProcess *run, int momentMs, const crash::Plan &plan, bool *inOutage)
{
    constexpr int PollMs = 20;
    const QString said = logs() + QStringLiteral("/run.out");
    const int servicePort = m_server->servicePort();
    const int proxyPort = m_server->proxyPort();
    bool stopped = false;
    bool outageOver = plan.outageAtMs < 0;
    const auto startAgain = [&] {
        if (stopped && !m_server->start(servicePort, proxyPort))
            qFatal("the stand-in did not start again on its ports: %s", m_server->startError().c_str());
        stopped = false;
    };
    QElapsedTimer clock;
    clock.start();
    qint64 waited = -1;
    while (clock.elapsed() < momentMs) {
        if (!outageOver && !stopped && clock.elapsed() >= plan.outageAtMs) {
            m_server->stop();
            stopped = true;
        } else if (stopped && clock.elapsed() >= plan.outageAtMs + plan.outageMs) {
            startAgain();
            outageOver = true;
        }
        if (run->waitForFinished(qMin<qint64>(PollMs, momentMs - clock.elapsed())))
            break;
        if (readWholeFile(said).endsWith("idle\n"))
            break;
    }
    if (run->state() != QProcess::NotRunning)
        waited = clock.elapsed();
    *inOutage = stopped;
    // A kill in the outage: the restart finds the stand-in back.
    startAgain();
    return waited;
}

bool CrashTest::runKill(quint32 seed, bool freshFolders)
{
    if (freshFolders)
        makeFolders();
    const crash::Plan plan = crash::planOf(seed);
    startServer(plan);
    const QString configPath = work() + QStringLiteral("/config.ini");
    const QHash<QString, QByteArray> before = snapshot();
    QList<QByteArray> configs = {QFile::exists(configPath) ? readWholeFile(configPath) : QByteArray()};

    // The pauses between the plan's batches come on top of the work.
    int pauses = 0;
    for (const crash::PlannedBatch &batch : plan.batches)
        pauses += batch.gapMs;
    const int moment = int(QRandomGenerator(seed ^ MomentSalt).bounded(1000) * qint64(spanMs() + pauses) / 1000);
    QProcess *run = startChild("run", seed, QStringLiteral("run"));
    bool inOutage = false;
    const qint64 killedAt = waitForMoment(run, moment, plan, &inOutage);
    const bool killed = killedAt >= 0;
    if (killed) {
        run->kill();
        run->waitForFinished(-1);
        ++m_figures.kills;
    } else {
        ++m_figures.quits;
    }
    const Said said = readSaid(logs() + QStringLiteral("/run.out"));
    // What the restart continues by itself: the journal's entries still to come.
    const JournalQueue journal = readJournal(readWholeFile(work() + QStringLiteral("/queue.journal")));
    QSet<QString> pending;
    for (int i = journal.ended; i < journal.tasks.size(); ++i)
        pending.insert(queueKey(journal.tasks.at(i).id, journal.tasks.at(i).highQuality));
    // A kill before a batch's click was over may have kept its songs out of the journal: those
    // the journal does not hold are asked for again, and only those.
    QSet<QString> asked;
    for (const Song &song : said.songs) {
        const QString key = queueKey(song.item.id, song.highQuality);
        if (!song.asked && !pending.contains(key))
            asked.insert(key);
    }
    const QString askedPath = logs() + QStringLiteral("/asked");
    if (!writeWholeFile(askedPath, QStringList(asked.values()).join(QLatin1Char('\n')).toUtf8()))
        qFatal("cannot write %s", qPrintable(askedPath));
    if (killed) {
        m_figures.killsOutage += inOutage;
        m_figures.killsParallel += plan.parallel > 1 && pending.size() > 1;
        m_figures.killsAfterCancel += std::any_of(said.cancels.cbegin(), said.cancels.cend(), [](const Cancel &c) { return c.done; });
        m_figures.killsPaged += std::any_of(plan.batches.cbegin(), plan.batches.cbegin() + qMin(said.batches, plan.batches.size()),
                                            [](const crash::PlannedBatch &batch) { return batch.paged; });
    }
    if (killed)
        std::printf("crashtest: seed %u, killed at %lld ms after \"%s\"\n", seed, killedAt, qPrintable(said.last));
    else
        std::printf("crashtest: seed %u, ended by itself before %d ms after \"%s\"\n", seed, moment, qPrintable(said.last));
    std::fflush(stdout);
    if (!killed && (run->exitStatus() != QProcess::NormalExit || run->exitCode() != 0)) {
        return fail(QStringLiteral("the run ended with status %1 before its kill:\n%2")
                        .arg(run->exitCode())
                        .arg(tail(logs() + QStringLiteral("/run.err"), 20)));
    }
    remember(said.songs);
    for (const QString &config : said.configs)
        configs << config.toUtf8();
    QHash<QString, qint64> partials;
    QSet<QString> whole;
    if (!checkFolders(before, configs, &partials, &whole))
        return false;

    // The restart, on the same folders.
    const QList<QByteArray> configNow = {QFile::exists(configPath) ? readWholeFile(configPath) : QByteArray()};
    const std::size_t requestsBefore = m_server->requests().size();
    QElapsedTimer completeClock;
    completeClock.start();
    QProcess *complete = startChild("complete", seed, QStringLiteral("complete"), askedPath);
    if (!complete->waitForFinished(CompleteTimeoutMs)) {
        complete->kill();
        complete->waitForFinished(-1);
        return fail(QStringLiteral("the restart did not end within %1 s").arg(CompleteTimeoutMs / 1000));
    }
    const Said completed = readSaid(logs() + QStringLiteral("/complete.out"));
    if (complete->exitStatus() != QProcess::NormalExit || complete->exitCode() != 0 || !completed.done) {
        return fail(QStringLiteral("the restart ended with status %1%2:\n%3")
                        .arg(complete->exitCode())
                        .arg(completed.stuck.isEmpty() ? QString() : QStringLiteral(", ") + completed.stuck)
                        .arg(tail(logs() + QStringLiteral("/complete.err"), 20)));
    }
    m_completeMs.append(completeClock.elapsed());
    remember(completed.songs);
    QHash<QString, qint64> partialsLeft;
    QSet<QString> wholeAfter;
    if (!checkFolders(before, configNow, &partialsLeft, &wholeAfter))
        return false;
    if (!partialsLeft.isEmpty())
        return fail(QStringLiteral("after the restart %1.part is left").arg(partialsLeft.keys().first()));
    return checkCompletion(said, completed, asked, pending, partials, whole, requestsBefore);
}

void printFigures(const Figures &f)
{
    printFigure("crash_kills", f.kills);
    printFigure("crash_quits", f.quits);
    printFigure("crash_files_checked", f.filesChecked);
    printFigure("crash_torn_files", f.tornFiles);
    printFigure("crash_partial_files", f.partialFiles);
    printFigure("crash_resumes", f.resumes);
    printFigure("crash_from_zero", f.fromZero);
    printFigure("crash_saved_fetched_again", f.savedFetchedAgain);
    printFigure("crash_songs_completed", f.songsCompleted);
    printFigure("crash_failures", f.failures);
    printFigure("crash_kills_parallel", f.killsParallel);
    printFigure("crash_kills_outage", f.killsOutage);
    printFigure("crash_kills_after_cancel", f.killsAfterCancel);
    printFigure("crash_kills_paged", f.killsPaged);
    printFigure("crash_songs_continued", f.songsContinued);
    printFigure("crash_songs_asked_again", f.songsAskedAgain);
    printFigure("crash_songs_cancelled", f.songsCancelled);
    printFigure("crash_lossless_completed", f.losslessCompleted);
    printFigure("crash_playlist_temporaries", f.playlistTemporaries);
}
} // namespace

int main(int argc, char *argv[])
{
    if ((argc == 4 || argc == 5) && qstrcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        return runCrashChild(qstrcmp(argv[2], "complete") == 0, QByteArray(argv[3]).toUInt(),
                             argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    }
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool killsOk = true;
    bool seedOk = true;
    const int kills = args.size() > 1 ? args.at(1).toInt(&killsOk) : DefaultKills;
    const quint32 seed = args.size() > 2 ? args.at(2).toUInt(&seedOk) : DefaultSeed;
    if (!killsOk || !seedOk || kills < 0 || args.size() > 3) {
        std::fprintf(stderr, "usage: quavel-crashtest [KILLS] [SEED]\n");
        return 2;
    }
    bool spanOk = false;
    int spanMs = qEnvironmentVariableIntValue("QUAVEL_CRASHTEST_SPAN_MS", &spanOk);
    if (!spanOk || spanMs <= 0)
        spanMs = DefaultSpanMs;

    QTemporaryDir base;
    std::printf("crashtest: %d kills from seed %u, within at most %d ms of a start and its pauses, in %s\n", kills, seed, spanMs,
                qPrintable(base.path()));
    CrashTest test(base.path(), spanMs);
    std::signal(SIGTERM, [](int) { g_stopRequested = 1; });
    int made = 0;
    for (int k = 0; k < kills && !g_stopRequested; ++k, ++made) {
        const quint32 killSeed = seed + quint32(k);
        if (!test.runKill(killSeed, k % KillsPerFolder == 0)) {
            const int groupStart = k - k % KillsPerFolder;
            std::printf("crashtest: FAILED at kill %d, seed %u: %s\n", k + 1, killSeed, qPrintable(test.failure()));
            std::printf("crashtest: replay with scripts/crashtest %d %u (the folders of that kill were made from seed %u on); "
                        "kept in %s\n",
                        k - groupStart + 1, seed + quint32(groupStart), seed + quint32(groupStart), qPrintable(base.path()));
            base.setAutoRemove(false);
            printFigures(test.figures());
            return 1;
        }
    }
    printFigures(test.figures());
    std::printf("crashtest: %d runs%s, nothing torn\n", made, g_stopRequested ? " (stopped)" : "");
    return 0;
}
