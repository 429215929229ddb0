// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/trace.h"
#include "download/playlistfile.h"
#include "service/answerbody.h"
#include "service/listanswer.h"
#include "service/serviceaddress.h"
#include "songlist/searchsonglist.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

void MainWindow::loadPlaylist(const QString &playlistId)
{
    auto *songList = new SearchSongList(playlistId);
    delete m_songList;
    m_songList = songList;
    const QUrl url = m_songList->url();
    qCDebug(quavelTrace) << "url   " << url;

    // Not m_manager, which every key press replaces: typing must not end the load. An older
    // load still pending ends with the old manager and never reports.
    delete m_playlistManager;
    m_playlistManager = new QNetworkAccessManager(this);
    m_playlistRequest = m_listRequest;
    m_playlistId = playlistId;
    collectAnswer(m_playlistManager->get(answerRequest(url)));
    connect(m_playlistManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(onSongListJson(QNetworkReply*)));
}

void MainWindow::onSongListJson(QNetworkReply *read)
{
    // A keyword search started after this load owns the list now.
    if (m_playlistRequest != m_listRequest)
        return;
    // A failed or timed-out reply lists no tracks and says why under the list.
    // The reply goes with the manager when the next load replaces it.
    const ListAnswer answer = readListAnswer(ReplyEnd::of(read), ListKind::Playlist);
    showListAnswer(answer);
    beginSongListFill();
    m_listPlaylistFile = playlistFileName(answer.playlistName, m_playlistId);
    for (const ListedSong &track : answer.songs)
        addSongRow(track.record, track.artistNames);
    showSongList();
}
