// SPDX-License-Identifier: MIT
#include "songlist/songfiltermodel.h"

#include "songlist/itemdata.h"
#include "songlist/songrowtext.h"

SongFilterModel::SongFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

QVariant SongFilterModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::AccessibleTextRole || !index.isValid())
        return QSortFilterProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    return songRowText(itemDataFromVariant(source.data(SongRole)), source.data(ProgressRole).toUInt(),
                       source.data(RetryRole).toInt());
}
