// SPDX-License-Identifier: MIT
#include "songlist/songlistmodel.h"

#include "service/serviceaddress.h"

#include <QThreadPool>

#include <utility>

namespace {
// Keeps the song list as plain SongRow values in one vector and serves them to views by role.
// Writes go through setData() to setRowRole(), where change() reports whether a field got a new
// value, and only then is dataChanged emitted. Reads go through data(), which builds the song's
// two addresses on each call. Rows are added in blocks at the end by appendRows().
template<typename Field>
bool change(Field &field, Field next)
{
    if (field == next)
        return false;
    field = std::move(next);
    return true;
}
} // namespace

// Works on a bare row and emits nothing, so telling the views is left to the caller. Roles without
// a case here, such as SongRole, leave the row as it is and give false.
bool setRowRole(SongRow &row, int role, const QVariant &value)
{
    switch (role) {
    case SourceRole:
        return change(row.source, qint8(value.toInt()));
    case ProgressRole:
        // An invalid value clears the progress to ProgressNone; toInt() alone would make it 0.
        return change(row.progress, value.isValid() ? value.toInt() : int(ProgressNone));
    case NowPlayingRole:
        return change(row.nowPlaying, value.toBool());
    case RetryRole:
        return change(row.retry, value.toInt());
    case FailureRole:
        return change(row.failure, value.toString());
    case QueuedRole:
        return change(row.queued, value.toBool());
    default:
        return false;
    }
}

SongListModel::SongListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

SongListModel::~SongListModel()
{
    if (m_rows.isEmpty())
        return;
    // Shared texts are counted atomically, so the last copy may go on any thread.
    QThreadPool::globalInstance()->start([rows = std::exchange(m_rows, {})]() mutable { rows = {}; });
}

int SongListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent counts none.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant SongListModel::data(const QModelIndex &index, int role) const
{
    // Also refuses another model's index and a row past the end, which keeps at() below within
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const SongRow &row = m_rows.at(index.row());
    switch (role) {
    case SourceRole:
        return int(row.source);
    case SongRole: {
        // Two addresses a row would cost as much as the rest of its texts.
        ItemData record = row.song.record;
        record.pageUrl = songPageAddress(record.id);
        record.mediaUrl = mediaRedirectAddress(record.id);
        return QVariant::fromValue(record);
    }
    case ProgressRole:
        return row.progress;
    case ArtistNamesRole:
        return row.song.artistNames;
    case AlbumFactsRole:
        return QVariant::fromValue(row.song.albumFacts);
    // Unset marks read as nothing, as they did when a row stored only the roles it was given.
    case NowPlayingRole:
        return row.nowPlaying ? QVariant(true) : QVariant();
    case RetryRole:
        return row.retry != 0 ? QVariant(row.retry) : QVariant();
    case FailureRole:
        return row.failure.isEmpty() ? QVariant() : QVariant(row.failure);
    case QueuedRole:
        return row.queued ? QVariant(true) : QVariant();
    default:
        return QVariant();
    }
}

bool SongListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    if (setRowRole(m_rows[index.row()], role, value))
        emit dataChanged(index, index, {role});
    // True means the index was good, even if the value was the same or the role cannot be written.
    return true;
}

QMap<int, QVariant> SongListModel::itemData(const QModelIndex &index) const
{
    QMap<int, QVariant> roles;
    // A role added to data() has to be added here too, or it is missing from the map.
    for (const int role : {SourceRole, SongRole, ProgressRole, ArtistNamesRole, AlbumFactsRole, NowPlayingRole, RetryRole,
                           FailureRole, QueuedRole}) {
        const QVariant value = data(index, role);
        if (value.isValid())
            roles.insert(role, value);
    }
    return roles;
}

Qt::ItemFlags SongListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void SongListModel::appendRows(const QVector<SongRow> &rows)
{
    // An empty block would announce a last row before its first.
    if (rows.isEmpty())
        return;
    // Both ends are inclusive and taken before the append: 30 rows added to 60 are announced as 60
    // to 89.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + rows.size() - 1);
    m_rows.append(rows);
    endInsertRows();
}
