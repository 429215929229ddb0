// SPDX-License-Identifier: MIT
#pragma once

#include "service/hostsettings.h"
#include "service/songrecord.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// What a finished search or playlist reply came to, for the list and the line under it.
enum class ListOutcome {
    Songs,        // a good answer with songs
    NoSongs,      // a good answer without any
    NoPlaylist,   // a playlist answer that names no playlist: a code other than 200, no "result"
    Unreachable,  // no answer: the connection failed, was reset or stalled
    ServiceError, // an HTTP 5xx answer: the service failed, not the request
    Unreadable,   // an answer that is no song list: another HTTP error, no JSON, no "result", too large
};

enum class ListKind { Search, Playlist };

// How a reply ended, as read off the QNetworkReply.
struct ReplyEnd
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    int httpStatus = 0;
    bool tooLarge = false;
    // A body that came whole but does not decode (a broken compressed stream).
    bool undecodable = false;
    QByteArray body;

    static ReplyEnd of(QNetworkReply *reply);
};

struct ListAnswer
{
    ListOutcome outcome = ListOutcome::Unreadable;
    // Empty unless the outcome is Songs.
    QList<ListedSong> songs;
    // Why, in a few words, for the tool tip; empty for a good answer.
    QString detail;
    // A playlist answer's "result" -> "name"; empty when it gives none.
    QString playlistName;
    // A search answer's "result" -> "songCount"; -1 when it gives none.
    qint64 songCount = -1;
};

// Reads piece k of a split song array into its songs' places; false when the parser refuses it.
using PieceReader = std::function<bool(int piece)>;
// Reads every piece of so many by the reader given, at once on several threads or in turn, and
// tells of each whether it was read.
using PieceReading = std::function<QVector<bool>(int pieces, const PieceReader &read)>;
QVector<bool> readPiecesInTurn(int pieces, const PieceReader &read);

// An answer from this size on is split, given a way to read its pieces: its song array is parsed a
// piece at a time, the rest of it on its own.
constexpr int SplitAnswerBytes = 256 * 1024;

// Search replies are read as they come, playlist replies as UTF-8 text up to the first NUL.
// Whether split or not, an answer reads the same.
ListAnswer readListAnswer(const ReplyEnd &end, ListKind kind, const PieceReading &readPieces = {});
// A good body read split into pieceCount pieces (0: by its size); nothing when the body is one the
// split leaves to the whole parse: whatever the scanner does not expect, and any piece or rest the
// parser refuses.
std::optional<ListAnswer> readSplitAnswer(const QByteArray &body, ListKind kind, const PieceReading &readPieces,
                                          int pieceCount = 0);

// Whether two answers say the same, field by field, down to each song's album facts.
bool sameListAnswer(const ListAnswer &a, const ListAnswer &b);

// The line under the list for the outcome: short enough for its label, empty for songs.
QString listOutcomeText(ListOutcome outcome);
// The line's tool tip: the service host and the answer's detail, and for a host that cannot be
// reached the settings file and key that name it; empty for songs.
QString listOutcomeTip(const ListAnswer &answer, const HostSettings &settings);
