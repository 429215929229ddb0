// SPDX-License-Identifier: MIT
#include "service/listanswer.h"

#include "service/answerbody.h"
#include "service/bodytext.h"
#include "service/networksetup.h"
#include "service/songarraysplit.h"
#include "service/songjson.h"
#include "service/wholebody.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <utility>

namespace {
// Turns a finished network reply into the outcome, songs and status texts for a song list.
// ReplyEnd::of() first copies what is needed off the reply, so readListAnswer() works on plain
// values alone. That function checks from the transport inwards, and the first check that fails
// decides the outcome, which listOutcomeText() and listOutcomeTip() then put into words. The texts
// written here are looked up under the "MainWindow" translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Connection, time-out and proxy failures: no answer came. HTTP and content errors are answers.
bool isConnectionError(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

ListAnswer failed(ListOutcome outcome, const QString &detail)
{
    ListAnswer answer;
    answer.outcome = outcome;
    answer.detail = detail;
    return answer;
}

ListAnswer unreadable(const QString &detail)
{
    return failed(ListOutcome::Unreadable, detail);
}

constexpr int AnswerCodeOk = 200;
// A piece of a split answer: about as much as a thread parses in a few milliseconds.
constexpr int SplitPieceBytes = 64 * 1024;
constexpr int MaxSplitPieces = 256;

// A playlist answer is UTF-8 text up to its first NUL. Text the parser takes is parsed as it is;
// only one it refuses for its UTF-8 is decoded and encoded again first, which turns the bad
// sequences into U+FFFD: for a good answer that round trip would cost half as much as the parse.
QJsonDocument playlistDocument(const QByteArray &body)
{
    const int nul = body.indexOf('\0');
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(nul < 0 ? body : QByteArray::fromRawData(body.constData(), nul), &error);
    if (error.error != QJsonParseError::IllegalUTF8String)
        return document;
    return QJsonDocument::fromJson(utf8UpToNul(body).toUtf8());
}

QLatin1String songMember(ListKind kind)
{
    return kind == ListKind::Search ? QLatin1String("songs") : QLatin1String("tracks");
}

// The piece's songs, written to their places from out on; false when the parser refuses it.
bool readPieceSongs(const QByteArray &piece, int songs, ListKind kind, QList<ListedSong>::iterator out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(piece, &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != songs)
        return false;
    if (kind == ListKind::Search)
        searchSongsOf(document.array(), out);
    else
        playlistTracksOf(document.array(), out);
    return true;
}

// What the document answers; its songs, when it has them, are readSongs' of its object.
ListAnswer answerOfDocument(const QJsonDocument &document, ListKind kind,
                            const std::function<QList<ListedSong>(const QJsonObject &reply)> &readSongs)
{
    if (!document.isObject())
        return unreadable(tr("回答不是 JSON 对象"));
    const QJsonObject reply = document.object();
    const QJsonValue result = reply.value(QLatin1String("result"));
    const QJsonValue list = result.toObject().value(songMember(kind));
    // The service answers a playlist it does not know with a code of its own and no "result".
    if (kind == ListKind::Playlist) {
        const QJsonValue code = reply.value(QLatin1String("code"));
        if (code.isDouble() && code.toDouble() != AnswerCodeOk)
            return failed(ListOutcome::NoPlaylist, tr("代码 %1").arg(code.toDouble()));
        if (result.isUndefined() || result.isNull())
            return failed(ListOutcome::NoPlaylist, tr("回答里没有歌单"));
    }
    // A search without a match may leave the list out; one of another type is no list at all.
    if (!result.isObject() || !(list.isArray() || list.isUndefined()))
        return unreadable(tr("回答里没有歌曲列表"));

    ListAnswer answer;
    answer.songs = readSongs(reply);
    if (kind == ListKind::Playlist)
        answer.playlistName = playlistReplyName(reply);
    else
        answer.songCount = searchSongCount(reply);
    answer.outcome = answer.songs.isEmpty() ? ListOutcome::NoSongs : ListOutcome::Songs;
    return answer;
}
} // namespace

ReplyEnd ReplyEnd::of(QNetworkReply *reply)
{
    ReplyEnd end;
    end.error = reply->error();
    end.errorText = replyErrorText(reply);
    end.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::optional<QByteArray> body = answerBody(reply);
    end.tooLarge = answerTooLarge(reply) || answerCutOff(reply);
    end.undecodable = !body && !end.tooLarge && end.error == QNetworkReply::NoError;
    end.body = body.value_or(QByteArray());
    // Qt may end a reply whose connection went down mid-body without an error: a body shorter
    // than announced is a broken connection, not an answer.
    if (end.error == QNetworkReply::NoError && body && !receivedWholeBody(reply, body->size())) {
        end.error = QNetworkReply::RemoteHostClosedError;
        end.errorText = tr("连接在回答传完前断开");
    }
    return end;
}

ListAnswer readListAnswer(const ReplyEnd &end, ListKind kind, const PieceReading &readPieces)
{
    if (end.tooLarge)
        return unreadable(tr("回答过大，已中止"));
    if (isConnectionError(end.error))
        return failed(ListOutcome::Unreachable, end.errorText);
    if (end.error != QNetworkReply::NoError) {
        if (end.httpStatus <= 0)
            return unreadable(end.errorText);
        const QString status = tr("HTTP 状态 %1").arg(end.httpStatus);
        return end.httpStatus >= 500 && end.httpStatus < 600 ? failed(ListOutcome::ServiceError, status)
                                                              : unreadable(status);
    }

    if (end.undecodable)
        return unreadable(tr("回答无法解压"));

    if (readPieces && end.body.size() >= SplitAnswerBytes) {
        if (std::optional<ListAnswer> answer = readSplitAnswer(end.body, kind, readPieces))
            return *std::move(answer);
    }
    return answerOfDocument(
        kind == ListKind::Search ? QJsonDocument::fromJson(end.body) : playlistDocument(end.body), kind,
        [kind](const QJsonObject &reply) {
            return kind == ListKind::Search ? searchReplySongs(reply) : playlistReplyTracks(reply);
        });
}

std::optional<ListAnswer> readSplitAnswer(const QByteArray &body, ListKind kind, const PieceReading &readPieces,
                                          int pieceCount)
{
    const std::optional<SongArraySplit> split = splitSongArray(body, songMember(kind));
    if (!split)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument rest = QJsonDocument::fromJson(bodyWithoutSongArray(body, *split), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    const int elements = split->elementBegins.size();
    if (pieceCount <= 0)
        pieceCount = qBound(1, body.size() / SplitPieceBytes, MaxSplitPieces);
    pieceCount = qBound(1, pieceCount, qMax(1, elements));
    // Every song's place is made here, and each piece's thread fills the places of its own: its
    // records are not copied again to be joined.
    QList<ListedSong> songs;
    songs.reserve(elements);
    for (int k = 0; k < elements; ++k)
        songs.append(ListedSong());
    const QList<ListedSong>::iterator places = songs.begin();
    // Each piece is copied out on the thread that parses it, and freed there right after.
    const QVector<bool> read = readPieces(pieceCount, [&](int k) {
        const int first = elements * k / pieceCount;
        const int last = elements * (k + 1) / pieceCount;
        return readPieceSongs(songArrayPiece(body, *split, first, last), last - first, kind, places + first);
    });
    // The parser refused a piece: the whole parse tells how, or repairs it.
    if (read.contains(false))
        return std::nullopt;
    return answerOfDocument(rest, kind, [&songs](const QJsonObject &) { return songs; });
}

QVector<bool> readPiecesInTurn(int pieces, const PieceReader &read)
{
    QVector<bool> done;
    done.reserve(pieces);
    for (int k = 0; k < pieces; ++k)
        done.append(read(k));
    return done;
}

bool sameListAnswer(const ListAnswer &a, const ListAnswer &b)
{
    const auto sameSong = [](const ListedSong &x, const ListedSong &y) {
        const ItemData &r = x.record;
        const ItemData &s = y.record;
        const AlbumFacts &f = x.albumFacts;
        const AlbumFacts &g = y.albumFacts;
        return r.name == s.name && r.id == s.id && r.artists == s.artists && r.album == s.album
            && r.mediaUrl == s.mediaUrl && r.duration == s.duration && r.pageUrl == s.pageUrl
            && x.artistNames == y.artistNames && f.coverUrl == g.coverUrl && f.albumArtists == g.albumArtists
            && f.year == g.year && f.track == g.track && f.disc == g.disc && f.refused == g.refused;
    };
    return a.outcome == b.outcome && a.detail == b.detail && a.playlistName == b.playlistName
        && a.songCount == b.songCount
        && std::equal(a.songs.cbegin(), a.songs.cend(), b.songs.cbegin(), b.songs.cend(), sameSong);
}

QString listOutcomeText(ListOutcome outcome)
{
    switch (outcome) {
    case ListOutcome::Songs:
        break;
    case ListOutcome::NoSongs:
        return tr("没有找到相关歌曲");
    case ListOutcome::NoPlaylist:
        return tr("没有找到这个歌单");
    case ListOutcome::Unreachable:
        return tr("无法连接音乐服务");
    case ListOutcome::ServiceError:
        return tr("音乐服务出错");
    case ListOutcome::Unreadable:
        return tr("无法识别服务的回答");
    }
    return QString();
}

QString listOutcomeTip(const ListAnswer &answer, const HostSettings &settings)
{
    const QString &serviceHost = settings.serviceHost;
    switch (answer.outcome) {
    case ListOutcome::Songs:
        break;
    case ListOutcome::NoSongs:
        return tr("音乐服务 %1 没有找到相关歌曲").arg(serviceHost);
    case ListOutcome::NoPlaylist:
        return tr("音乐服务 %1 没有找到这个歌单：%2").arg(serviceHost, answer.detail);
    case ListOutcome::Unreachable:
        // A fresh installation names a host this machine may not have: say where to change it.
        return tr("无法连接音乐服务 %1：%2；在 %3 的 [hosts] service= 设置服务地址")
            .arg(serviceHost, answer.detail,
                 settings.filePath.isEmpty() ? QStringLiteral("service.ini") : settings.filePath);
    case ListOutcome::ServiceError:
        return tr("音乐服务 %1 出错：%2").arg(serviceHost, answer.detail);
    case ListOutcome::Unreadable:
        return tr("音乐服务 %1 的回答无法识别：%2").arg(serviceHost, answer.detail);
    }
    return QString();
}
