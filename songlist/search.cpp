// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "service/hostsettings.h"
#include "service/listanswer.h"
#include "service/qwyydownload.h"
#include "service/songjson.h"
#include "songlist/searchrouting.h"
#include "songlist/texttip.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPushButton>

void MainWindow::on_setRedBtn_clicked()
{
    m_actNormal->setEnabled(true);
    m_actHigh->setEnabled(true);
    ui->pushButton->setEnabled(true);
    m_actWebPage->setEnabled(true);

    const int request = ++m_listRequest;
    // The newest request owns the list: a page of the one before is no longer wanted.
    dropSearchPaging();
    const QString text = ui->lineEdit->text();
    showSearching();
    if (const std::optional<QString> playlistId = playlistIdFromText(text)) {
        qCDebug(quavelTrace) << "id:" << *playlistId;
        loadPlaylist(*playlistId);
        return;
    }

    delete m_search;
    m_search = nullptr;
    // Blocks in a nested event loop, in which the user may start another search or load.
    auto *search = new QWyyDownload(text, 0, 30);
    // The list shows the answer to the last request the user made; this one came too late.
    // A search the quitting application cut short leaves the list as it was.
    if (request != m_listRequest || search->abandoned()) {
        delete search;
        return;
    }
    m_search = search;
    showListAnswer(m_search->answer());
    m_paging = SearchPaging(text, m_search->results(), m_search->songCount());
    fillFromSearch(m_search->results());
}

void MainWindow::showSearching()
{
    TextTip::show(ui->label_errorTip, QStringLiteral("正在搜索…"), QString());
}

void MainWindow::showListAnswer(const ListAnswer &answer)
{
    TextTip::show(ui->label_errorTip, listOutcomeText(answer.outcome), listOutcomeTip(answer, hostSettings().serviceHost));
}

void MainWindow::on_lineEdit_returnPressed()
{
    qCDebug(quavelTrace) << "return press";
    on_setRedBtn_clicked();
}

void MainWindow::fillFromSearch(const QList<ListedSong> &results)
{
    beginSongListFill();
    for (const ListedSong &song : results)
        addSongRow(song.record, song.artistNames);
    delete m_search;
    m_search = nullptr;
    showSongList();
}

void MainWindow::onFinished(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(quavelTrace) << "handle errors here";
        qCDebug(quavelTrace) << reply->errorString().toLocal8Bit();
        reply->deleteLater();
        return;
    }
    m_json = jsonObjectFromText(reply->readAll());
    reply->deleteLater();
    // Connected to nothing; should it ever be, it lists the reply as a search answer.
    fillFromSearch(searchReplySongs(m_json));
}
