// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "service/answerbody.h"
#include "service/listanswer.h"
#include "service/serviceaddress.h"

#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QSortFilterProxyModel>

void MainWindow::connectSearchPaging()
{
    // The wheel, the scroll bar and the keys all move the bar; without a bar, the keys move the
    // current row to the last one.
    connect(ui->listView->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::askNextPageAtEnd);
    connect(ui->listView->selectionModel(), &QItemSelectionModel::currentChanged, this, &MainWindow::askNextPageAtEnd);
}

void MainWindow::askNextPageAtEnd()
{
    if (!m_paging.hasMore() || m_pageManager)
        return;
    const QScrollBar *bar = ui->listView->verticalScrollBar();
    const QModelIndex current = ui->listView->currentIndex();
    const bool barAtEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    const bool lastRowCurrent = current.isValid() && current.row() == m_proxyModel->rowCount() - 1;
    if (!barAtEnd && !lastRowCurrent)
        return;
    // Its own manager, so that dropping the page drops nothing else; the window is not held.
    m_pageManager = new QNetworkAccessManager(this);
    connect(m_pageManager, &QNetworkAccessManager::finished, this, &MainWindow::takeSearchPage);
    const QString address = songSearchAddress(m_paging.keyword(), 1, m_paging.nextOffset(), SearchPaging::PageSize);
    qCDebug(quavelTrace) << "page" << address;
    collectAnswer(m_pageManager->get(answerRequest(address)));
}

void MainWindow::takeSearchPage(QNetworkReply *reply)
{
    m_pageManager->deleteLater();
    m_pageManager = nullptr;
    // Read as the first page was, so that a page cut off mid-body counts as failed, not as short.
    const ListAnswer answer = readListAnswer(ReplyEnd::of(reply), ListKind::Search);
    // The same page is asked for again at the next scroll to the end.
    if (answer.outcome == ListOutcome::Unreachable || answer.outcome == ListOutcome::Unreadable) {
        qCDebug(quavelTrace) << "page failed" << answer.detail;
        return;
    }
    const QList<ListedSong> fresh = m_paging.takePage(answer.songs);
    // Appended to the list on screen: its rows, and the downloads that point at them, stay.
    for (const ListedSong &song : fresh)
        addSongRow(song.record, song.artistNames);
    updateSourceCounts();
    // Nothing is asked for at once: new rows move the end away once the view has laid them out,
    // and a page without any has ended the paging.
}

void MainWindow::dropSearchPaging()
{
    m_paging = SearchPaging();
    // Its reply goes with it, unanswered.
    delete m_pageManager;
    m_pageManager = nullptr;
}
