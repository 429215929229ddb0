// SPDX-License-Identifier: MIT
#include "songlist/songrowtext.h"

#include "download/attemptplan.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
// Every text is looked up in the "MainWindow" context, so a translation filed under another
// context is not found and the source text is returned.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// The labelled fields after the title, empty ones left out.
QStringList songFields(const ItemData &record, const QStringList &artistNames)
{
    QStringList fields;
    // The emptiness check comes before the label is filled in; otherwise a song without an album
    // would still get a bare label.
    const auto add = [&fields](const QString &label, const QString &field) {
        if (!field.isEmpty())
            fields.append(label.arg(field));
    };
    add(tr("歌手：%1"), artistsText(artistNames));
    add(tr("专辑：%1"), record.album);
    add(tr("时长：%1"), record.duration);
    return fields;
}
} // namespace

QString artistsText(const QStringList &names)
{
    return names.join(QStringLiteral(" / "));
}

QString otherQualitySavedText()
{
    return tr("已下载另一品质");
}

QString songToolTip(const ItemData &record, const QStringList &artistNames, const QString &failure, bool savedOther)
{
    QStringList lines;
    if (!record.name.isEmpty())
        lines.append(record.name);
    lines += songFields(record, artistNames);
    if (!failure.isEmpty())
        lines.append(failedDownloadText(failure));
    // The other quality's file is mentioned only beside a failure; savedOther alone adds nothing.
    if (!failure.isEmpty() && savedOther)
        lines.append(otherQualitySavedText());
    // Escaping runs over the plain lines before the markup is joined in, so a title such as "A<B"
    // shows literally while the <br> between lines still breaks.
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    // With no lines the result is an empty string, not an empty <qt> pair.
    return lines.isEmpty() ? QString() : QStringLiteral("<qt>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

QString failedDownloadText(const QString &reason)
{
    return tr("下载失败：%1").arg(reason);
}

// The first state that applies wins: failure, then retry, then queue, then the bar. A failed row
// with a full bar also reports the saved other quality.
QString downloadStateText(uint progress, int retryAttempt, const QString &failure, bool queued)
{
    if (!failure.isEmpty())
        return progress == uint(ProgressBarWidth) ? failedDownloadText(failure) + tr("，") + otherQualitySavedText()
                                                  : failedDownloadText(failure);
    if (retryAttempt > 0)
        return tr("等待重试 %1/%2").arg(retryAttempt).arg(MaxAttempts);
    if (queued)
        return tr("等待下载");
    // A progress above the bar's width means nothing is downloaded; tested before the percentage,
    // which would otherwise pass 100.
    if (progress > uint(ProgressBarWidth))
        return tr("未下载");
    if (progress == uint(ProgressBarWidth))
        return tr("已下载");
    // Only values below the full width get here. Multiplying before the integer division keeps the
    // fraction: half the width gives 50, and 100 is never reached.
    return tr("正在下载 %1%").arg(progress * 100 / ProgressBarWidth);
}

QString songRowText(const ItemData &record, const QStringList &artistNames, uint progress, int retryAttempt,
                    const QString &failure, bool queued)
{
    QStringList parts;
    if (!record.name.isEmpty())
        parts.append(record.name);
    parts += songFields(record, artistNames);
    parts.append(downloadStateText(progress, retryAttempt, failure, queued));
    return parts.join(tr("，"));
}

QString sourceName(int source)
{
    switch (source) {
    case 1:
        return tr("酷狗");
    case 2:
        return tr("QQ音乐");
    default:
        return tr("网易云");
    }
}

SourceMark sourceMark(uint progress, const QString &failure, bool queued)
{
    // A failed row keeps the mark of the song saved in the other quality.
    if (!failure.isEmpty())
        return progress == uint(ProgressBarWidth) ? SourceMark::Saved : SourceMark::None;
    // Queued is tested before the bar, so a waiting row with a full bar shows the empty box,
    // matching the order in downloadStateText().
    if (queued)
        return SourceMark::Queued;
    return progress == uint(ProgressBarWidth) ? SourceMark::Saved : SourceMark::None;
}

QString sourceDotToolTip(int source, SourceMark mark)
{
    QString text = tr("来源：%1").arg(sourceName(source));
    if (mark == SourceMark::Queued)
        text += tr("，等待下载");
    else if (mark == SourceMark::Saved)
        text += tr("，已下载");
    return text;
}

QString nowPlayingRowText(const QString &rowText)
{
    return tr("正在播放") + tr("，") + rowText;
}
