// SPDX-License-Identifier: MIT
#include "player/playbackcontroller.h"

#include "player/httpstreaming.h"
#include "player/loadingwait.h"
#include "player/playbackmath.h"
#include "player/songextras.h"
#include "player/stalledstart.h"
#include "service/mediaredirect.h"
#include "service/serviceaddress.h"
#include "service/trace.h"

#include <QFileInfo>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace {
constexpr int PositionTickMs = 500;
// The back end can drop a start it was given right after a song's end: the player then stands
// stopped over loaded media, with no error, until something else plays. Looked at every this
// long from a start until it is heard, it is told to play again at most this many times.
constexpr int StartCheckMs = 1000;
constexpr int MaxStartRetries = 3;
// A song still loading is looked at no longer than this many times.
constexpr int MaxStartLooks = 30;

QString playLinkFailedText()
{
    return QStringLiteral("获取播放链接失败");
}
} // namespace

PlaybackController::PlaybackController(PlaybackList list, SavedFileLookup savedFile, int volume, QObject *parent)
    : QObject(parent)
    , m_list(std::move(list))
    , m_savedFile(std::move(savedFile))
    , m_positionTimer(new QTimer(this))
    , m_volume(volume)
{
    connect(m_positionTimer, &QTimer::timeout, this, &PlaybackController::tick);
    m_startCheck = new QTimer(this);
    m_startCheck->setSingleShot(true);
    m_startCheck->setInterval(StartCheckMs);
    connect(m_startCheck, &QTimer::timeout, this, &PlaybackController::checkStart);
}

void PlaybackController::checkStart()
{
    // Heard: the start went through.
    if (m_player->state() == QMediaPlayer::PlayingState && m_player->position() > 0)
        return;
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    // It ended, failed or was paused, and says so: nothing is left to look after.
    if (m_player->state() == QMediaPlayer::PausedState || status == QMediaPlayer::EndOfMedia
        || status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::NoMedia || ++m_startLooks > MaxStartLooks)
        return;
    const bool dropped = m_player->state() == QMediaPlayer::StoppedState
        && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia);
    if (dropped) {
        if (++m_startRetries > MaxStartRetries)
            return;
        qCDebug(quavelTrace) << "the back end stopped the song it was given, playing it again";
        m_player->play();
    }
    m_startCheck->start();
}

QMediaPlayer *PlaybackController::ensurePlayer()
{
    if (m_player)
        return m_player;
    m_player = new QMediaPlayer(this);
    new StalledStartGuard(m_player, this);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        onMediaStatus(status);
    });
    connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            &PlaybackController::onSongCannotPlay);
    emit playerMade(m_player);
    return m_player;
}

void PlaybackController::onMediaStatus(int status)
{
    if (m_player->state() == QMediaPlayer::PlayingState)
        m_positionTimer->start(PositionTickMs);
    // A song whose failure was handled has moved on already.
    if (status != QMediaPlayer::EndOfMedia || m_player->media().request().url() == m_failedMedia)
        return;
    // The tick would read the stopped player; the end is what was heard.
    m_positionTimer->stop();
    emit songEnded(m_player->duration());
    emit playingChanged(false);
    stepPlaybackLater(PlayStep::SongEnded);
}

void PlaybackController::onSongCannotPlay()
{
    // The back end may report one failure more than once.
    const QUrl failed = m_player->media().request().url();
    if (failed == m_failedMedia)
        return;
    m_failedMedia = failed;
    qCDebug(quavelTrace) << m_player->errorString() << "song cannot play!";
    emit lineChanged(QStringLiteral("这首歌无法播放"));
    emit playingChanged(false);
    m_positionTimer->stop();
    // A song that sounded and then broke off goes on to the next row, however it was started.
    if ((m_startedByStep || m_songSounded) && ++m_rowsSkippedInARow < MaxRowsSkippedInARow)
        stepPlaybackLater(m_lastStep == PlayStep::Previous ? PlayStep::Previous : PlayStep::Next);
}

void PlaybackController::playRow(int row)
{
    if (row < 0 || row >= m_list.count())
        return;
    m_rowsSkippedInARow = 0;
    m_lastStep = PlayStep::Next;
    beginStart(row, false, PlayStep::Next);
}

void PlaybackController::beginStart(int row, bool stepping, PlayStep move)
{
    ensurePlayer();
    // The song changes: a play or pause still waiting for the one before has lost its object.
    if (m_settleWait)
        m_settleWait->deleteLater();
    m_settleWait = nullptr;
    m_positionTimer->stop();
    m_startCheck->stop();
    m_playing = true;
    Start start;
    start.token = ++m_startToken;
    start.row = row;
    start.song = m_list.songAt(row);
    start.stepping = stepping;
    start.move = move;
    m_starting = true;

    // A song already in the download folder plays from its file, found by the id in its tag.
    if (!m_savedFile) {
        startFromService(start);
        return;
    }
    QPointer<PlaybackController> self(this);
    m_savedFile(start.song.record.id, [self, start](const QString &savedFile) {
        // A later start has taken over meanwhile.
        if (!self || start.token != self->m_startToken)
            return;
        if (savedFile.isEmpty())
            self->startFromService(start);
        else
            self->startWhenSettled(start, QUrl::fromLocalFile(QFileInfo(savedFile).absoluteFilePath()));
    });
}

void PlaybackController::startFromService(const Start &start)
{
    QNetworkReply *head = network()->head(mediaRedirectRequest(start.song.record.mediaUrl));
    connect(head, &QNetworkReply::finished, this, [this, head, start] { takeRedirect(head, start); });
}

void PlaybackController::takeRedirect(QNetworkReply *head, const Start &start)
{
    head->deleteLater();
    // A later start has taken over; this one's answer is of no use.
    if (start.token != m_startToken)
        return;
    const MediaRedirectVerdict verdict = mediaRedirectVerdict(head);
    if (verdict.kind == MediaRedirect::NetworkError) {
        // A click on such a row changes nothing; playback that moves on says why it skips it.
        if (start.stepping)
            emit lineChanged(playLinkFailedText());
        startFailed(start);
        return;
    }
    if (verdict.kind != MediaRedirect::Audio) {
        qCDebug(quavelTrace) << verdict.address << "address error!";
        emit lineChanged(playLinkFailedText());
        startFailed(start);
        return;
    }
    startWhenSettled(start, serviceUrl(verdict.address));
}

void PlaybackController::startWhenSettled(const Start &start, const QUrl &address)
{
    whenSettled([this, start, address](bool timedOut) {
        if (start.token != m_startToken)
            return;
        if (timedOut)
            qCDebug(quavelTrace) << "the song before is still loading after" << LoadingWaitLimitMs << "ms";
        startMedia(start, address);
    });
}

void PlaybackController::startMedia(const Start &start, const QUrl &address)
{
    m_starting = false;
    // Loading the library costs milliseconds, so it waits for the first song rather than start-up.
    preferLibsoup2ForStreaming();
    m_playingSong = start.song.record;
    m_playingArtists = start.song.artistNames;
    m_playingRowHint = start.row;
    m_startedByStep = start.stepping;
    m_songSounded = false;
    m_failedMedia.clear();
    m_player->setMedia(QMediaContent(address));
    m_player->setVolume(m_volume);
    m_player->play();
    m_startRetries = 0;
    m_startLooks = 0;
    m_startCheck->start();
    emit playingChanged(true);
    emit songStarted(m_playingSong, m_playingArtists, playingListRow(), start.stepping);
    emit lineChanged(QStringLiteral(" "));
    if (m_extrasShown)
        extras()->fetchFor(start.song, address.isLocalFile() ? address.toLocalFile() : QString());
}

SongExtras *PlaybackController::extras()
{
    if (!m_extras) {
        m_extras = new SongExtras(network(), this);
        connect(m_extras, &SongExtras::changed, this, &PlaybackController::extrasChanged);
    }
    return m_extras;
}

void PlaybackController::setSavedExtrasReader(std::function<SavedExtras(const QString &file)> reader)
{
    extras()->setSavedExtrasReader(std::move(reader));
}

QNetworkAccessManager *PlaybackController::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

QString PlaybackController::playingCoverFile() const
{
    return m_extras ? m_extras->coverFile() : QString();
}

QString PlaybackController::playingLyrics() const
{
    return m_extras ? m_extras->lyrics() : QString();
}

void PlaybackController::startFailed(const Start &start)
{
    m_starting = false;
    if (!start.stepping)
        return;
    if (++m_rowsSkippedInARow >= MaxRowsSkippedInARow) {
        stopAtEnd();
        return;
    }
    stepOn(start.row, start.move == PlayStep::SongEnded ? PlayStep::Next : start.move);
}

void PlaybackController::stepPlaybackLater(PlayStep step)
{
    // Not inside the player's own signal: the next song is given to it from the event loop.
    QMetaObject::invokeMethod(this, [this, step] { stepPlayback(step); }, Qt::QueuedConnection);
}

void PlaybackController::stepPlayback(PlayStep step)
{
    // A start on its way, the one clicked last, goes before where the play order would go.
    if (m_starting)
        return;
    stepOn(playingListRow(), step);
}

void PlaybackController::stepOn(int current, PlayStep move)
{
    const std::optional<quint32> draw =
        m_shuffle ? std::optional<quint32>(QRandomGenerator::global()->generate()) : std::nullopt;
    const std::optional<int> next = rowAfterStep(current, m_list.count(), move, m_loopStatus, draw);
    if (!next) {
        stopAtEnd();
        return;
    }
    m_lastStep = move;
    beginStart(*next, true, move);
}

void PlaybackController::stopAtEnd()
{
    m_positionTimer->stop();
    m_startCheck->stop();
    m_player->stop();
    emit playingChanged(false);
}

int PlaybackController::playingListRow() const
{
    const int count = m_list.count();
    if (m_playingRowHint >= 0 && m_playingRowHint < count
        && m_list.songAt(m_playingRowHint).record.id == m_playingSong.id)
        return m_playingRowHint;
    for (int row = 0; !m_playingSong.id.isEmpty() && row < count; ++row) {
        if (m_list.songAt(row).record.id == m_playingSong.id)
            return row;
    }
    return -1;
}

bool PlaybackController::songLoaded() const
{
    return m_player && !m_player->media().request().url().isEmpty();
}

bool PlaybackController::canGoNext() const
{
    const std::optional<quint32> anyDraw = m_shuffle ? std::optional<quint32>(0) : std::nullopt;
    return songLoaded() && rowAfterStep(playingListRow(), m_list.count(), PlayStep::Next, m_loopStatus, anyDraw);
}

bool PlaybackController::canGoPrevious() const
{
    // With no row before, Previous goes to the song's start.
    return songLoaded();
}

void PlaybackController::goNext()
{
    if (!canGoNext() || m_starting)
        return;
    m_rowsSkippedInARow = 0;
    stepPlayback(PlayStep::Next);
}

void PlaybackController::goPrevious()
{
    if (!canGoPrevious() || m_starting)
        return;
    const bool rowBefore =
        rowAfterStep(playingListRow(), m_list.count(), PlayStep::Previous, m_loopStatus).has_value();
    if (m_player->position() >= PreviousGoesBackWithinMs || !rowBefore) {
        seekTo(0);
        return;
    }
    m_rowsSkippedInARow = 0;
    stepPlayback(PlayStep::Previous);
}

void PlaybackController::setLoopStatus(LoopStatus loop)
{
    m_loopStatus = loop;
    emit orderChanged();
}

void PlaybackController::setShuffle(bool shuffle)
{
    m_shuffle = shuffle;
    emit orderChanged();
}

void PlaybackController::listChanged()
{
    emit orderChanged();
}

void PlaybackController::whenSettled(std::function<void(bool timedOut)> then)
{
    if (m_settleWait)
        m_settleWait->deleteLater();
    m_settleWait = nullptr;
    if (m_player->mediaStatus() != QMediaPlayer::LoadingMedia) {
        then(false);
        return;
    }
    // The wait's connections and its timer end with this object.
    auto *wait = new QObject(this);
    m_settleWait = wait;
    const auto settle = [this, wait, then](bool timedOut) {
        if (m_settleWait != wait)
            return;
        m_settleWait = nullptr;
        wait->deleteLater();
        then(timedOut);
    };
    connect(m_player, &QMediaPlayer::mediaStatusChanged, wait, [settle](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::LoadingMedia)
            settle(false);
    });
    QTimer::singleShot(LoadingWaitLimitMs, wait, [settle] { settle(true); });
}

void PlaybackController::togglePlay()
{
    ensurePlayer();
    // The button acts on the song that plays; one on its way comes with its own state.
    if (m_starting)
        return;
    // Playing and pausing change the pipeline's state as new media does: not while it loads.
    whenSettled([this](bool) { togglePlayNow(); });
}

void PlaybackController::pressPlay(std::optional<int> startRow)
{
    // Nothing to pause or resume: the button would show pause over a silent player.
    if (!songLoaded() && !m_starting) {
        if (startRow)
            playRow(*startRow);
        return;
    }
    togglePlay();
}

void PlaybackController::togglePlayNow()
{
    // What the button asks now is what the player is to do.
    m_startCheck->stop();
    if (m_player->state() == QMediaPlayer::StoppedState) {
        // The song starts over; a failure it had before is over with.
        m_failedMedia.clear();
        m_player->play();
        m_player->setPosition(0);
        emit playingChanged(true);
    } else if (m_playing) {
        m_player->pause();
        emit playingChanged(false);
        m_playing = false;
    } else {
        m_player->play();
        emit playingChanged(true);
        m_playing = true;
    }
}

void PlaybackController::tick()
{
    const qint64 duration = m_player->duration();
    const qint64 position = m_player->position();
    // The song sounds: the rows skipped before it no longer count.
    if (quint32(position) > 0) {
        m_rowsSkippedInARow = 0;
        m_songSounded = true;
    }
    emit positionChanged(position, duration);
}

void PlaybackController::stop()
{
    m_startCheck->stop();
    emit playingChanged(false);
    ensurePlayer()->stop();
    emit stopped();
    m_positionTimer->stop();
}

void PlaybackController::setVolume(int volume)
{
    m_volume = volume;
    ensurePlayer()->setVolume(volume);
    emit volumeChanged(volume);
}

void PlaybackController::seekToSlider(int sliderValue)
{
    seekTo(seekTargetMs(ensurePlayer()->duration(), sliderValue));
}

void PlaybackController::seekTo(qint64 positionMs)
{
    ensurePlayer()->setPosition(positionMs);
    emit seeked(positionMs);
}
