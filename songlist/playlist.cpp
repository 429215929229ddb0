// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "download/playlistfile.h"
#include "service/answerlimit.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "songlist/searchsonglist.h"

#include <QDebug>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

void MainWindow::loadPlaylist(const QString &playlistId)
{
    auto *songList = new SearchSongList(playlistId);
    delete m_songList;
    m_songList = songList;
    const QUrl url = m_songList->url();
    qDebug() << "url   " << url;

    // Not m_manager, which every key press replaces: typing must not end the load. An older
    // load still pending ends with the old manager and never reports.
    delete m_playlistManager;
    m_playlistManager = new QNetworkAccessManager(this);
    m_playlistRequest = m_listRequest;
    m_playlistId = playlistId;
    limitAnswerSize(m_playlistManager->get(plainRequest(url)));
    connect(m_playlistManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(onSongListJson(QNetworkReply*)));
}

void MainWindow::onSongListJson(QNetworkReply *read)
{
    // A keyword search started after this load owns the list now.
    if (m_playlistRequest != m_listRequest)
        return;
    // A failed or timed-out reply is read all the same; its body gives no tracks.
    // The reply goes with the manager when the next load replaces it.
    const QJsonObject reply = jsonObjectFromText(read->readAll());
    const QList<ListedSong> tracks = playlistReplyTracks(reply);
    beginSongListFill();
    m_listPlaylistFile = playlistFileName(playlistReplyName(reply), m_playlistId);
    for (const ListedSong &track : tracks)
        addSongRow(track.record, track.artistNames);
    showSongList();
}
