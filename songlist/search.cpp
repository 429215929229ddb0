// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "songlist/songlistcontroller.h"
#include "songlist/texttip.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Starts a search from the line edit, by button or by Return, both through on_setRedBtn_clicked().
// SongListController::search() only begins the request; status lines and new rows come back as
// signals, which connectSongList() ties to the widgets.
void MainWindow::on_setRedBtn_clicked()
{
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
    // search() emits lineChanged before it returns, so this must be connected before the first
    // search.
    connect(m_songList, &SongListController::lineChanged, this,
            [this](const QString &text, const QString &toolTip) { TextTip::show(ui->label_errorTip, text, toolTip); });
    connect(m_songList, &SongListController::listReplaced, this, &MainWindow::updateSourceCounts);
    connect(m_songList, &SongListController::rowsAppended, this, &MainWindow::updateSourceCounts);
}
