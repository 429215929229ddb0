// SPDX-License-Identifier: MIT
#pragma once

#include "download/coverpicture.h"
#include "service/songrecord.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVector>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
struct FetchShared;

// The covers of one batch, fetched once per address and made fit for a tag off the GUI thread.
class BatchCovers : public QObject
{
    Q_OBJECT

public:
    using Taker = std::function<void(const CoverPicture &)>;
    explicit BatchCovers(QObject *parent = nullptr);

    // Calls taker on this thread, never before fetch returns, with the cover at the address (no
    // bytes for none), unless context is gone by then.
    void fetch(QNetworkAccessManager *network, const QString &address, QObject *context, Taker taker);
    // The batch ended: the next asks again, and what is on its way is dropped.
    void clear();

private:
    struct Entry
    {
        bool done = false;
        CoverPicture cover;
        QVector<QPair<QPointer<QObject>, Taker>> waiting;
    };
    void take(const QString &address, const CoverPicture &cover);

    QHash<QString, Entry> m_entries;
    // The covers kept, oldest first, and their bytes: the batch's memory stays bounded.
    QStringList m_kept;
    qint64 m_keptBytes = 0;
    // A clear() while a cover is on its way makes its answer one of the batch before.
    quint64 m_generation = 0;
    // One cover made fit at a time: the memory of a batch is that of one picture being scaled.
    QThreadPool m_scaler;
};

// What a song to be saved gets beside its audio.
struct EntryExtras
{
    AlbumFacts facts;
    CoverPicture cover;
    QString lyrics; // the LRC text, empty for none
};

// Asks for what the song's list entry lacks of its album (the detail), its cover and its lyrics,
// as [download] cover and lyrics (and writeTags, for the cover) allow; each that fails or is
// unreadable leaves its part empty, with a trace line, and fails nothing.
class ExtrasFetch : public QObject
{
    Q_OBJECT

public:
    ExtrasFetch(FetchShared *shared, const QString &songId, const AlbumFacts &facts, QObject *parent = nullptr);
    // ready() follows, unless there is nothing to ask for: then isReady() at once.
    void begin();
    bool isReady() const { return m_pending == 0; }
    const EntryExtras &extras() const { return m_extras; }

signals:
    void ready();

private:
    // Runs send at once, or once the host of url no longer asks to be left alone.
    void whenHostFree(const QUrl &url, std::function<void()> send);
    void get(const QUrl &url, qint64 maxBytes, void (ExtrasFetch::*answered)(QNetworkReply *));
    void takeDetail(QNetworkReply *reply);
    void takeLyrics(QNetworkReply *reply);
    void fetchCover();
    void done();

    FetchShared *m_shared;
    QString m_songId;
    EntryExtras m_extras;
    bool m_wantsCover = false;
    int m_pending = 0;
};
