// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "service/answerlimit.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "songlist/searchsonglist.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

void MainWindow::loadPlaylist(const QString &playlistId)
{
    auto *songList = new SearchSongList(playlistId);
    delete m_songList;
    m_songList = songList;
    const QUrl url = m_songList->url();
    qDebug() << "url   " << url;

    // A load still pending on the old manager ends with it and never reports.
    replaceManager(new QNetworkAccessManager);
    limitAnswerSize(m_manager->get(plainRequest(url)));
    connect(m_manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(onSongListJson(QNetworkReply*)));
}

void MainWindow::onSongListJson(QNetworkReply *read)
{
    // A failed or timed-out reply is read all the same; its body gives no tracks.
    // The reply goes with m_manager when the next request replaces it.
    const QList<ItemData> tracks = playlistReplyTracks(jsonObjectFromText(read->readAll()));
    beginSongListFill();
    for (const ItemData &record : tracks)
        addSongRow(record);
    showSongList();
}

void MainWindow::replaceManager(QNetworkAccessManager *manager)
{
    delete m_manager;
    m_manager = manager;
}

QString MainWindow::formatTime(int ms)
{
    return playlistDurationText(ms);
}
