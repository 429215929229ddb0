// SPDX-License-Identifier: MIT
#include "download/songtags.h"

#include <QFile>

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>

#include <memory>

namespace {
constexpr const char *SongIdDescription = "QUAVEL_SONG_ID";
// Our own tag takes a few hundred bytes; a larger one is not ours to look into.
constexpr qint64 LargestTagRead = 1 << 20;

TagLib::String tagText(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

void addTextFrame(TagLib::ID3v2::Tag *tag, const char *id, const QStringList &values)
{
    TagLib::StringList texts;
    for (const QString &value : values) {
        // TagLib drops empty values when it reads a frame back; an empty title is no title.
        if (!value.isEmpty())
            texts.append(tagText(value));
    }
    if (texts.isEmpty())
        return;
    auto frame =
        std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id), TagLib::String::UTF8);
    frame->setText(texts);
    tag->addFrame(frame.release());
}

// The room and the tag written into it come from this one function, so they have one size.
void addFrames(TagLib::ID3v2::Tag *tag, const SongTags &tags)
{
    addTextFrame(tag, "TIT2", {tags.title});
    addTextFrame(tag, "TPE1", tags.artists);
    addTextFrame(tag, "TALB", {tags.album});
    auto songId = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::UTF8);
    songId->setDescription(SongIdDescription);
    songId->setText(tagText(tags.songId));
    tag->addFrame(songId.release());
}

// Moves every byte after the room to the front, so the file holds the served bytes again.
void removeRoom(QFile *file, qint64 room)
{
    const qint64 size = file->size();
    constexpr qint64 piece = 1 << 20;
    for (qint64 at = room; at < size; at += piece) {
        file->seek(at);
        const QByteArray bytes = file->read(piece);
        file->seek(at - room);
        file->write(bytes);
    }
    file->resize(size - room);
}
} // namespace

qint64 leadingTagSize(const QByteArray &head)
{
    constexpr int headerSize = 10;
    if (head.size() < headerSize || !head.startsWith("ID3"))
        return 0;
    // Four bytes of seven bits each, then ten more when a footer follows the frames.
    qint64 size = headerSize;
    for (int i = 6; i < headerSize; ++i)
        size += qint64(quint8(head.at(i)) & 0x7f) << (7 * (9 - i));
    return (quint8(head.at(5)) & 0x10) ? size + headerSize : size;
}

QByteArray tagRoom(const SongTags &tags)
{
    TagLib::ID3v2::Tag tag;
    addFrames(&tag, tags);
    // The rendered size includes TagLib's padding, which it keeps when it rewrites the room.
    const unsigned int size = tag.render(TagLib::ID3v2::v4).size() - TagLib::ID3v2::Header::size();
    TagLib::ID3v2::Header header;
    header.setMajorVersion(4);
    header.setTagSize(size);
    const TagLib::ByteVector head = header.render();
    return QByteArray(head.data(), int(head.size())) + QByteArray(int(size), '\0');
}

TagOutcome writeSongTags(const QString &path, const SongTags &tags)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return TagOutcome::NotWritten;
    const qint64 room = leadingTagSize(file.read(TagLib::ID3v2::Header::size()));
    if (room == 0)
        return TagOutcome::NotWritten;
    // Checked by hand: TagLib takes a tag right behind another for one broken tag, and would
    // strip the service's tag together with the room.
    file.seek(room);
    if (file.read(3) == "ID3") {
        removeRoom(&file, room);
        return TagOutcome::ServiceTagKept;
    }
    file.close();
    const QByteArray fileName = QFile::encodeName(path);
    {
        TagLib::MPEG::File song(fileName.constData(), false);
        if (song.isValid() && song.hasID3v2Tag() && song.firstFrameOffset() >= 0) {
            addFrames(song.ID3v2Tag(), tags);
            if (song.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                          TagLib::File::DoNotDuplicate))
                return TagOutcome::Written;
        }
    }
    if (file.open(QIODevice::ReadWrite))
        removeRoom(&file, room);
    return TagOutcome::NotWritten;
}

QString readSongId(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = leadingTagSize(file.read(TagLib::ID3v2::Header::size()));
    if (size == 0 || size > LargestTagRead || !file.seek(0))
        return QString();
    const QByteArray head = file.read(size);
    // TagLib reads the tag from memory: opening the file itself would also look for tags at its end.
    TagLib::ByteVector bytes(head.constData(), static_cast<unsigned int>(head.size()));
    TagLib::ByteVectorStream stream(bytes);
    TagLib::MPEG::File song(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!song.isValid() || !song.hasID3v2Tag())
        return QString();
    const auto *frame = TagLib::ID3v2::UserTextIdentificationFrame::find(song.ID3v2Tag(), SongIdDescription);
    if (!frame || frame->fieldList().size() < 2)
        return QString();
    return QString::fromStdString(frame->fieldList()[1].to8Bit(true));
}
