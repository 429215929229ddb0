// SPDX-License-Identifier: MIT
#pragma once

#include <QSortFilterProxyModel>

// The source filter between the song model and listView. It also answers what a screen
// reader reads of a row and a failed row's tool tip, composed from the row's record, progress
// and failure each time it is asked,
// so the song model's items keep their three roles and nothing is stored twice.
class SongFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SongFilterModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
