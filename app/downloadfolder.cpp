// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/settingsfile.h"
#include "app/statusline.h"
#include "download/downloadmanager.h"
#include "download/durablefile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QUrl>

namespace {
const QString ConfigPath = QStringLiteral("./config.ini");

QString folderToolTip(const QString &folder)
{
    return QStringLiteral("当前路径是 ") + folder;
}
} // namespace

void MainWindow::readDownloadFolderSetting()
{
    const std::optional<QString> folder = folderFromSetting(readWholeFile(ConfigPath));
    if (!folder)
        return;
    m_downloads->setFolder(*folder);
    ui->downloadPath->setToolTip(folderToolTip(*folder));
}

void MainWindow::on_downloadPath_clicked()
{
    // At the folder in use, which a start with config.ini or an earlier choice has set.
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), QDir::current().absoluteFilePath(m_downloads->folder()),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled chooser answers an empty text; the current folder stays.
    if (folder.isEmpty())
        return;
    const QString chosen = folder + QLatin1Char('/');
    // A folder used now but lost at the next start would surprise more than one kept as it was.
    if (!writeWholeFile(ConfigPath, chosen.toUtf8())) {
        m_statusLine->show(LineTopic::Folder, QStringLiteral("保存下载路径失败！"));
        return;
    }
    m_downloads->setFolder(chosen);
    ui->downloadPath->setToolTip(folderToolTip(chosen));
    showSavedRows();
}

void MainWindow::on_btn_downloadOpen_clicked()
{
    if (!QDesktopServices::openUrl(folderUrl(m_downloads->folder())))
        m_statusLine->show(LineTopic::Desktop, QStringLiteral("无法打开下载目录"));
}
