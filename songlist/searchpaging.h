// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QList>
#include <QSet>
#include <QString>

// Where a keyword search's list goes on: the offset of the next page of 30, and when there is
// none (a page short of 30, a later page with no song not listed yet, or the service's song
// count reached). No keyword: nothing to page.
class SearchPaging
{
public:
    static constexpr int PageSize = 30;

    SearchPaging() = default;
    // After the first page; songCount is -1 when the answer did not tell it.
    SearchPaging(const QString &keyword, const QList<ListedSong> &firstPage, qint64 songCount);

    const QString &keyword() const { return m_keyword; }
    int nextOffset() const { return m_nextOffset; }
    bool hasMore() const { return !m_done; }

    // Takes the page that answered nextOffset(), and gives its songs that are not listed yet,
    // in page order; from then on they are listed too.
    QList<ListedSong> takePage(const QList<ListedSong> &page);

private:
    QString m_keyword;
    int m_nextOffset = 0;
    qint64 m_songCount = -1;
    bool m_done = true;
    QSet<QString> m_listedIds;
};
