// SPDX-License-Identifier: MIT
#include "support/songoutcome.h"

#include "download/downloadfiles.h"
#include "standin/standinserver.h"

#include <QFile>

namespace {
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

SongOutcome songOutcome(const standin::StandInServer &server, const QString &folder, const ItemData &song,
                        bool highQuality)
{
    const QString path = folder + songFileName(song.artists, song.name, highQuality);
    if (QFile::exists(partialFilePath(path)))
        return SongOutcome::Lost;
    if (QFile::exists(path)) {
        const std::string audio = server.audioBytes(song.id.toStdString(), highQuality);
        return bytesOf(path) == QByteArray::fromStdString(audio) ? SongOutcome::Saved : SongOutcome::Lost;
    }
    const QList<QByteArray> lines = bytesOf(folder + QStringLiteral("log.txt")).split('\n');
    return lines.contains(failureLogLine(song.name).chopped(1)) ? SongOutcome::Logged : SongOutcome::Lost;
}

const char *outcomeName(SongOutcome outcome)
{
    switch (outcome) {
    case SongOutcome::Saved:
        return "saved";
    case SongOutcome::Logged:
        return "logged";
    case SongOutcome::Lost:
        break;
    }
    return "lost";
}
