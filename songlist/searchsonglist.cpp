// SPDX-License-Identifier: MIT
#include "songlist/searchsonglist.h"

#include "service/serviceaddress.h"

#include <QDebug>

SearchSongList::SearchSongList(const QString &playlistId)
{
    const QString address = playlistDetailAddress(playlistId);
    qDebug() << address;
    m_url = serviceUrl(address);
}

QUrl SearchSongList::url() const
{
    return m_url;
}
