// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

class QNetworkReply;

// JSON answers (search, playlist, suggestions, the link proxy) are read whole into memory. The
// largest real one, a playlist of ten thousand tracks, is under 7 MiB.
constexpr qint64 MaxAnswerBytes = qint64(64) << 20;
// A compressed answer is inflated on the window's thread, some 3 ms a MiB: this bound keeps that
// near 50 ms (and within the fault table's 250 ms under the sanitizers on a loaded machine), at
// more than twice the largest real answer.
constexpr qint64 MaxInflatedAnswerBytes = qint64(16) << 20;

// Aborts the reply once its announced length or the body taken in so far passes maxBytes, so an
// answer far larger than any real one ends as a failed request instead of taking the memory.
void limitAnswerSize(QNetworkReply *reply, qint64 maxBytes = MaxAnswerBytes);

// Whether limitAnswerSize() aborted the reply: its error then says "cancelled", not why.
bool answerTooLarge(const QNetworkReply *reply);
