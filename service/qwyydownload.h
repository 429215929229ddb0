// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QList>
#include <QObject>

// One keyword search; the constructor returns when the answer has been read.
class QWyyDownload : public QObject
{
    Q_OBJECT

public:
    QWyyDownload(const QString &keyword, int offset, int limit);

    const QList<ListedSong> &results() const;

private:
    QList<ListedSong> m_results;
};
