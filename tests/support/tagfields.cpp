// SPDX-License-Identifier: MIT
#include "support/tagfields.h"

#include <QFile>
#include <QStringList>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/xiphcomment.h>

namespace {
// Converts through UTF-8 on both sides, so characters outside Latin-1 survive.
QString text(const TagLib::String &value)
{
    return QString::fromStdString(value.to8Bit(true));
}

QStringList texts(const TagLib::StringList &values)
{
    QStringList out;
    for (const TagLib::String &value : values)
        out.append(text(value));
    return out;
}

// The length is passed along because picture data can contain zero bytes, which would otherwise
// end the copy early.
QByteArray qtBytes(const TagLib::ByteVector &bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

// Makes a list comparable as one string: "A" and "B" give "A|B", and an empty list gives "-".
QString orAbsent(const QStringList &values)
{
    return values.isEmpty() ? QStringLiteral("-") : values.join(QLatin1Char('|'));
}

TagFields mpegFields(const QString &path, QString *lyricsLanguage = nullptr)
{
    TagFields out;
    const QByteArray name = QFile::encodeName(path);
    TagLib::MPEG::File file(name.constData(), false);
    // The false makes TagLib return null for a missing tag instead of an empty new one; the fields
    // then keep their defaults rather than "-".
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(false);
    if (!tag)
        return out;
    const auto frameTexts = [tag](const char *id) {
        const TagLib::ID3v2::FrameList frames = tag->frameList(id);
        // Only the first frame of an id is read. "-" means that there is none, "?" that there is
        // one but not of the text type.
        if (frames.isEmpty())
            return QStringLiteral("-");
        const auto *frame = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frames.front());
        return frame ? orAbsent(texts(frame->fieldList())) : QStringLiteral("?");
    };
    out.albumArtists = frameTexts("TPE2");
    out.year = frameTexts("TDRC");
    out.track = frameTexts("TRCK");
    out.disc = frameTexts("TPOS");
    if (!tag->frameList("USLT").isEmpty()) {
        const auto *lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame *>(tag->frameList("USLT").front());
        out.lyrics = text(lyrics->text());
        // Set only when there is a lyrics frame, so otherwise the caller's string keeps what it
        // held.
        if (lyricsLanguage)
            *lyricsLanguage = QString::fromLatin1(lyrics->language().data(), int(lyrics->language().size()));
    }
    for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
        const auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        // Pictures of other types are passed over; of several front covers the last one stays in
        // the result.
        if (picture->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            continue;
        out.cover = qtBytes(picture->picture());
        out.coverMimeType = QByteArray::fromStdString(picture->mimeType().to8Bit());
        out.coverIsFront = true;
    }
    return out;
}

TagFields flacFields(const QString &path)
{
    TagFields out;
    const QByteArray name = QFile::encodeName(path);
    TagLib::FLAC::File file(name.constData(), false);
    // The true creates an empty comment in memory when the file has none, so there is always a
    // field map to read and absent fields come out as "-". Nothing is saved to the file.
    const TagLib::Ogg::FieldListMap fields = file.xiphComment(true)->fieldListMap();
    const auto field = [&fields](const char *key) { return fields.contains(key) ? orAbsent(texts(fields[key])) : QStringLiteral("-"); };
    out.albumArtists = field("ALBUMARTIST");
    out.year = field("DATE");
    out.track = field("TRACKNUMBER");
    out.disc = field("DISCNUMBER");
    out.lyrics = field("LYRICS");
    // Unlike the ID3v2 reader, this takes pictures of every type. Each overwrites the one before,
    // so the last is reported, and coverIsFront tells whether that one is a front cover.
    for (const TagLib::FLAC::Picture *picture : file.pictureList()) {
        out.cover = qtBytes(picture->data());
        out.coverMimeType = QByteArray::fromStdString(picture->mimeType().to8Bit());
        out.coverIsFront = picture->type() == TagLib::FLAC::Picture::FrontCover;
    }
    return out;
}

TagFields m4aFields(const QString &path)
{
    TagFields out;
    const QByteArray name = QFile::encodeName(path);
    TagLib::MP4::File file(name.constData(), false);
    TagLib::MP4::Tag *tag = file.tag();
    // The key is looked up first, so that an absent atom gives "-" just as an absent frame or
    // field does in the other readers.
    const auto atom = [tag](const char *key) {
        return tag->contains(key) ? orAbsent(texts(tag->item(key).toStringList())) : QStringLiteral("-");
    };
    // Track and disc are stored as two numbers, not text: 3 and 12 give "3/12", and a missing
    // total shows as 0, as in "3/0".
    const auto pair = [tag](const char *key) {
        if (!tag->contains(key))
            return QStringLiteral("-");
        const TagLib::MP4::Item::IntPair numbers = tag->item(key).toIntPair();
        return QStringLiteral("%1/%2").arg(numbers.first).arg(numbers.second);
    };
    out.albumArtists = atom("aART");
    out.year = atom("\251day");
    out.track = pair("trkn");
    out.disc = pair("disk");
    out.lyrics = atom("\251lyr");
    if (tag->contains("covr")) {
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        // Only the first cover counts, however many the atom holds.
        out.cover = qtBytes(covers.front().data());
        // Every format other than PNG is reported as JPEG.
        out.coverMimeType = covers.front().format() == TagLib::MP4::CoverArt::PNG ? "image/png" : "image/jpeg";
        // MP4 covers carry no picture type, so the first one is taken as the front.
        out.coverIsFront = true;
    }
    return out;
}
} // namespace

TagFields readTagFields(const QString &path, QString *lyricsLanguage)
{
    if (path.endsWith(QLatin1String(".flac")))
        return flacFields(path);
    // Any ending other than .flac and .m4a is read as MPEG, the one branch that fills
    // lyricsLanguage. The endings are matched with case, so ".FLAC" would land there too.
    return path.endsWith(QLatin1String(".m4a")) ? m4aFields(path) : mpegFields(path, lyricsLanguage);
}
