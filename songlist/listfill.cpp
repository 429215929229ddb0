// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "songlist/songlistcontroller.h"

#include <QPushButton>

void MainWindow::updateSourceCounts()
{
    const SourceCounts &counts = m_songList->sourceCounts();
    ui->allBtn->setText(QStringLiteral("所有来源 %1").arg(counts.all));
    ui->redBtn->setText(QStringLiteral("网易云 %1").arg(counts.netease));
    ui->blueBtn->setText(QStringLiteral("酷狗  %1").arg(counts.kugou));
    ui->yellowBtn->setText(QStringLiteral("QQ音乐 %1").arg(counts.qq));
}
