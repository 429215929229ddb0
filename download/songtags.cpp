// SPDX-License-Identifier: MIT
#include "download/songtags.h"

#include "download/audioformat.h"

#include <QFile>

#include <taglib/flacfile.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include <memory>

namespace {
constexpr const char *SongIdDescription = "QUAVEL_SONG_ID";
constexpr const char *SongIdAtom = "----:com.apple.iTunes:QUAVEL_SONG_ID";
constexpr const char *QualityDescription = "QUAVEL_QUALITY";
constexpr const char *QualityAtom = "----:com.apple.iTunes:QUAVEL_QUALITY";

QString qualityText(bool highQuality)
{
    return highQuality ? QStringLiteral("high") : QStringLiteral("normal");
}

SongQuality qualityOfText(const QString &text)
{
    if (text == QLatin1String("high"))
        return SongQuality::High;
    return text == QLatin1String("normal") ? SongQuality::Normal : SongQuality::Unknown;
}
// A tag of the service's own is read into memory to be merged; pictures make them large, but
// not larger than this.
constexpr qint64 MaxServiceTagBytes = 16 << 20;
// Ours may hold such a tag merged in; a larger one is none of ours.
constexpr qint64 MaxOwnTagBytes = MaxServiceTagBytes + (1 << 20);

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
void addUserTextFrame(TagLib::ID3v2::Tag *tag, const char *description, const QString &text)
{
    auto frame = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::UTF8);
    frame->setDescription(description);
    frame->setText(tagText(text));
    tag->addFrame(frame.release());
}

void addFrames(TagLib::ID3v2::Tag *tag, const SongTags &tags)
{
    addTextFrame(tag, "TIT2", {tags.title});
    addTextFrame(tag, "TPE1", tags.artists);
    addTextFrame(tag, "TALB", {tags.album});
    addUserTextFrame(tag, SongIdDescription, tags.songId);
    addUserTextFrame(tag, QualityDescription, qualityText(tags.highQuality));
}

QString userText(TagLib::ID3v2::Tag *tag, const char *description)
{
    const auto *frame = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, description);
    if (!frame || frame->fieldList().size() < 2)
        return QString();
    return QString::fromStdString(frame->fieldList()[1].to8Bit(true));
}

// Moves every byte after the room to the front, so the file holds the served bytes again; false
// when a read, write or the resize failed.
bool removeRoom(QFile *file, qint64 room)
{
    const qint64 size = file->size();
    constexpr qint64 piece = 1 << 20;
    for (qint64 at = room; at < size; at += piece) {
        if (!file->seek(at))
            return false;
        const QByteArray bytes = file->read(piece);
        if (bytes.size() != qMin(piece, size - at) || !file->seek(at - room) || file->write(bytes) != bytes.size())
            return false;
    }
    return file->flush() && file->resize(size - room);
}

// A tag whose frames are rendered as ID3v2.4 and padded to exactly size bytes; empty when its
// frames take more.
QByteArray renderedInto(TagLib::ID3v2::Tag *tag, qint64 size)
{
    const TagLib::ByteVector rendered = tag->render(TagLib::ID3v2::v4);
    // The frames end where the padding begins: a frame id never starts with a zero byte.
    constexpr uint frameHeaderSize = 10;
    uint framesEnd = TagLib::ID3v2::Header::size();
    while (framesEnd + frameHeaderSize <= rendered.size() && rendered.at(framesEnd) != 0)
        framesEnd += frameHeaderSize + TagLib::ID3v2::SynchData::toUInt(rendered.mid(framesEnd + 4, 4));
    if (framesEnd > size || framesEnd > rendered.size())
        return QByteArray();
    TagLib::ID3v2::Header header;
    header.setMajorVersion(4);
    header.setTagSize(uint(size - TagLib::ID3v2::Header::size()));
    const TagLib::ByteVector head = header.render();
    QByteArray out(head.data(), int(head.size()));
    out.append(rendered.data() + TagLib::ID3v2::Header::size(), int(framesEnd) - int(TagLib::ID3v2::Header::size()));
    out.append(QByteArray(int(size - out.size()), '\0'));
    return out;
}

bool writeAt(QFile *file, qint64 at, const QByteArray &bytes)
{
    return !bytes.isEmpty() && file->seek(at) && file->write(bytes) == bytes.size() && file->flush();
}

// The tag in the bytes [from, from + size) of the file, with our frames in place of its own of
// the same kind, written from the file's start over exactly total bytes: nothing behind them moves.
bool retag(QFile *file, qint64 from, qint64 size, qint64 total, const SongTags &tags)
{
    if (size > MaxOwnTagBytes || !file->seek(from))
        return false;
    const QByteArray bytes = file->read(size);
    if (bytes.size() != size)
        return false;
    TagLib::ByteVectorStream stream(TagLib::ByteVector(bytes.constData(), uint(bytes.size())));
    TagLib::MPEG::File parsed(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!parsed.isValid() || !parsed.hasID3v2Tag())
        return false;
    TagLib::ID3v2::Tag *tag = parsed.ID3v2Tag();
    for (const char *id : {"TIT2", "TPE1", "TALB"})
        tag->removeFrames(id);
    for (const char *description : {SongIdDescription, QualityDescription}) {
        if (auto *frame = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, description))
            tag->removeFrame(frame);
    }
    addFrames(tag, tags);
    return writeAt(file, 0, renderedInto(tag, total));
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
    return renderedInto(&tag, tag.render(TagLib::ID3v2::v4).size());
}

bool isTaggableAudio(const QByteArray &start)
{
    return start.startsWith("ID3") || isMpegAudioFrame(start);
}

TagOutcome writeSongTags(const QString &path, const SongTags &tags)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return TagOutcome::NotWritten;
    const qint64 room = leadingTagSize(file.read(TagLib::ID3v2::Header::size()));
    if (room == 0 || !file.seek(room))
        return TagOutcome::NotWritten;
    // Only the start of the audio is looked at: a scan for a frame through a body that is no
    // MPEG audio would read all of it.
    const QByteArray audioStart = file.read(TagLib::ID3v2::Header::size());
    const qint64 serviceTag = leadingTagSize(audioStart);
    // The service's tag behind the room is merged over both.
    if (serviceTag > 0 && serviceTag <= MaxServiceTagBytes && retag(&file, room, serviceTag, room + serviceTag, tags))
        return TagOutcome::ServiceTagKept;
    // The room is empty, or holds our tag already (the service's merged in) from a run that ended
    // before the rename: what it holds stays.
    if (serviceTag == 0 && isTaggableAudio(audioStart) && retag(&file, 0, room, room, tags))
        return TagOutcome::Written;
    // The served bytes as they came; the only case that moves them all.
    return removeRoom(&file, room) ? TagOutcome::NotWritten : TagOutcome::Damaged;
}

namespace {
SongIdentity readMpegIdentity(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = leadingTagSize(file.read(TagLib::ID3v2::Header::size()));
    if (size == 0 || size > MaxOwnTagBytes || !file.seek(0))
        return {};
    const QByteArray head = file.read(size);
    // TagLib reads the tag from memory: opening the file itself would also look for tags at its end.
    TagLib::ByteVector bytes(head.constData(), static_cast<unsigned int>(head.size()));
    TagLib::ByteVectorStream stream(bytes);
    TagLib::MPEG::File song(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!song.isValid() || !song.hasID3v2Tag())
        return {};
    return {userText(song.ID3v2Tag(), SongIdDescription), qualityOfText(userText(song.ID3v2Tag(), QualityDescription))};
}

QString firstText(const TagLib::StringList &texts)
{
    return texts.isEmpty() ? QString() : QString::fromStdString(texts.front().to8Bit(true));
}
} // namespace

SongIdentity readSongIdentity(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".flac"))) {
        TagLib::FLAC::File file(name.constData(), false);
        TagLib::Ogg::XiphComment *comment = file.isValid() ? file.xiphComment(false) : nullptr;
        if (!comment)
            return {};
        const TagLib::Ogg::FieldListMap fields = comment->fieldListMap();
        return {firstText(fields[SongIdDescription]), qualityOfText(firstText(fields[QualityDescription]))};
    }
    if (path.endsWith(QLatin1String(".m4a"))) {
        TagLib::MP4::File file(name.constData(), false);
        TagLib::MP4::Tag *tag = file.isValid() ? file.tag() : nullptr;
        const auto atomText = [tag](const char *atom) {
            return tag && tag->contains(atom) ? firstText(tag->item(atom).toStringList()) : QString();
        };
        return {atomText(SongIdAtom), qualityOfText(atomText(QualityAtom))};
    }
    return readMpegIdentity(path);
}

QString readSongId(const QString &path)
{
    return readSongIdentity(path).songId;
}

namespace {
TagLib::StringList tagTexts(const QStringList &values)
{
    TagLib::StringList texts;
    for (const QString &value : values) {
        if (!value.isEmpty())
            texts.append(tagText(value));
    }
    return texts;
}
} // namespace

TagOutcome writeFlacTags(const QString &path, const SongTags &tags)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::FLAC::File file(name.constData(), false);
    if (!file.isValid())
        return TagOutcome::NotWritten;
    TagLib::Ogg::XiphComment *comment = file.xiphComment(true);
    const std::pair<const char *, QStringList> fields[] = {
        {"TITLE", {tags.title}},
        {"ARTIST", tags.artists},
        {"ALBUM", {tags.album}},
        {SongIdDescription, {tags.songId}},
        {QualityDescription, {qualityText(tags.highQuality)}}};
    for (const auto &[field, values] : fields) {
        comment->removeFields(field);
        for (const TagLib::String &text : tagTexts(values))
            comment->addField(field, text, false);
    }
    return file.save() ? TagOutcome::Written : TagOutcome::NotWritten;
}

TagOutcome writeM4aTags(const QString &path, const SongTags &tags)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::MP4::File file(name.constData(), false);
    if (!file.isValid() || !file.tag())
        return TagOutcome::NotWritten;
    TagLib::MP4::Tag *tag = file.tag();
    const std::pair<const char *, QStringList> atoms[] = {
        {"\251nam", {tags.title}},
        {"\251ART", tags.artists},
        {"\251alb", {tags.album}},
        {SongIdAtom, {tags.songId}},
        {QualityAtom, {qualityText(tags.highQuality)}}};
    for (const auto &[atom, values] : atoms) {
        const TagLib::StringList texts = tagTexts(values);
        if (texts.isEmpty())
            tag->removeItem(atom);
        else
            tag->setItem(atom, TagLib::MP4::Item(texts));
    }
    return file.save() ? TagOutcome::Written : TagOutcome::NotWritten;
}
