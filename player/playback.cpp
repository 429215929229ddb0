// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

void MainWindow::connectMediaStatusHandler()
{
}

void MainWindow::onPlayerMiusc(QModelIndex)
{
}

void MainWindow::on_btn_play_clicked()
{
}

void MainWindow::onPlayDuration()
{
}

void MainWindow::on_verticalSlider_sliderMoved(int)
{
}

void MainWindow::on_Slider_sliderMoved(int)
{
}
