// SPDX-License-Identifier: MIT
#include "songlist/songrowtext.h"

#include "download/attemptplan.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}
} // namespace

QString downloadStateText(uint progress, int retryAttempt)
{
    if (retryAttempt > 0)
        return tr("等待重试 %1/%2").arg(retryAttempt).arg(MaxAttempts);
    if (progress > uint(ProgressBarWidth))
        return tr("未下载");
    if (progress == uint(ProgressBarWidth))
        return tr("已下载");
    return tr("正在下载 %1%").arg(progress * 100 / ProgressBarWidth);
}

QString songRowText(const ItemData &record, uint progress, int retryAttempt)
{
    QStringList parts;
    if (!record.name.isEmpty())
        parts.append(record.name);
    const auto add = [&parts](const QString &label, const QString &field) {
        if (!field.isEmpty())
            parts.append(label.arg(field));
    };
    add(tr("歌手：%1"), record.artists);
    add(tr("专辑：%1"), record.album);
    add(tr("时长：%1"), record.duration);
    parts.append(downloadStateText(progress, retryAttempt));
    return parts.join(tr("，"));
}
