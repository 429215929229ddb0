// SPDX-License-Identifier: MIT
#pragma once

#include "download/attemptplan.h"
#include "service/songrecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// One queued download.
struct DownloadTask
{
    QString id;
    // Empty for the service's own media redirect of the song, which nearly every song has: a queue
    // of thousands then neither keeps nor journals thousands of addresses.
    QUrl mediaUrl;
    QString name;
    QString artists;
    // For the saved song's tag: the album and each artist on its own (the row's ArtistNamesRole).
    QString album;
    QStringList artistNames;
    // The album's artists, year, track, disc and cover address the service gave (AlbumFactsRole).
    AlbumFacts albumFacts;
    // Folder, name and quality suffix, fixed when the entry starts: a later toggle of the
    // switch or a new folder must not send the rest of a running transfer to another file,
    // nor its failure log line to another folder.
    QString folder;
    QString filePath;
    // Fixed when the song is asked for: with the song id it tells one queued download from another.
    bool highQuality = false;
    // The room for the tag in front of the audio in the partial file; empty when tags are off,
    // or once the audio turned out to take none (no MPEG, or FLAC or MP4).
    QByteArray tagRoom;
    // The audio's file name ending, found from its first bytes.
    QString extension = QStringLiteral(".mp3");
    // The attempt running or waited for, 1 to MaxAttempts.
    int attempt = 0;
    // Audio bytes in the partial file behind the room; a resumed transfer asks for the rest.
    qint64 heldAudio = 0;
    // The whole audio size an answer for this entry announced, -1 until one did, and that answer's
    // validator: a resumed request sends it as If-Range, so that a song changed meanwhile comes whole.
    qint64 audioTotal = -1;
    QByteArray validator;
    // The imported playlist whose list the song was chosen from (empty for a search's list), and
    // the song's row there: the playlist file lists its songs in the list's order.
    QString playlist;
    int listRow = -1;
    // The duration text the list showed, for the playlist file.
    QString duration;
    // How the entry ended: saved now or found saved before, or failed; for what its batch leaves.
    bool saved = false;
    bool failed = false;
};

// Only Qt's implicitly shared types and plain values: a queue of thousands grows by moving bytes.
Q_DECLARE_TYPEINFO(DownloadTask, Q_MOVABLE_TYPE);

// The running audio GET of one entry.
struct RunningTransfer
{
    // The Range start it sent, 0 for none.
    qint64 requestedStart = 0;
    // Whether its head has been read, and so what its body bytes are for.
    bool headRead = false;
    BodyUse bodyUse = BodyUse::Discard;
    // Body bytes it has delivered.
    qint64 bodyBytes = 0;
    // A chunk could not be stored: the entry fails, without another attempt.
    bool writeFailed = false;
    // The first bytes of the audio, held until there are enough to judge its kind by.
    QByteArray audioStart;
    // They were of no audio kind: the entry fails, without another attempt.
    bool notAudio = false;
    // Its partial file is being made; the body waits, and so does the end of the reply.
    bool making = false;
    bool endedWhileMaking = false;
};
