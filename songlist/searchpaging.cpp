// SPDX-License-Identifier: MIT
#include "songlist/searchpaging.h"

// Tracks a paged search: the constructor and later pages all go through takePage(), which drops
// repeats, moves the offset and decides whether more follows.
SearchPaging::SearchPaging(const QString &keyword, const QList<ListedSong> &firstPage, qint64 songCount)
    : m_keyword(keyword)
    , m_songCount(songCount)
    , m_done(false)
{
    // The first page is listed as it came, repeats included.
    takePage(firstPage);
}

QList<ListedSong> SearchPaging::takePage(const QList<ListedSong> &page)
{
    // The first page, shared rather than copied song by song: a search may answer 10,000 at once.
    const bool first = m_nextOffset == 0;
    QList<ListedSong> fresh = first ? page : QList<ListedSong>();
    if (first)
        m_listedIds.reserve(page.size());
    for (const ListedSong &song : page) {
        if (!first && !m_listedIds.contains(song.record.id))
            fresh.append(song);
        m_listedIds.insert(song.record.id);
    }
    m_nextOffset += PageSize;
    // A later page of songs listed already says nothing of what comes after it: a service that
    // repeats its list for any offset would be asked for ever.
    m_done = page.size() < PageSize || (m_songCount >= 0 && m_nextOffset >= m_songCount) || fresh.isEmpty();
    return fresh;
}
