// SPDX-License-Identifier: MIT
#pragma once

#include "service/songrecord.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// What a saved song's file carries: its cover's bytes and its LRC lyrics, each empty for none.
struct SavedExtras
{
    QByteArray cover;
    QString lyrics;
};
// Reads them from the file; called off the GUI thread.
using SavedExtrasReader = std::function<SavedExtras(const QString &file)>;

// The cover and the lyrics of the playing song, for the desktop's media controls: asked for once
// the song starts, each only when its setting is on. The cover comes from the song's album facts
// or, when the list gave none, the song detail, and is kept in the cover cache; the lyrics lose
// their time stamps. Files and texts are handled off the GUI thread; the answer of a song that
// has since given way to another is dropped. A song played from its saved file asks nothing: what
// the file carries is read by the reader the window sets, and without one it has none.
class SongExtras : public QObject
{
    Q_OBJECT

public:
    SongExtras(QNetworkAccessManager *network, QObject *parent = nullptr);

    // A new song: what the last one had goes, and its requests with it. savedFile: the file it
    // plays from, empty when it streams.
    void fetchFor(const ListedSong &song, const QString &savedFile = QString());
    void setSavedExtrasReader(SavedExtrasReader reader) { m_readSaved = std::move(reader); }
    // The cover's file, empty until it is known.
    QString coverFile() const { return m_coverFile; }
    // The lyrics without time stamps, empty until they are known.
    QString lyrics() const { return m_lyrics; }

signals:
    void changed();

private:
    QNetworkReply *ask(const QUrl &url, qint64 maxBytes);
    void askDetail(int token, const QString &songId);
    void askCover(int token, const QString &address);
    void takeCover(int token, const QString &address, QNetworkReply *reply);
    void takeLyrics(int token, QNetworkReply *reply);
    void dropRequests();
    void readSaved(int token, const QString &file);

    QNetworkAccessManager *m_network;
    QList<QPointer<QNetworkReply>> m_replies;
    SavedExtrasReader m_readSaved;
    int m_token = 0;
    QString m_coverFile;
    QString m_lyrics;
};
