// SPDX-License-Identifier: MIT
// The kind of audio a body's first bytes tell, and the file name ending it gets.
#include "download/audioformat.h"
#include "download/savedsongs.h"

#include <QTest>

// Checks how a body's first bytes are turned into a file name ending, and that the saved files are
// recognised by that ending later. One table pairs byte samples, real starts as well as near
// misses, with the ending and with whether they open with an MPEG frame; every row also goes
// through the related functions, so that they cannot drift apart. The last slot joins the known
// endings to song names and asks the folder's name checks about them.
class TestAudioFormat : public QObject
{
    Q_OBJECT

private slots:
    void audioExtensions_data();
    void audioExtensions();
    void savedEndings();
};

void TestAudioFormat::audioExtensions_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("extension"); // empty: no audio
    QTest::addColumn<bool>("mpegFrame"); // a layer I-III frame, which takes an ID3 tag
    // The length is given because the bytes hold zeros; without it the array would end at the
    // first one, after 10 of the 16 bytes.
    const QByteArray asf("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16);
    // Stops before the DocType, which tells Matroska from WebM; the rows below append one or the
    // other.
    const QByteArray ebml("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\xf7\x81\x01\x42\xf2\x81\x04\x42\xf3\x81\x08", 21);
    QTest::newRow("MPEG-1 layer III frame") << QByteArray("\xff\xfb\x90\x64\0\0\0\0", 8) << ".mp3" << true;
    QTest::newRow("MPEG-2 layer III frame") << QByteArray("\xff\xf3\x48\xc4\0\0\0\0", 8) << ".mp3" << true;
    QTest::newRow("MPEG-1 layer II frame") << QByteArray("\xff\xfd\x90\x04\0\0\0\0", 8) << ".mp3" << true;
    // AAC frames open much like MPEG ones and share the ending .mp3, but they are no layer I-III
    // frame. The ending alone therefore does not tell whether isMpegAudioFrame() holds.
    QTest::newRow("ADTS AAC, MPEG-4") << QByteArray("\xff\xf1\x50\x80\x02\x1f\xfc", 7) << ".mp3" << false;
    QTest::newRow("ADTS AAC, MPEG-2") << QByteArray("\xff\xf9\x90\x64\0\0\0", 7) << ".mp3" << false;
    // Here the tag comes first and not a frame, so the ending is .mp3 while the frame check says
    // no.
    QTest::newRow("ID3v2 tag") << QByteArray("ID3\x04\0\0\0\0\0\0", 10) << ".mp3" << false;
    QTest::newRow("FLAC") << QByteArray("fLaC\0\0\0\x22", 8) << ".flac" << false;
    QTest::newRow("FLAC marker only") << QByteArray("fLaC") << ".flac" << false;
    // The literal is split because a hex escape takes in every hex digit after it: the "f" of
    // "ftyp" would become part of \x20.
    QTest::newRow("MP4 ftyp box") << QByteArray("\0\0\0\x20" "ftypM4A ", 12) << ".m4a" << false;
    QTest::newRow("MP4 ftyp box of another brand") << QByteArray("\0\0\0\x18" "ftypmp42", 12) << ".m4a" << false;
    QTest::newRow("Ogg page") << QByteArray("OggS\0\x02\0\0\0\0\0\0\0\0", 14) << ".ogg" << false;
    QTest::newRow("RIFF WAVE") << QByteArray("RIFF\x24\x08\0\0WAVEfmt ", 16) << ".wav" << false;
    QTest::newRow("ASF header") << asf + QByteArray(8, '\0') << ".wma" << false;
    QTest::newRow("Matroska, DocType held") << ebml + QByteArray("\x42\x82\x88matroska", 11) << ".mka" << false;
    QTest::newRow("WebM, DocType held") << ebml + QByteArray("\x42\x82\x84webm", 7) << ".webm" << false;
    // With the DocType out of reach the ending falls back to .mka. The same happens to a WebM
    // sample cut to AudioSniffBytes, the one difference audioExtensions() allows for.
    QTest::newRow("EBML, DocType beyond the bytes") << ebml.left(16) << ".mka" << false;
    QTest::newRow("APE") << QByteArray("MAC \x96\x0f\0\0", 8) << ".ape" << false;
    QTest::newRow("WavPack") << QByteArray("wvpk\x20\0\0\0", 8) << ".wv" << false;

    // Not audio: what was taken for MP3 before.
    QTest::newRow("text") << QByteArray("This body is no MPEG audio, line 0.\n") << "" << false;
    QTest::newRow("HTML") << QByteArray("<html><body>busy</body></html>") << "" << false;
    QTest::newRow("random bytes") << QByteArray("\x3c\x91\x07\xe2\x5a\x18\xcd\x44\x9b\x02\x6e\xf1\x83\x27\xb8\x50", 16) << "" << false;
    QTest::newRow("zeros") << QByteArray(16, '\0') << "" << false;
    QTest::newRow("nothing") << QByteArray() << "" << false;
    // Short, or one byte off a signature.
    QTest::newRow("frame sync alone") << QByteArray("\xff\xfb", 2) << "" << false;
    // The sync bits are not enough: the header fields after them must hold legal values too, or
    // random data would often pass as MP3.
    QTest::newRow("frame sync, bad bit rate") << QByteArray("\xff\xfb\xf0\x64", 4) << "" << false;
    QTest::newRow("frame sync, reserved version") << QByteArray("\xff\xeb\x90\x64", 4) << "" << false;
    QTest::newRow("ADTS, reserved sampling rate") << QByteArray("\xff\xf1\x3c\x80", 4) << "" << false;
    // A box counts its own 8 byte header in its size, so a size of 4 cannot be right, although the
    // type reads ftyp.
    QTest::newRow("ftyp with a size below its header") << QByteArray("\0\0\0\x04" "ftypM4A ", 12) << "" << false;
    QTest::newRow("MP4 box that is not ftyp first") << QByteArray("\0\0\0\x20" "moovxxxx", 12) << "" << false;
    QTest::newRow("cut before the box type") << QByteArray("\0\0\0\x20" "fty", 7) << "" << false;
    QTest::newRow("flac in lower case") << QByteArray("flac\0\0\0\0", 8) << "" << false;
    // RIFF is a container for other things too; the form at byte 8 must be WAVE.
    QTest::newRow("RIFF of another kind") << QByteArray("RIFF\x24\x08\0\0AVI LIST", 16) << "" << false;
    QTest::newRow("RIFF cut before its form") << QByteArray("RIFF\x24\x08", 6) << "" << false;
    QTest::newRow("ASF GUID cut short") << asf.left(12) << "" << false;
    // Full length with only the 16th byte changed: the whole GUID has to be compared, not just its
    // beginning.
    QTest::newRow("ASF GUID, last byte off") << asf.left(15) + '\x6d' << "" << false;
    QTest::newRow("Ogg in lower case") << QByteArray("oggs\0\x02\0\0", 8) << "" << false;
    QTest::newRow("ID3 cut short") << QByteArray("ID") << "" << false;
}

void TestAudioFormat::audioExtensions()
{
    QFETCH(QByteArray, start);
    QFETCH(QString, extension);
    QFETCH(bool, mpegFrame);
    QCOMPARE(audioExtension(start), extension);
    QCOMPARE(isMpegAudioFrame(start), mpegFrame);
    // Compared with the expected ending, so the rows without audio check that an empty ending is
    // refused.
    QCOMPARE(isFlacOrM4a(extension), extension == ".flac" || extension == ".m4a");
    // No more than the bytes held before the kind is judged are needed.
    QCOMPARE(audioExtension(start.left(AudioSniffBytes)), extension == ".webm" ? QStringLiteral(".mka") : extension);
    if (!extension.isEmpty())
        QVERIFY(songFileExtensions().contains(extension));
}

// A song saved under any ending the sniffer gives is a song file of the folder.
void TestAudioFormat::savedEndings()
{
    DownloadTask song;
    song.id = QStringLiteral("1");
    song.artists = QStringLiteral("A");
    song.name = QStringLiteral("B");
    for (const QString &extension : songFileExtensions()) {
        QVERIFY2(isSongFileName(QStringLiteral("A-  B") + extension), qPrintable(extension));
        // With true as the last argument, only the name marked "(HD)" is the song's own; the next
        // line checks that the unmarked name is not.
        QVERIFY2(isOwnSongFileName(QStringLiteral("A-  B(HD)") + extension, song, true), qPrintable(extension));
        QVERIFY2(!isOwnSongFileName(QStringLiteral("A-  B") + extension, song, true), qPrintable(extension));
    }
    // Written out by hand: an ending dropped from songFileExtensions() would simply be skipped by
    // the loop above.
    for (const char *name : {"A-  B.ogg", "A-  B.wav", "A-  B.wma", "A-  B.mka", "A-  B.webm", "A-  B.ape", "A-  B.wv"})
        QVERIFY2(isSongFileName(QLatin1String(name)), name);
    QVERIFY(!isSongFileName(QStringLiteral("log.txt")));
    // The name must end in a song's ending; having one further in is not enough.
    QVERIFY(!isSongFileName(QStringLiteral("A-  B.mp3.part")));
}

QTEST_APPLESS_MAIN(TestAudioFormat)
#include "tst_audioformat.moc"
