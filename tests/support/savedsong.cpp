// SPDX-License-Identifier: MIT
#include "support/savedsong.h"

#include "download/downloadfiles.h"
#include "download/songtags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <taglib/flacfile.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

namespace {
// The true asks TagLib for UTF-8, which is what fromStdString() expects; without it, characters
// outside Latin-1 would be lost.
QStringList texts(const TagLib::StringList &values)
{
    QStringList result;
    for (const TagLib::String &value : values)
        result.append(QString::fromStdString(value.to8Bit(true)));
    return result;
}

// Each byte goes through quint8 first, because a signed char of 0x80 or more would spread its sign
// over the higher bits. The bytes 00 00 01 02 give 258. The caller makes sure that four bytes are
// there.
quint32 bigEndian32(const QByteArray &bytes, int at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16 | quint32(quint8(bytes[at + 2])) << 8
        | quint32(quint8(bytes[at + 3]));
}

// What tagging a lossless file leaves as it was served: a FLAC file's stream information and
// frames behind its metadata blocks, an MP4 file's media data boxes. Null for anything else, or
// when the file ends inside what it announces.
QByteArray losslessAudio(const QByteArray &bytes)
{
    if (bytes.startsWith("fLaC")) {
        QByteArray streamInfo;
        int at = 4;
        // Walks the metadata blocks, each a four-byte header and its content, until the one
        // flagged as last.
        for (bool last = false; !last;) {
            if (at + 4 > bytes.size())
                return QByteArray();
            // The top bit marks the last block and the other seven hold its type: 0x84 is a last
            // block of type 4.
            last = quint8(bytes[at]) & 0x80;
            const int type = quint8(bytes[at]) & 0x7f;
            // The low 24 bits are the content's length, header not counted: 84 00 00 28 announces
            // 40 bytes, so the next position is 44 further on.
            const int length = int(bigEndian32(bytes, at) & 0xffffff);
            if (at + 4 + length > bytes.size())
                return QByteArray();
            // Type 0 is the stream information block. Tags, pictures and padding are passed over,
            // as tagging may change them.
            if (type == 0)
                streamInfo = bytes.mid(at + 4, length);
            at += 4 + length;
        }
        // Behind the last block, at stands on the first audio frame.
        return streamInfo + bytes.mid(at);
    }
    // An MP4 box starts with its size, so the type "ftyp" is found at offset 4.
    if (bytes.mid(4, 4) != "ftyp")
        return QByteArray();
    QByteArray media;
    for (qint64 at = 0; at < bytes.size();) {
        if (at + 8 > bytes.size())
            return QByteArray();
        qint64 size = bigEndian32(bytes, int(at));
        int header = 8;
        // A size of 1 means that the real one follows as 64 bits, making the header 16 bytes long;
        // a size of 0 means that the box runs to the end of the file.
        if (size == 1) {
            if (at + 16 > bytes.size())
                return QByteArray();
            size = qint64(bigEndian32(bytes, int(at + 8))) << 32 | bigEndian32(bytes, int(at + 12));
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        // A size smaller than its own header could keep the loop from moving forward, and one past
        // the end means a cut-off file.
        if (size < header || at + size > bytes.size())
            return QByteArray();
        // Several media boxes are joined in file order. A box of 24 bytes with the short header
        // adds 16. With no such box the result stays null.
        if (bytes.mid(int(at + 4), 4) == "mdat")
            media += bytes.mid(int(at + header), int(size - header));
        at += size;
    }
    return media;
}
} // namespace

QByteArray audioAfterTag(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.readAll();
    // A file that cannot be opened and one that holds nothing but a tag both come out empty, so
    // callers cannot tell them apart here.
    return bytes.mid(int(leadingTagSize(bytes)));
}

bool holdsServedAudio(const QString &path, const QByteArray &served)
{
    const QByteArray lossless = losslessAudio(served);
    // The served bytes, not the file's name, decide the comparison: lossless audio is reduced to
    // the same parts on both sides, so differing tags do not matter.
    if (!lossless.isNull()) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && losslessAudio(file.readAll()) == lossless;
    }
    const QByteArray audio = audioAfterTag(path);
    // Served audio with a tag of 30 bytes and 100 more passes with all 130 or just the last 100
    // behind the saved tag. Empty served data is refused, as it would equal the empty result of an
    // unreadable file.
    return !served.isEmpty() && (audio == served || audio == served.mid(int(leadingTagSize(served))));
}

ReadBackTags readBackTags(const QString &path)
{
    ReadBackTags result;
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".flac"))) {
        TagLib::FLAC::File file(name.constData(), false);
        // The false keeps TagLib from creating a comment, so a file without one leaves the fields
        // empty.
        if (TagLib::Ogg::XiphComment *comment = file.isValid() ? file.xiphComment(false) : nullptr) {
            const TagLib::Ogg::FieldListMap fields = comment->fieldListMap();
            auto field = [&fields](const char *key) { return fields.contains(key) ? texts(fields[key]) : QStringList(); };
            result.title = field("TITLE");
            result.artists = field("ARTIST");
            result.album = field("ALBUM");
            result.songId = field("QUAVEL_SONG_ID");
        }
        return result;
    }
    if (path.endsWith(QLatin1String(".m4a"))) {
        TagLib::MP4::File file(name.constData(), false);
        if (TagLib::MP4::Tag *tag = file.isValid() ? file.tag() : nullptr) {
            auto item = [tag](const char *key) { return tag->contains(key) ? texts(tag->item(key).toStringList()) : QStringList(); };
            result.title = item("\251nam");
            result.artists = item("\251ART");
            result.album = item("\251alb");
            result.songId = item("----:com.apple.iTunes:QUAVEL_SONG_ID");
        }
        return result;
    }
    TagLib::MPEG::File file(name.constData(), false);
    // Returning here leaves version at 0, which stands for a missing tag.
    if (!file.isValid() || !file.hasID3v2Tag())
        return result;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
    result.version = int(tag->header()->majorVersion());
    for (TagLib::ID3v2::Frame *frame : tag->frameList()) {
        // Frames that are not text have no say; a single text frame in another encoding turns the
        // flag false for good.
        if (auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
            result.allUtf8 = result.allUtf8 && text->textEncoding() == TagLib::String::UTF8;
    }
    // Values are gathered over all frames of the id, so a doubled frame shows up as extra values.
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
    if (auto *songId = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, "QUAVEL_SONG_ID"))
        result.songId = texts(songId->fieldList()).mid(1); // the description comes first
    return result;
}

bool leavePartialFile(const QString &target, const QByteArray &bytes, const QString &songId, bool highQuality,
                      qint64 room, qint64 audioTotal)
{
    // The state is written first; when that fails, the partial file is not touched.
    if (!writePartialState(target, {songId, highQuality, room, QByteArray(), audioTotal}))
        return false;
    QFile partial(partialFilePath(target));
    // Comparing the count also catches a short write.
    return partial.open(QIODevice::WriteOnly) && partial.write(bytes) == bytes.size();
}

bool writeKilledRunPartial(const QString &target, const SongTags &tags, const QByteArray &audioHeld, qint64 audioTotal)
{
    const QByteArray room = tagRoom(tags);
    // The recorded room is the length of the bytes put in front: 4096 of room and 1000 of audio
    // make a file of 5096 whose audio starts at 4096.
    return leavePartialFile(target, room + audioHeld, tags.songId, tags.highQuality, room.size(), audioTotal);
}

bool writeTaggedSong(const QString &path, const SongTags &tags, const QByteArray &audio)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(tagRoom(tags) + audio) < 0)
        return false;
    // Closing flushes the buffered bytes, so that writeSongTags() finds the whole file under the
    // path.
    out.close();
    return writeSongTags(path, tags) == TagOutcome::Written;
}
