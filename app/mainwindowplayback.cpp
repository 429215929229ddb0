// SPDX-License-Identifier: MIT
// The window's side of playback: the playback controller wired to the play button, the sliders,
// the now-playing label and the playing row's mark.
#include "app/mainwindow.h"

#include "app/deferredicon.h"
#include "app/mainwindowui.h"
#include "app/statusline.h"
#include "download/downloadfiles.h"
#include "download/downloadmanager.h"
#include "download/songtags.h"
#include "player/mprisadaptors.h"
#include "player/playbackcontroller.h"
#include "player/playbackmath.h"
#include "player/playorder.h"
#include "player/songextras.h"
#include "service/songmetadata.h"
#include "songlist/itemdata.h"
#include "songlist/songlistcontroller.h"
#include "songlist/songrowtext.h"

#include <QFile>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>

namespace {
// Decoded when first shown, not before the window's first frame.
QIcon pauseGlyph()
{
    return deferredIcon({{QStringLiteral("://IMg/btn_stop.png"), QIcon::Normal, QIcon::Off}});
}

QIcon playGlyph()
{
    return deferredIcon({{QStringLiteral("://IMg/btn_play.png"), QIcon::Normal, QIcon::Off}});
}

// The glyph and the name a screen reader announces change together.
void showPlayButton(QPushButton *button, const QIcon &glyph, bool playing)
{
    button->setIcon(glyph);
    button->setAccessibleName(playButtonName(playing));
}
} // namespace

void MainWindow::connectPlayback()
{
    PlaybackList list;
    list.count = [this] { return m_proxyModel->rowCount(); };
    list.songAt = [this](int row) {
        const QModelIndex index = m_proxyModel->index(row, 0);
        return ListedSong{itemDataFromVariant(index.data(SongRole)), index.data(ArtistNamesRole).toStringList(),
                          index.data(AlbumFactsRole).value<AlbumFacts>()};
    };
    // The folder's watch keeps its index: a play start lists no folder, and waits only for its first look.
    const auto savedFile = [this](const QString &songId, std::function<void(const QString &)> found) {
        m_downloads->whenFolderRead(m_playback, [this, songId, found] { found(m_downloads->savedFileOf(songId)); });
    };
    m_playback = new PlaybackController(list, savedFile, ui->verticalSlider->value(), this);
    // A saved song shows the cover its file carries and the lyrics saved beside it.
    m_playback->setSavedExtrasReader([](const QString &file) {
        QFile lyrics(lyricsFilePath(file));
        const QByteArray text = lyrics.open(QIODevice::ReadOnly) ? lyrics.read(MaxLyricAnswerBytes) : QByteArray();
        return SavedExtras{readFrontCover(file), QString::fromUtf8(text)};
    });

    // The glyphs are made once: a QIcon made from its file decodes the picture anew, twice a song.
    connect(m_playback, &PlaybackController::playingChanged, this,
            [this, play = playGlyph(), pause = pauseGlyph()](bool playing) {
                showPlayButton(ui->btn_play, playing ? pause : play, playing);
            });
    connect(m_playback, &PlaybackController::lineChanged, this,
            [this](const QString &text) { m_statusLine->show(LineTopic::Playback, text); });
    connect(m_playback, &PlaybackController::songStarted, this,
            [this](const ItemData &song, const QStringList &artistNames, int row, bool stepped) {
                if (row >= 0)
                    markPlayingRow(m_proxyModel->mapToSource(m_proxyModel->index(row, 0)));
                else
                    findPlayingRow();
                ui->showNowPlaying(song.name + QStringLiteral(" - ") + artistsText(artistNames));
                if (stepped)
                    ui->listView->scrollTo(m_proxyModel->mapFromSource(m_playingRow));
            });
    connect(m_playback, &PlaybackController::positionChanged, this, [this](qint64 positionMs, qint64 durationMs) {
        // The back end reports an unknown duration as -1, which shows as empty text.
        ui->label_total->setText(durationText(durationMs));
        ui->label_current->setText(durationText(positionMs));
        if (const std::optional<quint32> percent = playedPercent(quint32(positionMs), quint32(durationMs)))
            ui->Slider->setValue(int(*percent));
    });
    connect(m_playback, &PlaybackController::songEnded, this, [this](qint64 durationMs) {
        const QString end = durationText(durationMs);
        ui->label_total->setText(end);
        ui->label_current->setText(end);
        ui->Slider->setValue(ui->Slider->maximum());
    });
    connect(m_playback, &PlaybackController::stopped, this, [this] { ui->Slider->setValue(0); });
    connect(m_playback, &PlaybackController::volumeChanged, ui->verticalSlider, &QSlider::setValue);

    // A new list keeps the song playing, and finds its row when it holds the song.
    // Its context is the controller, so the list that outlives it at the window's end hears nothing.
    connect(m_proxyModel, &QAbstractProxyModel::sourceModelChanged, m_playback, [this] { findPlayingRow(); });
    // Its row may come in a later slice of the list.
    connect(m_songList, &SongListController::rowsAppended, m_playback, [this] {
        if (!m_playingRow.isValid())
            findPlayingRow();
    });
    // Where Next goes changes with the list.
    for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_proxyModel, changed, m_playback, &PlaybackController::listChanged);
    connect(m_proxyModel, &QAbstractItemModel::modelReset, m_playback, &PlaybackController::listChanged);
    connect(m_proxyModel, &QAbstractItemModel::layoutChanged, m_playback, &PlaybackController::listChanged);

    m_mpris = new MprisObject(m_playback, this);
}

bool MainWindow::publishMediaControls(const QDBusConnection &bus)
{
    return m_mpris->publish(bus);
}

void MainWindow::releasePlayback()
{
    // The desktop's controls and the player's reports read the widgets: they go before them.
    delete m_mpris;
    m_mpris = nullptr;
    m_playback->disconnect(this);
    delete m_playback;
    m_playback = nullptr;
}

void MainWindow::onPlayerMiusc(QModelIndex index)
{
    m_playback->playRow(index.row());
}

void MainWindow::on_btn_play_clicked()
{
    QList<int> selected;
    for (const QModelIndex &index : ui->listView->selectionModel()->selectedIndexes())
        selected << index.row();
    m_playback->pressPlay(rowToStart(ui->listView->currentIndex().row(), selected, m_proxyModel->rowCount()));
}

void MainWindow::on_verticalSlider_sliderMoved(int position)
{
    // The slider announces a move before taking the new value, so value() would lag one step behind.
    m_playback->setVolume(position);
}

void MainWindow::on_Slider_sliderMoved(int position)
{
    m_playback->seekToSlider(position);
}

void MainWindow::findPlayingRow()
{
    SongListModel *list = m_songList->listModel();
    const QString playingId = m_playback->playingSong().id;
    const QVector<int> rows = playingId.isEmpty() ? QVector<int>() : m_songList->rowsOfSong(playingId);
    markPlayingRow(list && !rows.isEmpty() ? list->index(rows.first(), 0) : QModelIndex());
}

void MainWindow::markPlayingRow(const QModelIndex &sourceRow)
{
    if (m_playingRow.isValid() && m_playingRow != sourceRow)
        const_cast<QAbstractItemModel *>(m_playingRow.model())->setData(m_playingRow, QVariant(), NowPlayingRole);
    m_playingRow = sourceRow;
    if (sourceRow.isValid())
        const_cast<QAbstractItemModel *>(sourceRow.model())->setData(sourceRow, true, NowPlayingRole);
}
