// SPDX-License-Identifier: MIT
#include "download/playlistfile.h"

#include "download/downloadfiles.h"
#include "download/durablefile.h"

#include <QDir>
#include <QRegularExpression>

namespace {
// 255 bytes less ".m3u8" and the few characters of the temporary file's name beside it.
constexpr int PlaylistStemBytes = 255 - 6 - 16;

QString oneLine(const QString &text)
{
    QString line = text;
    // A line break inside a name would end its line early and turn the rest into a line of its
    // own; "\r\n" becomes two spaces.
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}
} // namespace

QString playlistFileName(const QString &name, const QString &playlistId)
{
    const QString stem = name.isEmpty() ? playlistId : name;
    // The ending is added after the cut, so a long name never loses it.
    return utf8Prefix(safeFileName(stem), PlaylistStemBytes) + QStringLiteral(".m3u8");
}

int durationSeconds(const QString &duration)
{
    static const QRegularExpression form(QStringLiteral("^(?:(\\d+):)?(\\d{1,2}):(\\d\\d)$"));
    const QRegularExpressionMatch match = form.match(duration);
    if (!match.hasMatch())
        return -1;
    const int seconds = match.captured(3).toInt();
    // The pattern lets "3:75" through, so the seconds are checked here; minutes are not, and
    // "75:10" gives 4510.
    if (seconds > 59)
        return -1;
    // Without hours the first capture is empty and counts as 0: "4:05" is 240 + 5 = 245, "1:02:03"
    // is 3600 + 120 + 3 = 3723.
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + seconds;
}

QByteArray playlistFileText(const QVector<PlaylistFileEntry> &entries)
{
    QString text = QStringLiteral("#EXTM3U\n");
    for (const PlaylistFileEntry &entry : entries) {
        // Both texts go in by one arg call, so a "%3" within the artists is not taken for a place
        // to fill.
        text += QStringLiteral("#EXTINF:%1,%2 - %3\n").arg(entry.seconds).arg(oneLine(entry.artists), oneLine(entry.title));
        text += oneLine(entry.fileName) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool writePlaylistFile(const QString &folder, const QString &fileName, const QVector<PlaylistFileEntry> &entries)
{
    return QDir().mkpath(folder) && writeWholeFile(QDir(folder).filePath(fileName), playlistFileText(entries));
}
