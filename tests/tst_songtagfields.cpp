// SPDX-License-Identifier: MIT
// The album artists, year, track, disc, lyrics and front cover of saved songs, written by the tag
// writers of each kind and read back with TagLib: present when given, absent when not, a room too
// small for the cover and lyrics, a service tag's own picture kept.
#include "download/songtags.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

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
const QByteArray MpegAudio = QByteArray("\xff\xfb\x90\x64", 4) + QByteArray(4000, 'a');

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

QByteArray qtBytes(const TagLib::ByteVector &bytes)
{
    return QByteArray(bytes.data(), int(bytes.size()));
}

QByteArray pngCover()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

SongTags fullTags()
{
    SongTags tags{QStringLiteral("标题"), {QStringLiteral("甲"), QStringLiteral("乙")}, QStringLiteral("专辑"),
                  QStringLiteral("186001")};
    tags.albumArtists = QStringList{QStringLiteral("群星"), QStringLiteral("乙")};
    tags.year = 2019;
    tags.track = 7;
    tags.disc = QStringLiteral("1/2");
    tags.lyrics = QStringLiteral("[00:01.00]第一行\n[00:05.50]second line\n");
    tags.cover = pngCover();
    tags.coverMimeType = "image/png";
    return tags;
}

// The five fields every saved song's tag has, and none of the others.
SongTags baseTags()
{
    const SongTags full = fullTags();
    return {full.title, full.artists, full.album, full.songId};
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What the file's tag says of the new fields, one text each, "|" between values; "-" for absent.
struct Fields
{
    QString albumArtists = QStringLiteral("-");
    QString year = QStringLiteral("-");
    QString track = QStringLiteral("-");
    QString disc = QStringLiteral("-");
    QString lyrics = QStringLiteral("-");
    QByteArray cover;
    QByteArray coverMimeType;
    bool coverIsFront = false;
    bool written = false;
};

QString orAbsent(const QStringList &values)
{
    return values.isEmpty() ? QStringLiteral("-") : values.join(QLatin1Char('|'));
}

Fields mpegFields(const QString &path, QString *lyricsLanguage = nullptr)
{
    Fields out;
    const QByteArray name = QFile::encodeName(path);
    TagLib::MPEG::File file(name.constData(), false);
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(false);
    if (!tag)
        return out;
    const auto frameTexts = [tag](const char *id) {
        const TagLib::ID3v2::FrameList frames = tag->frameList(id);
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
        if (lyricsLanguage)
            *lyricsLanguage = QString::fromLatin1(lyrics->language().data(), int(lyrics->language().size()));
    }
    for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
        const auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (picture->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            continue;
        out.cover = qtBytes(picture->picture());
        out.coverMimeType = QByteArray::fromStdString(picture->mimeType().to8Bit());
        out.coverIsFront = true;
    }
    return out;
}

Fields flacFields(const QString &path)
{
    Fields out;
    const QByteArray name = QFile::encodeName(path);
    TagLib::FLAC::File file(name.constData(), false);
    const TagLib::Ogg::FieldListMap fields = file.xiphComment(true)->fieldListMap();
    const auto field = [&fields](const char *key) { return fields.contains(key) ? orAbsent(texts(fields[key])) : QStringLiteral("-"); };
    out.albumArtists = field("ALBUMARTIST");
    out.year = field("DATE");
    out.track = field("TRACKNUMBER");
    out.disc = field("DISCNUMBER");
    out.lyrics = field("LYRICS");
    for (const TagLib::FLAC::Picture *picture : file.pictureList()) {
        out.cover = qtBytes(picture->data());
        out.coverMimeType = QByteArray::fromStdString(picture->mimeType().to8Bit());
        out.coverIsFront = picture->type() == TagLib::FLAC::Picture::FrontCover;
    }
    return out;
}

Fields m4aFields(const QString &path)
{
    Fields out;
    const QByteArray name = QFile::encodeName(path);
    TagLib::MP4::File file(name.constData(), false);
    TagLib::MP4::Tag *tag = file.tag();
    const auto atom = [tag](const char *key) {
        return tag->contains(key) ? orAbsent(texts(tag->item(key).toStringList())) : QStringLiteral("-");
    };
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
        out.cover = qtBytes(covers.front().data());
        out.coverMimeType = covers.front().format() == TagLib::MP4::CoverArt::PNG ? "image/png" : "image/jpeg";
        out.coverIsFront = true;
    }
    return out;
}
} // namespace

class TestSongTagFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fieldsReadBack_data();
    void fieldsReadBack();
    void absentFieldsNotWritten_data();
    void absentFieldsNotWritten();
    void smallRoomKeepsTextFrames();
    void serviceTagMerged();

private:
    Fields writtenAndReadBack(const QString &extension, const QString &path, const SongTags &tags) const;

    QByteArray m_flac;
    QByteArray m_m4a;
};

void TestSongTagFields::initTestCase()
{
    AppFixture fx;
    m_flac = QByteArray::fromStdString(fx.server().audioBytes(std::to_string(standin::FlacSong), true));
    m_m4a = QByteArray::fromStdString(fx.server().audioBytes(std::to_string(standin::M4aSong), true));
    QVERIFY(m_flac.startsWith("fLaC"));
    QVERIFY(m_m4a.mid(4, 4) == "ftyp");
}

void TestSongTagFields::fieldsReadBack_data()
{
    QTest::addColumn<QString>("extension");
    QTest::newRow("MP3") << ".mp3";
    QTest::newRow("FLAC") << ".flac";
    QTest::newRow("M4A") << ".m4a";
}

// Each writer the way the download runs it: the .mp3 into the room made for the same tags.
bool writeAs(const QString &extension, const QString &path, const SongTags &tags, const QByteArray &flac,
             const QByteArray &m4a)
{
    if (extension == QLatin1String(".flac"))
        return writeFile(path, flac) && writeFlacTags(path, tags) == TagOutcome::Written;
    if (extension == QLatin1String(".m4a"))
        return writeFile(path, m4a) && writeM4aTags(path, tags) == TagOutcome::Written;
    return writeFile(path, tagRoom(tags) + MpegAudio) && writeSongTags(path, tags) == TagOutcome::Written;
}

Fields fieldsOf(const QString &extension, const QString &path)
{
    if (extension == QLatin1String(".flac"))
        return flacFields(path);
    return extension == QLatin1String(".m4a") ? m4aFields(path) : mpegFields(path);
}

Fields TestSongTagFields::writtenAndReadBack(const QString &extension, const QString &path, const SongTags &tags) const
{
    const bool written = writeAs(extension, path, tags, m_flac, m_m4a);
    Fields back = fieldsOf(extension, path);
    back.written = written;
    return back;
}

void TestSongTagFields::fieldsReadBack()
{
    QFETCH(QString, extension);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song") + extension);
    const SongTags tags = fullTags();

    const Fields back = writtenAndReadBack(extension, path, tags);

    QVERIFY(back.written);
    QCOMPARE(back.albumArtists, QStringLiteral("群星|乙"));
    QCOMPARE(back.year, QStringLiteral("2019"));
    // MP4 keeps numbers: no total track count, two discs.
    QCOMPARE(back.track, extension == ".m4a" ? QStringLiteral("7/0") : QStringLiteral("7"));
    QCOMPARE(back.disc, QStringLiteral("1/2"));
    QCOMPARE(back.lyrics, tags.lyrics);
    QCOMPARE(back.cover, tags.cover);
    QCOMPARE(back.coverMimeType, QByteArray("image/png"));
    QVERIFY(back.coverIsFront);
    QCOMPARE(readFrontCover(path), tags.cover);
    QCOMPARE(readSongId(path), tags.songId);
    if (extension == ".mp3") {
        QString language;
        mpegFields(path, &language);
        QCOMPARE(language, QStringLiteral("und"));
        QCOMPARE(QFile(path).size(), tagRoom(tags).size() + MpegAudio.size());
    }
}

void TestSongTagFields::absentFieldsNotWritten_data()
{
    fieldsReadBack_data();
}

void TestSongTagFields::absentFieldsNotWritten()
{
    QFETCH(QString, extension);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song") + extension);
    const SongTags tags = baseTags();

    const Fields back = writtenAndReadBack(extension, path, tags);

    QVERIFY(back.written);
    QCOMPARE(QStringList({back.albumArtists, back.year, back.track, back.disc, back.lyrics}),
             QStringList({"-", "-", "-", "-", "-"}));
    QVERIFY(back.cover.isEmpty());
    QVERIFY(readFrontCover(path).isEmpty());
    QCOMPARE(readSongId(path), tags.songId);
}

// A partial file made by a version that wrote no cover and lyrics, continued: its room holds the
// text frames, the cover and lyrics do not fit, and the audio stays where it is.
void TestSongTagFields::smallRoomKeepsTextFrames()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray room = tagRoom(baseTags());
    QVERIFY(writeFile(path, room + MpegAudio));
    SongTags tags = fullTags();
    tags.cover = QByteArray(4 * room.size(), 'c');

    QCOMPARE(writeSongTags(path, tags), TagOutcome::Written);

    QCOMPARE(QFile(path).size(), room.size() + MpegAudio.size());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().mid(room.size()), MpegAudio);
    const Fields back = mpegFields(path);
    QCOMPARE(back.albumArtists, QStringLiteral("群星|乙"));
    QCOMPARE(back.year, QStringLiteral("2019"));
    QCOMPARE(back.disc, QStringLiteral("1/2"));
    QCOMPARE(back.lyrics, QStringLiteral("-"));
    QVERIFY(back.cover.isEmpty());
    QCOMPARE(readSongId(path), tags.songId);
}

// The service's own tag behind the room: our album artist replaces its own, its picture of
// another kind stays beside our front cover.
void TestSongTagFields::serviceTagMerged()
{
    TagLib::ID3v2::Tag service;
    auto albumArtist = new TagLib::ID3v2::TextIdentificationFrame("TPE2", TagLib::String::UTF8);
    albumArtist->setText("Service Artist");
    service.addFrame(albumArtist);
    auto picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::Artist);
    picture->setMimeType("image/jpeg");
    picture->setPicture(TagLib::ByteVector("artist photo"));
    service.addFrame(picture);
    const TagLib::ByteVector rendered = service.render(TagLib::ID3v2::v4);
    const QByteArray serviceTag(rendered.data(), int(rendered.size()));
    const SongTags tags = fullTags();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(writeFile(path, tagRoom(tags) + serviceTag + MpegAudio));

    QCOMPARE(writeSongTags(path, tags), TagOutcome::ServiceTagKept);

    const Fields back = mpegFields(path);
    QCOMPARE(back.albumArtists, QStringLiteral("群星|乙"));
    QCOMPARE(back.cover, tags.cover);
    const QByteArray name = QFile::encodeName(path);
    TagLib::MPEG::File file(name.constData(), false);
    QCOMPARE(file.ID3v2Tag()->frameList("APIC").size(), 2u);
    QCOMPARE(file.ID3v2Tag()->frameList("TPE2").size(), 1u);
}

QTEST_MAIN(TestSongTagFields)
#include "tst_songtagfields.moc"
