// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QVector>

#include <optional>

// Where the song array of a list answer ("result" -> member) lies in the body, and each of its
// elements, so that a large answer is parsed a piece at a time on several threads.
struct SongArraySplit
{
    int arrayBegin = 0; // at its '['
    int arrayEnd = 0;   // just past its ']'
    // Element k spans [elementBegins[k], elementEnds[k]).
    QVector<int> elementBegins;
    QVector<int> elementEnds;
};

// The scanner follows strings and brackets only; the parser checks the rest, each piece and the
// body without the array. It gives up on whatever might make the pieces read otherwise than the
// whole: a NUL, "result" or the member twice, an escape in a key on the way, an object or array
// unclosed or closed by the other bracket, a stray comma or colon, nesting the parser would
// refuse whole.
std::optional<SongArraySplit> splitSongArray(const QByteArray &body, QLatin1String member);

// The body with the array left empty, for what the answer tells beside its songs.
QByteArray bodyWithoutSongArray(const QByteArray &body, const SongArraySplit &split);
// The elements first to last - 1 as a JSON array of their own, their bytes as the body has them.
QByteArray songArrayPiece(const QByteArray &body, const SongArraySplit &split, int first, int last);
