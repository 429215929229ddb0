// SPDX-License-Identifier: MIT
#include "download/songtags.h"

#include "download/audioformat.h"
#include "service/trace.h"

#include <QFile>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <memory>
#include <vector>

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
// Ours may hold such a tag merged in, and a cover and lyrics of 1 MiB each; a larger one is none
// of ours.
constexpr qint64 MaxOwnTagBytes = MaxServiceTagBytes + (3 << 20);
// Lyrics in ID3v2 name their language; the service tells none, and its songs are of many.
constexpr const char *LyricsLanguage = "und";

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

QString numberText(int number)
{
    return number > 0 ? QString::number(number) : QString();
}

TagLib::ByteVector tagBytes(const QByteArray &bytes)
{
    return TagLib::ByteVector(bytes.constData(), uint(bytes.size()));
}

QByteArray qtBytes(const TagLib::ByteVector &bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

// The frames of the kinds given beside the five always written, with their values.
std::vector<std::pair<const char *, QStringList>> givenTextFrames(const SongTags &tags)
{
    std::vector<std::pair<const char *, QStringList>> frames;
    const std::pair<const char *, QStringList> all[] = {{"TPE2", tags.albumArtists},
                                                        {"TDRC", {numberText(tags.year)}},
                                                        {"TRCK", {numberText(tags.track)}},
                                                        {"TPOS", {tags.disc}}};
    for (const auto &frame : all) {
        if (std::any_of(frame.second.cbegin(), frame.second.cend(), [](const QString &v) { return !v.isEmpty(); }))
            frames.push_back(frame);
    }
    return frames;
}

void addFrames(TagLib::ID3v2::Tag *tag, const SongTags &tags)
{
    addTextFrame(tag, "TIT2", {tags.title});
    addTextFrame(tag, "TPE1", tags.artists);
    addTextFrame(tag, "TALB", {tags.album});
    addUserTextFrame(tag, SongIdDescription, tags.songId);
    addUserTextFrame(tag, QualityDescription, qualityText(tags.highQuality));
    for (const auto &[id, values] : givenTextFrames(tags))
        addTextFrame(tag, id, values);
    if (!tags.lyrics.isEmpty()) {
        auto frame = std::make_unique<TagLib::ID3v2::UnsynchronizedLyricsFrame>(TagLib::String::UTF8);
        frame->setLanguage(LyricsLanguage);
        frame->setText(tagText(tags.lyrics));
        tag->addFrame(frame.release());
    }
    if (!tags.cover.isEmpty()) {
        auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
        frame->setTextEncoding(TagLib::String::UTF8);
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setMimeType(TagLib::String(tags.coverMimeType.toStdString()));
        frame->setPicture(tagBytes(tags.cover));
        tag->addFrame(frame.release());
    }
}

// A service's frames of the kinds we write go; of its pictures only a front cover, when we bring one.
void removeOwnKinds(TagLib::ID3v2::Tag *tag, const SongTags &tags)
{
    for (const char *id : {"TIT2", "TPE1", "TALB"})
        tag->removeFrames(id);
    for (const char *description : {SongIdDescription, QualityDescription}) {
        if (auto *frame = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, description))
            tag->removeFrame(frame);
    }
    for (const auto &frame : givenTextFrames(tags))
        tag->removeFrames(frame.first);
    if (!tags.lyrics.isEmpty())
        tag->removeFrames("USLT");
    if (tags.cover.isEmpty())
        return;
    const TagLib::ID3v2::FrameList pictures = tag->frameList("APIC");
    for (TagLib::ID3v2::Frame *frame : pictures) {
        const auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (picture && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            tag->removeFrame(frame);
    }
}

SongTags withoutCover(SongTags tags)
{
    tags.cover.clear();
    tags.coverMimeType.clear();
    return tags;
}

SongTags withoutLyrics(SongTags tags)
{
    tags.lyrics.clear();
    return tags;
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
// the same kind, rendered over exactly total bytes; empty when they do not fit.
QByteArray retagged(const QByteArray &bytes, qint64 total, const SongTags &tags)
{
    TagLib::ByteVectorStream stream(tagBytes(bytes));
    TagLib::MPEG::File parsed(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!parsed.isValid() || !parsed.hasID3v2Tag())
        return QByteArray();
    TagLib::ID3v2::Tag *tag = parsed.ID3v2Tag();
    removeOwnKinds(tag, tags);
    addFrames(tag, tags);
    return renderedInto(tag, total);
}

// Written from the file's start: nothing behind the tag moves. A room too small for the cover and
// the lyrics (made by an older version, whose partial file was continued) takes the rest.
bool retag(QFile *file, qint64 from, qint64 size, qint64 total, const SongTags &tags)
{
    if (size > MaxOwnTagBytes || !file->seek(from))
        return false;
    const QByteArray bytes = file->read(size);
    if (bytes.size() != size)
        return false;
    QByteArray tag = retagged(bytes, total, tags);
    // The cover goes first: it is the larger, and the lyrics have their .lrc besides.
    const SongTags noCover = withoutCover(tags);
    if (tag.isEmpty() && !tags.cover.isEmpty()) {
        tag = retagged(bytes, total, noCover);
        if (!tag.isEmpty())
            qCDebug(quavelTrace) << "tag room too small, saved without its cover in the tag" << file->fileName();
    }
    if (tag.isEmpty() && !tags.lyrics.isEmpty()) {
        tag = retagged(bytes, total, withoutLyrics(noCover));
        if (!tag.isEmpty())
            qCDebug(quavelTrace) << "tag room too small, saved without its cover and lyrics in the tag" << file->fileName();
    }
    return writeAt(file, 0, tag);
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
// The leading ID3v2 tag of an .mp3, parsed from memory; null when it begins with none of ours.
std::unique_ptr<TagLib::MPEG::File> leadingTag(const QString &path, std::unique_ptr<TagLib::ByteVectorStream> *stream)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = leadingTagSize(file.read(TagLib::ID3v2::Header::size()));
    if (size == 0 || size > MaxOwnTagBytes || !file.seek(0))
        return nullptr;
    // TagLib reads the tag from memory: opening the file itself would also look for tags at its end.
    *stream = std::make_unique<TagLib::ByteVectorStream>(tagBytes(file.read(size)));
    auto song = std::make_unique<TagLib::MPEG::File>(stream->get(), TagLib::ID3v2::FrameFactory::instance(), false);
    if (!song->isValid() || !song->hasID3v2Tag())
        return nullptr;
    return song;
}

SongIdentity readMpegIdentity(const QString &path)
{
    std::unique_ptr<TagLib::ByteVectorStream> stream;
    const std::unique_ptr<TagLib::MPEG::File> song = leadingTag(path, &stream);
    if (!song)
        return {};
    return {userText(song->ID3v2Tag(), SongIdDescription), qualityOfText(userText(song->ID3v2Tag(), QualityDescription))};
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
template<typename Picture, typename IsFront, typename Bytes>
QByteArray frontOf(const Picture &pictures, IsFront isFront, Bytes bytes)
{
    for (const auto &picture : pictures) {
        if (isFront(picture))
            return bytes(picture);
    }
    return pictures.isEmpty() ? QByteArray() : bytes(pictures.front());
}
} // namespace

QByteArray readFrontCover(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (path.endsWith(QLatin1String(".flac"))) {
        TagLib::FLAC::File file(name.constData(), false);
        if (!file.isValid())
            return QByteArray();
        return frontOf(
            file.pictureList(), [](const TagLib::FLAC::Picture *p) { return p->type() == TagLib::FLAC::Picture::FrontCover; },
            [](const TagLib::FLAC::Picture *p) { return qtBytes(p->data()); });
    }
    if (path.endsWith(QLatin1String(".m4a"))) {
        TagLib::MP4::File file(name.constData(), false);
        TagLib::MP4::Tag *tag = file.isValid() ? file.tag() : nullptr;
        if (!tag || !tag->contains("covr"))
            return QByteArray();
        // MP4 tells no picture's kind: the first is the cover.
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        return covers.isEmpty() ? QByteArray() : qtBytes(covers.front().data());
    }
    std::unique_ptr<TagLib::ByteVectorStream> stream;
    const std::unique_ptr<TagLib::MPEG::File> song = leadingTag(path, &stream);
    if (!song)
        return QByteArray();
    using Frame = TagLib::ID3v2::Frame *;
    const auto picture = [](Frame frame) { return dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame); };
    return frontOf(
        song->ID3v2Tag()->frameList("APIC"),
        [picture](Frame f) { return picture(f) && picture(f)->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover; },
        [picture](Frame f) { return picture(f) ? qtBytes(picture(f)->picture()) : QByteArray(); });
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
    const std::pair<const char *, QStringList> given[] = {{"ALBUMARTIST", tags.albumArtists},
                                                          {"DATE", {numberText(tags.year)}},
                                                          {"TRACKNUMBER", {numberText(tags.track)}},
                                                          {"DISCNUMBER", {tags.disc}},
                                                          {"LYRICS", {tags.lyrics}}};
    for (const auto &[field, values] : given) {
        const TagLib::StringList texts = tagTexts(values);
        if (texts.isEmpty())
            continue;
        comment->removeFields(field);
        for (const TagLib::String &text : texts)
            comment->addField(field, text, false);
    }
    if (!tags.cover.isEmpty()) {
        for (TagLib::FLAC::Picture *picture : file.pictureList()) {
            if (picture->type() == TagLib::FLAC::Picture::FrontCover)
                file.removePicture(picture, true);
        }
        auto picture = std::make_unique<TagLib::FLAC::Picture>();
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType(TagLib::String(tags.coverMimeType.toStdString()));
        picture->setData(tagBytes(tags.cover));
        file.addPicture(picture.release());
    }
    return file.save() ? TagOutcome::Written : TagOutcome::NotWritten;
}

namespace {
// "1", "01" or "1/2" as MP4's pair of numbers; {0, 0} for a text that is none of these.
std::pair<int, int> discNumbers(const QString &disc)
{
    const QStringList parts = disc.split(QLatin1Char('/'));
    bool numberRead = false;
    bool totalRead = parts.size() == 1;
    const int number = parts.value(0).trimmed().toInt(&numberRead);
    const int total = parts.size() == 2 ? parts.value(1).trimmed().toInt(&totalRead) : 0;
    if (!numberRead || !totalRead || parts.size() > 2 || number <= 0 || total < 0 || number > 0xffff || total > 0xffff)
        return {0, 0};
    return {number, total};
}
} // namespace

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
    const std::pair<const char *, QStringList> given[] = {
        {"aART", tags.albumArtists}, {"\251day", {numberText(tags.year)}}, {"\251lyr", {tags.lyrics}}};
    for (const auto &[atom, values] : given) {
        const TagLib::StringList texts = tagTexts(values);
        if (!texts.isEmpty())
            tag->setItem(atom, TagLib::MP4::Item(texts));
    }
    if (tags.track > 0 && tags.track <= 0xffff)
        tag->setItem("trkn", TagLib::MP4::Item(tags.track, 0));
    if (const auto [number, total] = discNumbers(tags.disc); number > 0)
        tag->setItem("disk", TagLib::MP4::Item(number, total));
    if (!tags.cover.isEmpty()) {
        const auto format = tags.coverMimeType == "image/png" ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(format, tagBytes(tags.cover)));
        tag->setItem("covr", TagLib::MP4::Item(covers));
    }
    return file.save() ? TagOutcome::Written : TagOutcome::NotWritten;
}
