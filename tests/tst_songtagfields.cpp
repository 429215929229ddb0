// SPDX-License-Identifier: MIT
// The album artists, year, track, disc, lyrics and front cover of saved songs, written by the tag
// writers of each kind and read back with TagLib: present when given, absent when not, a room too
// small for the cover and lyrics, a service tag's own picture kept.
#include "download/songtags.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/tagfields.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

namespace {
const QByteArray MpegAudio = QByteArray("\xff\xfb\x90\x64", 4) + QByteArray(4000, 'a');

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
    void smallRoomKeepsTextFrames_data();
    void smallRoomKeepsTextFrames();
    void serviceTagMerged();

private:
    TagFields writtenAndReadBack(const QString &extension, const QString &path, const SongTags &tags) const;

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


TagFields TestSongTagFields::writtenAndReadBack(const QString &extension, const QString &path, const SongTags &tags) const
{
    const bool written = writeAs(extension, path, tags, m_flac, m_m4a);
    TagFields back = readTagFields(path);
    back.written = written;
    return back;
}

void TestSongTagFields::fieldsReadBack()
{
    QFETCH(QString, extension);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song") + extension);
    const SongTags tags = fullTags();

    const TagFields back = writtenAndReadBack(extension, path, tags);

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
        readTagFields(path, &language);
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

    const TagFields back = writtenAndReadBack(extension, path, tags);

    QVERIFY(back.written);
    QCOMPARE(QStringList({back.albumArtists, back.year, back.track, back.disc, back.lyrics}),
             QStringList({"-", "-", "-", "-", "-"}));
    QVERIFY(back.cover.isEmpty());
    QVERIFY(readFrontCover(path).isEmpty());
    QCOMPARE(readSongId(path), tags.songId);
}

void TestSongTagFields::smallRoomKeepsTextFrames_data()
{
    QTest::addColumn<int>("coverTimesRoom");
    QTest::addColumn<int>("lyricsTimesRoom");
    QTest::addColumn<bool>("lyricsKept");
    QTest::newRow("the cover too large") << 4 << 0 << true;
    QTest::newRow("the cover and the lyrics too large") << 4 << 2 << false;
    QTest::newRow("the lyrics too large") << 0 << 2 << false;
}

// A partial file made by a version that wrote no cover and lyrics, continued: its room holds the
// text frames; the cover goes, and the lyrics when they do not fit either; the audio stays where it is.
void TestSongTagFields::smallRoomKeepsTextFrames()
{
    QFETCH(int, coverTimesRoom);
    QFETCH(int, lyricsTimesRoom);
    QFETCH(bool, lyricsKept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray room = tagRoom(baseTags());
    QVERIFY(writeFile(path, room + MpegAudio));
    SongTags tags = fullTags();
    if (coverTimesRoom > 0)
        tags.cover = QByteArray(coverTimesRoom * room.size(), 'c');
    if (lyricsTimesRoom > 0)
        tags.lyrics = QString(lyricsTimesRoom * room.size(), QLatin1Char('l'));

    QCOMPARE(writeSongTags(path, tags), TagOutcome::Written);

    QCOMPARE(QFile(path).size(), room.size() + MpegAudio.size());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().mid(room.size()), MpegAudio);
    const TagFields back = readTagFields(path);
    QCOMPARE(back.albumArtists, QStringLiteral("群星|乙"));
    QCOMPARE(back.year, QStringLiteral("2019"));
    QCOMPARE(back.disc, QStringLiteral("1/2"));
    QCOMPARE(back.lyrics, lyricsKept ? tags.lyrics : QStringLiteral("-"));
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

    const TagFields back = readTagFields(path);
    QCOMPARE(back.albumArtists, QStringLiteral("群星|乙"));
    QCOMPARE(back.cover, tags.cover);
    const QByteArray name = QFile::encodeName(path);
    TagLib::MPEG::File file(name.constData(), false);
    QCOMPARE(file.ID3v2Tag()->frameList("APIC").size(), 2u);
    QCOMPARE(file.ID3v2Tag()->frameList("TPE2").size(), 1u);
}

QTEST_MAIN(TestSongTagFields)
#include "tst_songtagfields.moc"
