// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QString>

// What a failed row's tool tip says: "下载失败：" and the reason of FailureRole.
QString failedDownloadText(const QString &reason);

// What a screen reader says of a row's download: a bar width of ProgressRole as a state, the
// attempt of RetryRole it waits to start, or the failure when the row has one.
QString downloadStateText(uint progress, int retryAttempt = 0, const QString &failure = QString());

// A row read aloud: title, artists, album, duration and download state, empty fields left out.
QString songRowText(const ItemData &record, uint progress, int retryAttempt = 0, const QString &failure = QString());
