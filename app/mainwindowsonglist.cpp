// SPDX-License-Identifier: MIT
// The window's side of the song list: the search line and button, the source filters and their
// counts, paging at the list's end and the row menu's web page entry.
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/statusline.h"
#include "service/serviceaddress.h"
#include "service/trace.h"
#include "songlist/songlistcontroller.h"
#include "songlist/songrowtext.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <QSortFilterProxyModel>

// The button, Return in the line and a mouse click on a suggestion all end here, so each search
// takes the same steps. The text is read from the line at the call, so a chosen suggestion must be
// in it before.
void MainWindow::on_setRedBtn_clicked()
{
    // The download and web page entries come on with the press itself, before an answer is there;
    // without rows their slots find no selection or current row.
    m_actNormal->setEnabled(true);
    m_actHigh->setEnabled(true);
    ui->pushButton->setEnabled(true);
    m_actWebPage->setEnabled(true);
    m_songList->search(ui->lineEdit->text());
}

void MainWindow::on_lineEdit_returnPressed()
{
    qCDebug(quavelTrace) << "return press";
    on_setRedBtn_clicked();
}

void MainWindow::connectSongList()
{
    connect(m_songList, &SongListController::lineChanged, this,
            [this](const QString &text, const QString &toolTip) { m_statusLine->show(LineTopic::Search, text, toolTip); });
    // A new list and each slice or page added to it change the counts, so both signals lead to the
    // same refresh.
    connect(m_songList, &SongListController::listReplaced, this, &MainWindow::updateSourceCounts);
    connect(m_songList, &SongListController::rowsAppended, this, &MainWindow::updateSourceCounts);
}

namespace {
// The text is matched literally and anywhere in the filtered value, so "1" would also match "10";
// the single digits used below can't collide. An empty string matches every row, which lifts the
// filter.
void setSourceFilter(QSortFilterProxyModel *proxy, const QString &source)
{
    if (proxy)
        proxy->setFilterFixedString(source);
}
} // namespace

void MainWindow::on_allBtn_clicked()
{
    setSourceFilter(m_proxyModel, QString());
}

void MainWindow::on_redBtn_clicked()
{
    // The number must be the one updateSourceCounts gives to sourceName for this button: 0 red, 1
    // blue, 2 yellow.
    setSourceFilter(m_proxyModel, QString::number(0));
}

void MainWindow::on_blueBtn_clicked()
{
    setSourceFilter(m_proxyModel, QString::number(1));
}

void MainWindow::on_yellowBtn_clicked()
{
    setSourceFilter(m_proxyModel, QString::number(2));
}

void MainWindow::onButtonClicked(QAbstractButton *button)
{
    qCDebug(quavelTrace) << button->text();
}

void MainWindow::updateSourceCounts()
{
    const SourceCounts &counts = m_songList->sourceCounts();
    ui->allBtn->setText(QStringLiteral("所有来源 %1").arg(counts.all));
    ui->redBtn->setText(QStringLiteral("%1 %2").arg(sourceName(0)).arg(counts.netease));
    ui->blueBtn->setText(QStringLiteral("%1  %2").arg(sourceName(1)).arg(counts.kugou));
    ui->yellowBtn->setText(QStringLiteral("%1 %2").arg(sourceName(2)).arg(counts.qq));
}

void MainWindow::connectSearchPaging()
{
    // The wheel, the scroll bar and the keys all move the bar; without a bar, the keys move the
    // current row to the last one.
    connect(ui->listView->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::askNextPageAtEnd);
    // A view gets a new selection model with each setModel, so the model must be set before this
    // connection is made, and replacing it would lose the connection.
    connect(ui->listView->selectionModel(), &QItemSelectionModel::currentChanged, this, &MainWindow::askNextPageAtEnd);
}

void MainWindow::askNextPageAtEnd()
{
    if (!m_songList->hasMorePages())
        return;
    const QScrollBar *bar = ui->listView->verticalScrollBar();
    const QModelIndex current = ui->listView->currentIndex();
    // A list that fits the view has maximum 0 and value 0, which would pass for the end; such a
    // list pages by its current row alone.
    const bool barAtEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    // Both numbers are the proxy's, so under a source filter the last visible row counts, not the
    // last of the full list.
    const bool lastRowCurrent = current.isValid() && current.row() == m_proxyModel->rowCount() - 1;
    if (barAtEnd || lastRowCurrent)
        m_songList->askNextPage();
}

void MainWindow::contextMenuEvent(QContextMenuEvent *event)
{
    qCDebug(quavelTrace) << "show_contextmenu1";
    // The event's own position is relative to the window, so the global one is mapped into the
    // list.
    const QPoint inList = ui->listView->mapFromGlobal(event->globalPos());
    // The whole view counts, the empty part below the last row included.
    if (QRect(0, 0, ui->listView->width(), ui->listView->height()).contains(inList)) {
        // Must come before exec, which returns only once the menu has closed.
        offerCancel();
        m_menu->exec(event->globalPos());
    }
}

void MainWindow::openSource_menu3()
{
    // The current row alone counts, so a selection of many songs opens one page.
    const QModelIndex current = ui->listView->currentIndex();
    if (!current.isValid())
        return;
    if (!QDesktopServices::openUrl(serviceUrl(itemDataFromVariant(current.data(SongRole)).pageUrl)))
        m_statusLine->show(LineTopic::Desktop, QStringLiteral("无法打开网页"));
}
