// SPDX-License-Identifier: MIT
#pragma once

#include <QSortFilterProxyModel>

// The source filter between the song model and listView. It also answers what a screen
// reader reads of a row and the row's tool tip, composed from the row's record, artists,
// progress and failure each time it is asked, so nothing is stored twice.
class SongFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SongFilterModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
