// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QUrl>

// The address of one playlist load.
class SearchSongList : public QObject
{
    Q_OBJECT

public:
    explicit SearchSongList(const QString &playlistId);

    QUrl url() const;

private:
    QUrl m_url;
};
