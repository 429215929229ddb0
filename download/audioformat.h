// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file name ending of audio that begins with these bytes (the first eight are enough):
// ".flac" after "fLaC", ".m4a" for an MP4 file (its first box is "ftyp"), ".mp3" for MPEG audio,
// an ID3v2 tag and anything else, which is saved as served.
QString audioExtension(const QByteArray &start);

// Whether the extension is that of a lossless container, tagged in its own way and never with ID3.
bool isFlacOrM4a(const QString &extension);

// Every ending audioExtension() gives: the endings of the song files the program saves.
const QStringList &songFileExtensions();
