// SPDX-License-Identifier: MIT
#include "service/listanswer.h"

#include "service/answerbody.h"
#include "service/bodytext.h"
#include "service/networksetup.h"
#include "service/songjson.h"
#include "service/wholebody.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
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

ListAnswer readListAnswer(const ReplyEnd &end, ListKind kind)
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

    const QJsonDocument document
        = kind == ListKind::Search ? QJsonDocument::fromJson(end.body) : playlistDocument(end.body);
    if (!document.isObject())
        return unreadable(tr("回答不是 JSON 对象"));
    const QJsonObject reply = document.object();
    const QString member = kind == ListKind::Search ? QStringLiteral("songs") : QStringLiteral("tracks");
    const QJsonValue result = reply.value(QLatin1String("result"));
    const QJsonValue list = result.toObject().value(member);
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
    answer.songs = kind == ListKind::Search ? searchReplySongs(reply) : playlistReplyTracks(reply);
    if (kind == ListKind::Playlist)
        answer.playlistName = playlistReplyName(reply);
    else
        answer.songCount = searchSongCount(reply);
    answer.outcome = answer.songs.isEmpty() ? ListOutcome::NoSongs : ListOutcome::Songs;
    return answer;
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
