// SPDX-License-Identifier: MIT
#include "download/audioformat.h"

namespace {
const QString Flac = QStringLiteral(".flac");
const QString M4a = QStringLiteral(".m4a");
const QString Mp3 = QStringLiteral(".mp3");
const QString Ogg = QStringLiteral(".ogg");
const QString Wav = QStringLiteral(".wav");
const QString Wma = QStringLiteral(".wma");
const QString Mka = QStringLiteral(".mka");
const QString Webm = QStringLiteral(".webm");
const QString Ape = QStringLiteral(".ape");
const QString Wv = QStringLiteral(".wv");

uint byteAt(const QByteArray &bytes, int at)
{
    return quint8(bytes.at(at));
}

// An ADTS header: a 12-bit sync, layer 0 and a sampling frequency index that is not reserved.
bool isAdtsFrame(const QByteArray &start)
{
    return start.size() >= 4 && byteAt(start, 0) == 0xff && (byteAt(start, 1) & 0xf6) == 0xf0
        && ((byteAt(start, 2) >> 2) & 0xf) < 13;
}

bool isMp4(const QByteArray &start)
{
    // A box: a 32-bit size (at least its own 8-byte header), then its type.
    if (start.size() < 8 || start.mid(4, 4) != "ftyp")
        return false;
    const quint32 size = byteAt(start, 0) << 24 | byteAt(start, 1) << 16 | byteAt(start, 2) << 8 | byteAt(start, 3);
    return size >= 8;
}

// Matroska's EBML header names its DocType ("webm" or "matroska") a few elements in; a WebM file
// whose DocType lies beyond the bytes held is named as Matroska, which it also is.
QString matroskaExtension(const QByteArray &start)
{
    return start.contains(QByteArray("\x42\x82\x84webm", 7)) ? Webm : Mka;
}
} // namespace

bool isMpegAudioFrame(const QByteArray &start)
{
    if (start.size() < 4)
        return false;
    // The sync bits, then no reserved version, layer, bit rate or sample rate.
    const uint second = byteAt(start, 1);
    const uint third = byteAt(start, 2);
    return byteAt(start, 0) == 0xff && (second & 0xe0) == 0xe0 && ((second >> 3) & 3) != 1 && ((second >> 1) & 3) != 0
        && (third >> 4) != 15 && ((third >> 2) & 3) != 3;
}

QString audioExtension(const QByteArray &start)
{
    static const QByteArray AsfHeader("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16);
    if (start.startsWith("ID3") || isMpegAudioFrame(start) || isAdtsFrame(start))
        return Mp3;
    if (start.startsWith("fLaC"))
        return Flac;
    if (isMp4(start))
        return M4a;
    if (start.startsWith("OggS"))
        return Ogg;
    if (start.startsWith("RIFF") && start.mid(8, 4) == "WAVE")
        return Wav;
    if (start.startsWith(AsfHeader))
        return Wma;
    if (start.startsWith("\x1a\x45\xdf\xa3"))
        return matroskaExtension(start);
    if (start.startsWith("MAC "))
        return Ape;
    if (start.startsWith("wvpk"))
        return Wv;
    return QString();
}

const QStringList &songFileExtensions()
{
    static const QStringList extensions{Mp3, Flac, M4a, Ogg, Wav, Wma, Mka, Webm, Ape, Wv};
    return extensions;
}

bool isFlacOrM4a(const QString &extension)
{
    return extension == Flac || extension == M4a;
}
