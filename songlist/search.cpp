// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

void MainWindow::on_setRedBtn_clicked()
{
}

void MainWindow::on_lineEdit_returnPressed()
{
}

void MainWindow::fillFromSearch(const QList<ItemData> &)
{
}

void MainWindow::onFinished(QNetworkReply *)
{
}
