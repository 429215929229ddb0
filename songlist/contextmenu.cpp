// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

void MainWindow::contextMenuEvent(QContextMenuEvent *)
{
}

void MainWindow::openSource_menu3()
{
}
