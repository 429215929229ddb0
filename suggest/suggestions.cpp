// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

void MainWindow::on_lineEdit_textEdited(QString)
{
}

void MainWindow::on_textChange(QNetworkReply *)
{
}
