// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The body's first bytes that are held back until its kind is judged: enough for the longest
// signature, the 16 bytes of ASF's header GUID. A shorter body is judged whole once it has ended.
constexpr int AudioSniffBytes = 16;

// The file name ending of audio that begins with these bytes; empty when they begin as no audio
// container or stream known here. ".mp3" for MPEG audio frames (ADTS AAC among them) and an ID3v2
// tag, ".flac" after "fLaC", ".m4a" for MP4 (its first box is "ftyp"), ".ogg", ".wav" (RIFF WAVE),
// ".wma" (ASF), ".webm" or ".mka" (Matroska, by a DocType within the bytes), ".ape", ".wv".
QString audioExtension(const QByteArray &start);

// Whether the bytes begin with an MPEG audio frame header of layer I, II or III (no ADTS).
bool isMpegAudioFrame(const QByteArray &start);

// Whether the extension is that of a lossless container, tagged in its own way and never with ID3.
bool isFlacOrM4a(const QString &extension);

// Every ending audioExtension() gives: the endings of the song files the program saves.
const QStringList &songFileExtensions();
