// SPDX-License-Identifier: MIT
#pragma once

#include "fuzzcheck.h"
#include "service/listanswer.h"

// The body read split, in a few pieces, says what the whole parse says of it, or is left to it.
inline void checkSplitReadsAsTheWhole(const QByteArray &body, ListKind kind)
{
    ReplyEnd end;
    end.body = body;
    const ListAnswer whole = readListAnswer(end, kind);
    for (const int pieces : {1, 2, 5}) {
        const std::optional<ListAnswer> split = readSplitAnswer(body, kind, readPiecesInTurn, pieces);
        FUZZ_CHECK(!split || sameListAnswer(*split, whole));
    }
}
