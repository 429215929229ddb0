// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

void MainWindow::on_pushButton_clicked()
{
}

void MainWindow::lDownload_menu1()
{
}

void MainWindow::hDownload_menu1()
{
}

void MainWindow::on_checkBox_stateChanged(int)
{
}

void MainWindow::downloadSelected(bool)
{
}

void MainWindow::startNormalDownload()
{
}

void MainWindow::startHqDownload()
{
}

void MainWindow::on_ReplyRead()
{
}

void MainWindow::on_Pragress(qint64, qint64)
{
}

void MainWindow::onDownloadFinished()
{
}
