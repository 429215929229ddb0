// SPDX-License-Identifier: MIT
#include "songlist/searchsonglist.h"

#include "service/serviceaddress.h"
#include "service/trace.h"

// Builds the playlist's request address once, in the constructor; url() hands out copies of the
// stored result.
SearchSongList::SearchSongList(const QString &playlistId)
{
    const QString address = playlistDetailAddress(playlistId);
    qCDebug(quavelTrace) << address;
    m_url = serviceUrl(address);
}

QUrl SearchSongList::url() const
{
    return m_url;
}
