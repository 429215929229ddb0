// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The front cover a saved song carries: the picture's bytes and their MIME type, "image/jpeg" or
// "image/png"; empty bytes for none.
struct CoverPicture
{
    QByteArray bytes;
    QByteArray mimeType;
    // Why a picture is not embedded, for the trace line; empty when it is.
    QString refusal;
};

// The cover as it is served past these is not worth reading, and one announcing more pixels than
// this would take gigabytes to decode.
constexpr qint64 MaxCoverBytes = qint64(8) << 20;
constexpr int MaxCoverSide = 10000;
// Embedded as it came up to these; a larger one is scaled to ScaledCoverSide on its long side.
constexpr qint64 MaxKeptCoverBytes = qint64(1) << 20;
constexpr int MaxKeptCoverSide = 1500;
constexpr int ScaledCoverSide = 1000;

// The picture the cover address served, as the song embeds it: a JPEG or PNG (told by its first
// bytes) within the kept bounds as it came, a larger one as a baseline JPEG of at most
// ScaledCoverSide pixels on its long side (never enlarged), anything else none. The size its
// header announces is read before any decoding; the picture is decoded whole all the same, so a
// truncated one is none. Takes up to some 100 ms for a large picture: call it off the GUI thread.
CoverPicture coverPictureOf(const QByteArray &served);
