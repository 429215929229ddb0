// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/settingsfile.h"
#include "service/bodytext.h"

#include <QDesktopServices>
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
    const QByteArray bytes = readWholeFile(ConfigPath);
    if (bytes.isEmpty())
        return;
    // Kept exactly as written, line breaks included: the user's file is the truth.
    m_downloadPath = utf8UpToNul(bytes);
    ui->downloadPath->setToolTip(folderToolTip(m_downloadPath));
}

void MainWindow::on_downloadPath_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), QStringLiteral("./Miusc"),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled chooser answers an empty text; the current folder stays.
    if (folder.isEmpty())
        return;
    m_downloadPath = folder + QLatin1Char('/');
    ui->downloadPath->setToolTip(folderToolTip(m_downloadPath));
    writeWholeFile(ConfigPath, m_downloadPath.toUtf8());
}

void MainWindow::on_btn_downloadOpen_clicked()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_downloadPath));
}
