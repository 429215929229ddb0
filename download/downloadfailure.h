// SPDX-License-Identifier: MIT
#pragma once

#include "download/transferverdict.h"

#include <QNetworkReply>
#include <QString>
#include <QStringList>

// Why a song could not be saved, as few words as a row's tool tip can hold.
enum class DownloadFailure {
    NoAnswer,    // no connection, reset, or no progress within the time-out
    BadCertificate, // the server's certificate failed its check: unknown authority, other name, expired
    ServerError, // an HTTP error status
    NoAudio,     // no media for the song, an empty answer or an HTML page
    NotAudio,    // an answer whose first bytes are of no audio kind known
    NoSongId,    // the song's record carries no id the service can be asked for
    NoLink,      // the link proxy's answer failed or could not be read
    NoHighQuality, // the link proxy answered that the song has no high-quality address
    CutShort,    // fewer bytes arrived than announced
    DiskFull,
    NotWritable, // the file could not be written or put in place
};

// "服务器无响应", "没有音频", "磁盘已满", ...: what a failed row's FailureRole holds.
QString failureReasonText(DownloadFailure failure);

// The failure of a request that the network layer reports as failed.
DownloadFailure replyFailure(QNetworkReply::NetworkError error, int status);
// Why a finished transfer is no song; only for facts that transferVerdict does not find Complete.
DownloadFailure transferFailure(const TransferFacts &facts);

// Why a file of the folder could not be written: DiskFull when its file system has no room left
// (less than a megabyte, given the bytes free; -1 when unknown), else NotWritable.
DownloadFailure writeFailureWithRoom(qint64 freeBytes);
DownloadFailure writeFailure(const QString &folder);

// label_errorTip at the end of a batch with failures, short for the label's 161 pixels:
// "2 首下载失败"; empty when none failed.
QString batchEndMessage(int failed);
// Its tool tip: where the failure log is, one line per folder the failed songs went to.
QString batchEndToolTip(const QStringList &folders);
