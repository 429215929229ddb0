// SPDX-License-Identifier: MIT
#include "player/savedfile.h"

#include <QDir>
#include <QFile>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {
// Finds a song's file by the id in its tag, whatever the file is called. savedSongFile goes
// through the folder's readable .mp3 files in name order and asks carriesSongId about each, so the
// first match wins. Nothing is cached: each call opens files until one matches.
bool carriesSongId(const QString &path, const QString &songId)
{
    const QByteArray name = QFile::encodeName(path);
    // The tag alone is read; the audio properties would cost a scan of the file.
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return false;
    auto *frame = TagLib::ID3v2::UserTextIdentificationFrame::find(file.ID3v2Tag(), "QUAVEL_SONG_ID");
    if (!frame)
        return false;
    const TagLib::StringList values = frame->fieldList();
    // The description comes first, then the values.
    for (auto value = values.begin(); value != values.end(); ++value) {
        // to8Bit(true) gives UTF-8, which fromStdString expects.
        if (value != values.begin() && QString::fromStdString(value->to8Bit(true)) == songId)
            return true;
    }
    return false;
}
} // namespace

QString savedSongFile(const QString &folder, const QString &songId)
{
    // An empty id could otherwise match a file whose tag holds an empty value.
    if (songId.isEmpty())
        return QString();
    const QDir dir(folder);
    // Name filters ignore case unless QDir::CaseSensitive is set, so "A.MP3" is found too;
    // subfolders are not searched.
    const QStringList names = dir.entryList({QStringLiteral("*.mp3")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        const QString path = dir.absoluteFilePath(name);
        if (carriesSongId(path, songId))
            return path;
    }
    return QString();
}
