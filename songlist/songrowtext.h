// SPDX-License-Identifier: MIT
#pragma once

#include "service/durationtext.h"
#include "songlist/itemdata.h"

#include <QString>

class QStringList;

// The artists as rows, labels, tool tips and screen readers show them: "A / B". File names and
// tags have texts of their own.
QString artistsText(const QStringList &names);

// What a failed row says: "下载失败：" and the reason of FailureRole.
QString failedDownloadText(const QString &reason);
// What a failed row adds while a file of the song's other quality is saved: "已下载另一品质".
QString otherQualitySavedText();

// A row's tool tip, as rich text with the fields escaped: the full title, artists, album and
// duration, one a line, empty fields left out, and a failed download's reason last, with the
// other quality's saved file after it when savedOther.
QString songToolTip(const ItemData &record, const QStringList &artistNames, const QString &failure = QString(),
                    bool savedOther = false);

// What a screen reader says of a row's download: a bar width of ProgressRole as a state, the
// attempt of RetryRole it waits to start, the wait in the queue of QueuedRole, or the failure
// when the row has one.
QString downloadStateText(uint progress, int retryAttempt = 0, const QString &failure = QString(), bool queued = false);

// A row read aloud: title, artists, album, duration and download state, empty fields left out.
QString songRowText(const ItemData &record, const QStringList &artistNames, uint progress, int retryAttempt = 0,
                    const QString &failure = QString(), bool queued = false);

// The name of a row's source (SourceRole), as its filter button and its dot's tool tip say it:
// "网易云", "酷狗", "QQ音乐"; any other number is drawn as the music service and named so.
QString sourceName(int source);

// What is drawn on a row's source dot: nothing, the empty box of a song waiting in the queue,
// or the green saved mark of a finished bar. A failed row shows neither.
enum class SourceMark { None, Queued, Saved };
SourceMark sourceMark(uint progress, const QString &failure, bool queued);

// The source dot's tool tip: "来源：网易云", then "，等待下载" or "，已下载" for its mark.
QString sourceDotToolTip(int source, SourceMark mark);

// The row of the song that plays: "正在播放" comes first.
QString nowPlayingRowText(const QString &rowText);
