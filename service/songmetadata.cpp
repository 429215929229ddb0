// SPDX-License-Identifier: MIT
#include "service/songmetadata.h"

#include "service/hostsettings.h"
#include "service/serviceaddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {
QString apiRoot(const QString &serviceHost)
{
    return QLatin1String(hostSettings().serviceTls ? "https://" : "http://") + serviceHost;
}

// NULs from "\u0000" and lone surrogates from "\ud800" would reach the .lrc and the tags.
QString cleanText(QString text)
{
    text.remove(QChar(0));
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    return text;
}
} // namespace

QUrl songDetailAddress(const QString &serviceHost, const QString &id)
{
    const QString encoded = percentEncoded(id);
    return serviceUrl(apiRoot(serviceHost) + QLatin1String("/api/song/detail/?id=") + encoded
                      + QLatin1String("&ids=%5B") + encoded + QLatin1String("%5D"));
}

QUrl songLyricAddress(const QString &serviceHost, const QString &id)
{
    return serviceUrl(apiRoot(serviceHost) + QLatin1String("/api/song/lyric?id=") + percentEncoded(id)
                      + QLatin1String("&lv=1&kv=1&tv=-1"));
}

std::optional<AlbumFacts> songDetailFacts(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue first = document.object().value(QLatin1String("songs")).toArray().first();
    if (!first.isObject())
        return std::nullopt;
    return albumFactsOf(first.toObject());
}

QString lyricAnswerText(const QByteArray &body)
{
    // The JSON reader refuses a whole answer for one bad byte in it; the lyrics are worth more
    // than the bytes a bad encoder got wrong.
    QString text = QString::fromUtf8(body.constData(), std::min(body.size(), MaxLyricAnswerBytes));
    text.remove(QChar(0));
    const QJsonObject answer = QJsonDocument::fromJson(text.toUtf8()).object();
    if (answer.value(QLatin1String("nolyric")).toBool())
        return QString();
    return cleanText(answer.value(QLatin1String("lrc")).toObject().value(QLatin1String("lyric")).toString());
}

QString refusedFactsText(quint8 refused)
{
    QStringList names;
    for (const auto &[bit, name] : {std::pair{RefusedYear, "year"}, std::pair{RefusedTrack, "track"}, std::pair{RefusedDisc, "disc"}}) {
        if (refused & bit)
            names << QLatin1String(name);
    }
    return names.join(QStringLiteral(", "));
}

QString lyricsWithoutTimeStamps(const QString &lrc)
{
    static const QRegularExpression leadingStamps(QStringLiteral("^\\s*(\\[\\d{1,3}:\\d{1,2}([.:]\\d{1,3})?\\]\\s*)+"));
    static const QRegularExpression wordStamp(QStringLiteral("<\\d{1,3}:\\d{1,2}([.:]\\d{1,3})?>"));
    static const QRegularExpression tagLine(QStringLiteral("^\\s*\\[[A-Za-z#]+:[^\\]]*\\]\\s*$"));
    QStringList lines;
    for (QString line : lrc.split(QLatin1Char('\n'))) {
        if (tagLine.match(line).hasMatch())
            continue;
        // Word stamps first: one taken out of "<00:01.00>[00:02.00]" leaves a line stamp at the start.
        line.remove(wordStamp);
        line.remove(leadingStamps);
        line = line.trimmed();
        if (line.isEmpty() && (lines.isEmpty() || lines.constLast().isEmpty()))
            continue;
        lines.append(line);
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}
