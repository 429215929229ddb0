// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "download/downloadmanager.h"
#include "player/httpstreaming.h"
#include "player/loadingwait.h"
#include "player/mprisadaptors.h"
#include "player/playbackmath.h"
#include "player/stalledstart.h"
#include "service/mediaredirect.h"
#include "service/replywait.h"
#include "service/serviceaddress.h"
#include "songlist/itemdata.h"
#include "songlist/songrowtext.h"

#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QMediaContent>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QTimer>

namespace {
constexpr int PositionTickMs = 500;

QIcon pauseGlyph()
{
    return QIcon(QStringLiteral("://IMg/btn_stop.png"));
}

QIcon playGlyph()
{
    return QIcon(QStringLiteral("://IMg/btn_play.png"));
}

// The glyph and the name a screen reader announces change together.
void showPlayButton(QPushButton *button, bool playing)
{
    button->setIcon(playing ? pauseGlyph() : playGlyph());
    button->setAccessibleName(playButtonName(playing));
}

QString playLinkFailedText()
{
    return QStringLiteral("获取播放链接失败");
}
} // namespace

QMediaPlayer *MainWindow::ensurePlayer()
{
    if (m_player)
        return m_player;
    m_player = new QMediaPlayer(this);
    new StalledStartGuard(m_player, this);
    connectMediaStatusHandler();
    m_mpris->watchPlayer(m_player);
    return m_player;
}

void MainWindow::releasePlayer()
{
    delete m_mpris;
    m_mpris = nullptr;
    if (m_player)
        m_player->disconnect(this);
    delete m_player;
    m_player = nullptr;
}

void MainWindow::connectMediaStatusHandler()
{
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        onMediaStatus(status);
    });
    connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this, &MainWindow::onSongCannotPlay);
    // A new list keeps the song playing, and finds its row when it holds the song.
    connect(m_proxyModel, &QAbstractProxyModel::sourceModelChanged, this, &MainWindow::findPlayingRow,
            Qt::UniqueConnection);
}

void MainWindow::onMediaStatus(int status)
{
    if (m_player->state() == QMediaPlayer::PlayingState)
        m_positionTimer->start(PositionTickMs);
    // A song whose failure was handled has moved on already.
    if (status != QMediaPlayer::EndOfMedia || m_player->media().request().url() == m_failedMedia)
        return;
    // The tick would read the stopped player; the end is what was heard.
    m_positionTimer->stop();
    const QString end = durationText(m_player->duration());
    ui->label_total->setText(end);
    ui->label_current->setText(end);
    ui->Slider->setValue(ui->Slider->maximum());
    showPlayButton(ui->btn_play, false);
    stepPlaybackLater(PlayStep::SongEnded);
}

void MainWindow::onSongCannotPlay()
{
    // The back end may report one failure more than once.
    const QUrl failed = m_player->media().request().url();
    if (failed == m_failedMedia)
        return;
    m_failedMedia = failed;
    qCDebug(quavelTrace) << m_player->errorString() << "song cannot play!";
    ui->label_errorTip->setText(QStringLiteral("这首歌无法播放"));
    showPlayButton(ui->btn_play, false);
    m_positionTimer->stop();
    // A song that sounded and then broke off goes on to the next row, however it was started.
    if ((m_startedByStep || m_songSounded) && ++m_rowsSkippedInARow < MaxRowsSkippedInARow)
        stepPlaybackLater(m_lastStep == PlayStep::Previous ? PlayStep::Previous : PlayStep::Next);
}

void MainWindow::onPlayerMiusc(QModelIndex index)
{
    m_rowsSkippedInARow = 0;
    m_lastStep = PlayStep::Next;
    playRow(index, false);
}

MainWindow::RowStart MainWindow::playRow(const QModelIndex &row, bool stepping)
{
    // A second start inside the waits below would nest another wait.
    if (m_playerWaiting)
        return RowStart::Busy;
    const QScopedValueRollback<bool> waiting(m_playerWaiting, true);

    ensurePlayer();
    m_positionTimer->stop();
    m_playing = true;
    const ItemData record = itemDataFromVariant(row.data(SongRole));
    const QStringList artistNames = row.data(ArtistNamesRole).toStringList();
    // The wait below may replace the list, and row with it: its source row tells.
    const QPersistentModelIndex sourceRow = m_proxyModel->mapToSource(row);

    QUrl address;
    // A song already in the download folder plays from its file, found by the id in its tag.
    m_downloads->lookAtFolder();
    const QString savedFile = m_downloads->savedFileOf(record.id);
    if (!savedFile.isEmpty()) {
        address = QUrl::fromLocalFile(QFileInfo(savedFile).absoluteFilePath());
    } else {
        QNetworkAccessManager manager;
        const WaitedReply head = waitForReply(manager.head(mediaRedirectRequest(record.mediaUrl)));
        if (!head.answered())
            return RowStart::Busy;
        const MediaRedirectVerdict verdict = mediaRedirectVerdict(head.reply());
        if (verdict.kind == MediaRedirect::NetworkError) {
            // A click on such a row changes nothing; playback that moves on says why it skips it.
            if (stepping)
                ui->label_errorTip->setText(playLinkFailedText());
            return RowStart::CannotPlay;
        }
        if (verdict.kind != MediaRedirect::Audio) {
            qCDebug(quavelTrace) << verdict.address << "address error!";
            ui->label_errorTip->setText(playLinkFailedText());
            return RowStart::CannotPlay;
        }
        address = serviceUrl(verdict.address);
    }

    const LoadingWait loading = waitWhileLoading(m_player);
    if (loading == LoadingWait::Quitting)
        return RowStart::Busy;
    if (loading == LoadingWait::TimedOut)
        qCDebug(quavelTrace) << "the song before is still loading after" << LoadingWaitLimitMs << "ms";

    // Loading the library costs milliseconds, so it waits for the first song rather than start-up.
    preferLibsoup2ForStreaming();
    m_playingSong = record;
    m_playingArtists = artistNames;
    m_startedByStep = stepping;
    m_songSounded = false;
    m_failedMedia.clear();
    if (sourceRow.isValid() && sourceRow.model() == m_proxyModel->sourceModel())
        markPlayingRow(sourceRow);
    else
        findPlayingRow();
    m_player->setMedia(QMediaContent(address));
    m_player->setVolume(ui->verticalSlider->value());
    m_player->play();
    showPlayButton(ui->btn_play, true);
    ui->currentPlayName->setText(record.name + QStringLiteral(" - ") + artistsText(artistNames));
    ui->label_errorTip->setText(QStringLiteral(" "));
    if (stepping)
        ui->listView->scrollTo(m_proxyModel->mapFromSource(m_playingRow));
    return RowStart::Started;
}

void MainWindow::stepPlaybackLater(PlayStep step)
{
    // Not inside the player's own signal: the next song is given to it from the event loop.
    QMetaObject::invokeMethod(this, [this, step] { stepPlayback(step); }, Qt::QueuedConnection);
}

void MainWindow::stepPlayback(PlayStep step)
{
    int current = playingListRow();
    PlayStep move = step;
    for (;;) {
        const std::optional<quint32> draw =
            m_shuffle ? std::optional<quint32>(QRandomGenerator::global()->generate()) : std::nullopt;
        const std::optional<int> next = rowAfterStep(current, m_proxyModel->rowCount(), move, m_loopStatus, draw);
        if (!next)
            break;
        m_lastStep = move;
        const RowStart start = playRow(m_proxyModel->index(*next, 0), true);
        if (start != RowStart::CannotPlay)
            return;
        if (++m_rowsSkippedInARow >= MaxRowsSkippedInARow)
            break;
        current = *next;
        if (move == PlayStep::SongEnded)
            move = PlayStep::Next;
    }
    // The end of the list, or too many rows that cannot play: what was heard last stays shown.
    m_positionTimer->stop();
    m_player->stop();
    showPlayButton(ui->btn_play, false);
}

int MainWindow::playingListRow() const
{
    if (!m_playingRow.isValid() || m_playingRow.model() != m_proxyModel->sourceModel())
        return -1;
    return m_proxyModel->mapFromSource(m_playingRow).row();
}

void MainWindow::findPlayingRow()
{
    QAbstractItemModel *list = m_proxyModel->sourceModel();
    QModelIndex found;
    for (int row = 0; list && !m_playingSong.id.isEmpty() && row < list->rowCount(); ++row) {
        const QModelIndex index = list->index(row, 0);
        if (itemDataFromVariant(index.data(SongRole)).id == m_playingSong.id) {
            found = index;
            break;
        }
    }
    markPlayingRow(found);
}

void MainWindow::markPlayingRow(const QModelIndex &sourceRow)
{
    if (m_playingRow.isValid() && m_playingRow != sourceRow)
        const_cast<QAbstractItemModel *>(m_playingRow.model())->setData(m_playingRow, QVariant(), NowPlayingRole);
    m_playingRow = sourceRow;
    if (sourceRow.isValid())
        const_cast<QAbstractItemModel *>(sourceRow.model())->setData(sourceRow, true, NowPlayingRole);
}

bool MainWindow::songLoaded() const
{
    return m_player && !m_player->media().request().url().isEmpty();
}

bool MainWindow::canGoNext() const
{
    const std::optional<quint32> anyDraw = m_shuffle ? std::optional<quint32>(0) : std::nullopt;
    return songLoaded()
        && rowAfterStep(playingListRow(), m_proxyModel->rowCount(), PlayStep::Next, m_loopStatus, anyDraw);
}

bool MainWindow::canGoPrevious() const
{
    // With no row before, Previous goes to the song's start.
    return songLoaded();
}

void MainWindow::goNext()
{
    if (!canGoNext())
        return;
    m_rowsSkippedInARow = 0;
    stepPlayback(PlayStep::Next);
}

void MainWindow::goPrevious()
{
    if (!canGoPrevious())
        return;
    const bool rowBefore = rowAfterStep(playingListRow(), m_proxyModel->rowCount(), PlayStep::Previous, m_loopStatus).has_value();
    if (m_player->position() >= PreviousGoesBackWithinMs || !rowBefore) {
        seekTo(0);
        return;
    }
    m_rowsSkippedInARow = 0;
    stepPlayback(PlayStep::Previous);
}

void MainWindow::setLoopStatus(LoopStatus loop)
{
    m_loopStatus = loop;
}

void MainWindow::setShuffle(bool shuffle)
{
    m_shuffle = shuffle;
}

void MainWindow::on_btn_play_clicked()
{
    ensurePlayer();
    // Playing and pausing change the pipeline's state as new media does: not while it loads.
    if (m_playerWaiting)
        return;
    const QScopedValueRollback<bool> waiting(m_playerWaiting, true);
    if (waitWhileLoading(m_player) == LoadingWait::Quitting)
        return;
    if (m_player->state() == QMediaPlayer::StoppedState) {
        // The song starts over; a failure it had before is over with.
        m_failedMedia.clear();
        m_player->play();
        m_player->setPosition(0);
        showPlayButton(ui->btn_play, true);
    } else if (m_playing) {
        m_player->pause();
        showPlayButton(ui->btn_play, false);
        m_playing = false;
    } else {
        m_player->play();
        showPlayButton(ui->btn_play, true);
        m_playing = true;
    }
}

void MainWindow::onPlayDuration()
{
    // The back end reports an unknown duration as -1, which shows as empty text.
    ui->label_total->setText(durationText(m_player->duration()));
    ui->label_current->setText(durationText(m_player->position()));
    const auto duration = quint32(m_player->duration());
    const auto position = quint32(m_player->position());
    // The song sounds: the rows skipped before it no longer count.
    if (position > 0) {
        m_rowsSkippedInARow = 0;
        m_songSounded = true;
    }

    const std::optional<quint32> percent = playedPercent(position, duration);
    if (percent)
        ui->Slider->setValue(int(*percent));
}

void MainWindow::stopPlayback()
{
    showPlayButton(ui->btn_play, false);
    m_player->stop();
    ui->Slider->setValue(0);
    m_positionTimer->stop();
}

void MainWindow::on_verticalSlider_sliderMoved(int position)
{
    // The slider announces a move before taking the new value, so value() would lag one step behind.
    ensurePlayer()->setVolume(position);
}

void MainWindow::on_Slider_sliderMoved(int position)
{
    seekTo(seekTargetMs(ensurePlayer()->duration(), position));
}

void MainWindow::seekTo(qint64 positionMs)
{
    ensurePlayer()->setPosition(positionMs);
    m_mpris->announceSeek(positionMs);
}
