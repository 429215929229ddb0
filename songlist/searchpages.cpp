// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "songlist/songlistcontroller.h"

#include <QListView>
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
    if (!m_songList->hasMorePages())
        return;
    const QScrollBar *bar = ui->listView->verticalScrollBar();
    const QModelIndex current = ui->listView->currentIndex();
    const bool barAtEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    const bool lastRowCurrent = current.isValid() && current.row() == m_proxyModel->rowCount() - 1;
    if (barAtEnd || lastRowCurrent)
        m_songList->askNextPage();
}
