// SPDX-License-Identifier: MIT
#include "songlist/songfiltermodel.h"

#include "songlist/itemdata.h"
#include "songlist/songrowtext.h"

// Filters the song model and composes two texts per row, the accessible text and the tool tip,
// from the source row's roles; other roles pass through to the base class.
SongFilterModel::SongFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

QVariant SongFilterModel::data(const QModelIndex &index, int role) const
{
    if ((role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) || !index.isValid())
        return QSortFilterProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const ItemData record = itemDataFromVariant(source.data(SongRole));
    const QStringList artistNames = source.data(ArtistNamesRole).toStringList();
    const QString failure = source.data(FailureRole).toString();
    // The tool tip takes progress only as a yes or no: whether it equals ProgressBarWidth.
    if (role == Qt::ToolTipRole)
        return songToolTip(record, artistNames, failure, source.data(ProgressRole).toUInt() == uint(ProgressBarWidth));
    // Roles that are not set convert to 0, an empty string or false.
    const QString text = songRowText(record, artistNames, source.data(ProgressRole).toUInt(),
                                     source.data(RetryRole).toInt(), failure, source.data(QueuedRole).toBool());
    return source.data(NowPlayingRole).toBool() ? nowPlayingRowText(text) : text;
}
