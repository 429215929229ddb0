// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QNetworkRequest;
class QUrl;

// Every address of the music service, composed from the service host setting.
// The texts are sent byte for byte as composed; see serviceUrl().

// UTF-8, then every byte outside A-Z a-z 0-9 - . _ ~ as %XX with upper-case hex.
QString percentEncoded(const QString &text);

QString songSearchAddress(const QString &keyword, int type, int offset, int limit);
QString playlistDetailAddress(const QString &playlistId);
QString mediaRedirectAddress(const QString &songId);
QString songPageAddress(const QString &songId);
QString notFoundPageAddress();

// An address that came from the composers above or from a server's answer, parsed tolerantly.
QUrl serviceUrl(const QString &address);

// A request that carries only the HTTP client's defaults, never follows redirects,
// and gives up after the shared stall time-out without progress.
QNetworkRequest plainRequest(const QString &address);
QNetworkRequest plainRequest(const QUrl &url);

// The search, suggestion and playlist requests: a plain request with the two default headers
// the HTTP client would add, set by hand with its own values in its own order, so the bytes on
// the wire stay the same while the client leaves the body to collectAnswer (answerbody.h)
// rather than inflating it in its own thread without a bound.
QNetworkRequest answerRequest(const QString &address);
QNetworkRequest answerRequest(const QUrl &url);

// The HEAD on a media redirect address, with its two headers in this order.
QNetworkRequest mediaRedirectRequest(const QString &address);
