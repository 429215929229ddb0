// SPDX-License-Identifier: MIT
#include "download/downloadfailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/statvfs.h>

namespace {
// These free functions belong to no QObject, so they look their texts up under the "MainWindow"
// context; a text without a translation there comes back unchanged.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}
} // namespace

QString failureReasonText(DownloadFailure failure)
{
    switch (failure) {
    case DownloadFailure::NoAnswer:
        return tr("服务器无响应");
    case DownloadFailure::BadCertificate:
        return tr("证书无效");
    case DownloadFailure::ServerError:
        return tr("服务器出错");
    case DownloadFailure::NoAudio:
        return tr("没有音频");
    case DownloadFailure::NotAudio:
        return tr("不是音频文件");
    case DownloadFailure::NoSongId:
        return tr("没有歌曲编号");
    case DownloadFailure::NoLink:
        return tr("获取链接失败");
    case DownloadFailure::NoHighQuality:
        return tr("没有高品质版本");
    case DownloadFailure::CutShort:
        return tr("传输中断");
    case DownloadFailure::DiskFull:
        return tr("磁盘已满");
    case DownloadFailure::NotWritable:
        return tr("无法写入文件");
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return tr("下载失败");
}

DownloadFailure replyFailure(QNetworkReply::NetworkError error, int status)
{
    // The status goes before the error, because Qt also sets an error for an HTTP 404, which would
    // otherwise end as NoAnswer.
    if (status == 404 || status == 410)
        return DownloadFailure::NoAudio;
    if (status >= 400)
        return DownloadFailure::ServerError;
    if (error == QNetworkReply::SslHandshakeFailedError)
        return DownloadFailure::BadCertificate;
    return error == QNetworkReply::NoError ? DownloadFailure::NoAudio : DownloadFailure::NoAnswer;
}

DownloadFailure transferFailure(const TransferFacts &facts)
{
    // Audio had begun to arrive, in this attempt or an earlier one, when the connection broke or
    // went quiet, or it stopped short of what was announced.
    const bool begun = facts.written > 0 || facts.heldAudio > 0;
    // An error status is left to replyFailure, even when audio is already held from an earlier
    // attempt.
    if (facts.error != QNetworkReply::NoError && facts.status < 400 && begun)
        return DownloadFailure::CutShort;
    if (facts.error != QNetworkReply::NoError || facts.status >= 400)
        return replyFailure(facts.error, facts.status);
    // No error was reported here, so only the sizes can tell: 5000 bytes announced and 3000
    // written is CutShort.
    if (begun && (facts.announcedLength > facts.written || facts.audioTotal > facts.heldAudio))
        return DownloadFailure::CutShort;
    return DownloadFailure::NoAudio;
}

DownloadFailure writeFailureWithRoom(qint64 freeBytes)
{
    // Less than a few chunks of a transfer left counts as full.
    constexpr qint64 NoRoomBytes = 1 << 20;
    // The unknown -1 fails the first test and gives NotWritable, as does exactly 1048576 bytes
    // free.
    return freeBytes >= 0 && freeBytes < NoRoomBytes ? DownloadFailure::DiskFull : DownloadFailure::NotWritable;
}

DownloadFailure writeFailure(const QString &folder)
{
    struct statvfs room;
    // A folder that does not exist fails here too, and so counts as room unknown.
    if (::statvfs(QFile::encodeName(QDir(folder).absolutePath()).constData(), &room) != 0)
        return writeFailureWithRoom(-1);
    // f_bavail counts blocks of f_frsize bytes open to unprivileged users: 200 blocks of 4096 are
    // 819200 bytes, so DiskFull.
    return writeFailureWithRoom(qint64(room.f_bavail) * qint64(room.f_frsize));
}

QString batchEndMessage(int failed)
{
    return failed > 0 ? tr("%1 首下载失败").arg(failed) : QString();
}

QString batchEndToolTip(const QStringList &folders)
{
    QStringList lines;
    // Made absolute, since a relative "./Miusc/" would not tell the user where to look; a folder
    // listed twice gets two lines.
    for (const QString &folder : folders)
        lines.append(tr("详见 log.txt：%1").arg(QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()))));
    return lines.join(QLatin1Char('\n'));
}
