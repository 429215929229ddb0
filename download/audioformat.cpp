// SPDX-License-Identifier: MIT
#include "download/audioformat.h"

namespace {
const QString Flac = QStringLiteral(".flac");
const QString M4a = QStringLiteral(".m4a");
const QString Mp3 = QStringLiteral(".mp3");
} // namespace

QString audioExtension(const QByteArray &start)
{
    if (start.startsWith("fLaC"))
        return Flac;
    // An MP4 box: a 32-bit size (at least its own 8-byte header), then its type.
    if (start.size() >= 8 && start.mid(4, 4) == "ftyp") {
        const auto byte = [&start](int at) { return quint32(static_cast<unsigned char>(start.at(at))); };
        const quint32 size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (size >= 8)
            return M4a;
    }
    return Mp3;
}

const QStringList &songFileExtensions()
{
    static const QStringList extensions{Mp3, Flac, M4a};
    return extensions;
}

bool isFlacOrM4a(const QString &extension)
{
    return extension == Flac || extension == M4a;
}
