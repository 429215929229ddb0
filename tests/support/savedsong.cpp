// SPDX-License-Identifier: MIT
#include "support/savedsong.h"

#include "download/songtags.h"

#include <QFile>

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {
QStringList texts(const TagLib::StringList &values)
{
    QStringList result;
    // True asks TagLib for UTF-8, which is what fromStdString() expects.
    for (const TagLib::String &value : values)
        result.append(QString::fromStdString(value.to8Bit(true)));
    return result;
}
} // namespace

QByteArray audioAfterTag(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as one without audio.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.readAll();
    return bytes.mid(int(leadingTagSize(bytes)));
}

bool holdsServedAudio(const QString &path, const QByteArray &served)
{
    const QByteArray audio = audioAfterTag(path);
    // Without the check for empty served bytes, a missing file would count as a match. If the
    // service sends a 100-byte tag and 1000 bytes of audio, either all 1100 bytes or just the last
    // 1000 are accepted.
    return !served.isEmpty() && (audio == served || audio == served.mid(int(leadingTagSize(served))));
}

ReadBackTags readBackTags(const QString &path)
{
    ReadBackTags result;
    const QByteArray name = QFile::encodeName(path);
    // False skips reading the audio properties, as only the tag is wanted.
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return result;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
    result.version = int(tag->header()->majorVersion());
    for (TagLib::ID3v2::Frame *frame : tag->frameList()) {
        // Frames that are not text, such as pictures, do not affect the flag; one text frame in
        // another encoding clears it for good.
        if (auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
            result.allUtf8 = result.allUtf8 && text->textEncoding() == TagLib::String::UTF8;
    }
    // Gathers the values of all text frames with this id, so several frames and one frame with
    // several values read alike. An absent frame gives an empty list.
    auto values = [tag](const char *id) {
        const TagLib::ID3v2::FrameList frames = tag->frameList(id);
        QStringList all;
        for (TagLib::ID3v2::Frame *frame : frames) {
            if (auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
                all += texts(text->fieldList());
        }
        return all;
    };
    result.title = values("TIT2");
    result.artists = values("TPE1");
    result.album = values("TALB");
    result.genre = values("TCON");
    // A field list of "QUAVEL_SONG_ID", "42" leaves just "42"; without the frame the list stays
    // empty.
    if (auto *songId = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, "QUAVEL_SONG_ID"))
        result.songId = texts(songId->fieldList()).mid(1); // the description comes first
    return result;
}
