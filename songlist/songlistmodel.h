// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QAbstractListModel>
#include <QVector>

// One row of the list: the song as the answer listed it, and what the row shows of it. The
// record's page and media addresses stay empty: they follow from the id when the row is read.
struct SongRow
{
    ListedSong song;
    QString failure;
    int progress = ProgressNone;
    int retry = 0;
    qint8 source = 0;
    bool queued = false;
    bool nowPlaying = false;
};

// Sets what the role shows of the row; false when it already showed that, or the role is the
// answer's own (SongRole, ArtistNamesRole, AlbumFactsRole) or none of the list's. An invalid value clears a mark.
bool setRowRole(SongRow &row, int role, const QVariant &value);

// The songs on screen, a compact record a row, answering the roles of itemdata.h. Display,
// screen-reader and tool tip texts are left to the filter model in front of it.
class SongListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit SongListModel(QObject *parent = nullptr);
    // The rows are freed on a worker: 10,000 of them would hold the window a few milliseconds.
    ~SongListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // As setRowRole; a change is announced for the row and role alone.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QMap<int, QVariant> itemData(const QModelIndex &index) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void reserve(int rows) { m_rows.reserve(rows); }
    void appendRows(const QVector<SongRow> &rows);
    const SongRow &row(int row) const { return m_rows.at(row); }

private:
    QVector<SongRow> m_rows;
};
