// SPDX-License-Identifier: MIT
#include "download/savedfolderwatch.h"

#include "download/downloadfiles.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace {
// Long enough to take a burst of changes in one look, short enough to be seen within a second.
constexpr int SettleMs = 100;
constexpr int StampCheckMs = 500;

struct LookResult
{
    SavedSongIndex::Look found;
    qint64 stampNs = -1;
};
} // namespace

qint64 folderStampNs(const QString &folder)
{
    struct stat facts;
    if (::stat(QFile::encodeName(folder).constData(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        return -1;
    return qint64(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
}

SavedFolderWatch::SavedFolderWatch(SongIdentityReader readIdentity, QObject *parent)
    : QObject(parent)
    , m_readIdentity(std::move(readIdentity))
    , m_watcher(new QFileSystemWatcher(this))
    , m_settle(new QTimer(this))
    , m_stampCheck(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(SettleMs);
    connect(m_settle, &QTimer::timeout, this, [this] {
        for (const QString &key : std::exchange(m_changed, {}))
            startLook(key);
    });
    m_stampCheck->setInterval(StampCheckMs);
    connect(m_stampCheck, &QTimer::timeout, this, &SavedFolderWatch::checkStamps);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &path) { changed(path); });
}

SavedFolderWatch::~SavedFolderWatch()
{
    for (const Followed &followed : qAsConst(m_followed)) {
        if (followed.cancelled)
            followed.cancelled->store(true);
    }
}

void SavedFolderWatch::follow(const QString &folder)
{
    const QString key = savedFileKey(folder);
    Followed &followed = m_followed[key];
    if (!followed.looked) {
        if (!followed.looking)
            startLook(key);
        return;
    }
    if (!followed.watched && !followed.looking && unwatchedChanged(key, &followed))
        startLook(key);
}

bool SavedFolderWatch::unwatchedChanged(const QString &key, Followed *followed)
{
    // Watched from now on (made by the first song saved into it), it is read once more; else
    // its time stamp tells whether anything came or went.
    return watch(key, followed) || folderStampNs(key) != followed->stampNs;
}

void SavedFolderWatch::release(const QString &folder)
{
    const QString key = savedFileKey(folder);
    const auto followed = m_followed.find(key);
    if (followed == m_followed.end())
        return;
    if (followed->cancelled)
        followed->cancelled->store(true);
    if (followed->watched)
        m_watcher->removePath(key);
    m_followed.erase(followed);
    m_changed.remove(key);
    m_index.dropLook(key);
    // What the index holds of it stays, unused until the folder is followed and looked at
    // again: freeing ten thousand files' facts would hold the window, and a look finds them.
}

bool SavedFolderWatch::knows(const QString &folder) const
{
    const auto followed = m_followed.constFind(savedFileKey(folder));
    return followed != m_followed.cend() && followed->looked;
}

bool SavedFolderWatch::isLooking(const QString &folder) const
{
    const QString key = savedFileKey(folder);
    const auto followed = m_followed.constFind(key);
    return followed != m_followed.cend() && (followed->looking || m_changed.contains(key));
}

void SavedFolderWatch::lookNow(const QString &folder)
{
    const QString key = savedFileKey(folder);
    m_followed[key];
    m_changed.remove(key);
    startLook(key);
}

bool SavedFolderWatch::watch(const QString &key, Followed *followed)
{
    // A folder not there yet cannot be watched; asking would only warn.
    if (!followed->watched && folderStampNs(key) >= 0)
        followed->watched = m_watcher->addPath(key);
    const bool unwatched = std::any_of(m_followed.cbegin(), m_followed.cend(),
                                       [](const Followed &other) { return !other.watched; });
    if (unwatched && !m_stampCheck->isActive())
        m_stampCheck->start();
    else if (!unwatched)
        m_stampCheck->stop();
    return followed->watched;
}

void SavedFolderWatch::changed(const QString &path)
{
    const QString key = savedFileKey(path);
    const auto followed = m_followed.find(key);
    if (followed == m_followed.end())
        return;
    // A folder removed or renamed has lost its watch; its time stamp tells from now on.
    if (followed->watched && !m_watcher->directories().contains(key)) {
        followed->watched = false;
        watch(key, &*followed);
    }
    m_changed.insert(key);
    if (!m_settle->isActive())
        m_settle->start();
}

void SavedFolderWatch::checkStamps()
{
    for (auto followed = m_followed.begin(); followed != m_followed.end(); ++followed) {
        if (followed->watched || followed->looking)
            continue;
        if (unwatchedChanged(followed.key(), &*followed))
            changed(followed.key());
    }
}

void SavedFolderWatch::startLook(const QString &key)
{
    const auto followed = m_followed.find(key);
    if (followed == m_followed.end())
        return;
    if (followed->looking) {
        followed->again = true;
        return;
    }
    // Watched before the listing, so that no change after it goes unseen.
    watch(key, &*followed);
    ++m_looks;
    followed->looking = true;
    followed->again = false;
    followed->token = ++m_tokens;
    followed->cancelled = std::make_shared<std::atomic_bool>(false);
    m_index.beginLook(key);

    QFutureInterface<LookResult> promise;
    promise.reportStarted();
    auto *waiting = new QFutureWatcher<LookResult>(this);
    const quint64 token = followed->token;
    connect(waiting, &QFutureWatcherBase::finished, this, [this, waiting, key, token] {
        waiting->deleteLater();
        LookResult result = waiting->result();
        takeLook(key, token, std::move(result.found), result.stampNs);
    });
    waiting->setFuture(promise.future());
    QThreadPool::globalInstance()->start([promise, key, known = m_index.knownFiles(key), readIdentity = m_readIdentity,
                                          cancelled = followed->cancelled]() mutable {
        LookResult result;
        result.stampNs = folderStampNs(key);
        result.found = SavedSongIndex::look(key, known, readIdentity, cancelled.get());
        promise.reportResult(result);
        promise.reportFinished();
    });
}

void SavedFolderWatch::takeLook(const QString &key, quint64 token, SavedSongIndex::Look found, qint64 stampNs)
{
    const auto followed = m_followed.find(key);
    // Released, or released and followed anew, since the look began.
    if (followed == m_followed.end() || followed->token != token)
        return;
    followed->looking = false;
    const bool first = !followed->looked;
    followed->looked = true;
    followed->stampNs = stampNs;
    m_identitiesRead += found.identitiesRead;
    m_index.take(key, std::move(found.folder));
    if (followed->again)
        startLook(key);
    emit folderRead(key, found.changedSongs, first || found.untaggedChanged);
}
