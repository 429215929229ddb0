// SPDX-License-Identifier: MIT
#include "player/songextras.h"

#include "player/covercache.h"
#include "service/answerbody.h"
#include "service/hostsettings.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/songmetadata.h"
#include "service/trace.h"
#include "service/webaddress.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadPool>

#include <functional>

namespace {
// A detail answer is one song.
constexpr qint64 MaxDetailAnswerBytes = qint64(1) << 20;

// The header alone is read: a picture announcing more than MaxCoverSide on a side never decodes.
bool coverSizeFits(const QByteArray &bytes)
{
    // QBuffer wants a non-const array; the copy shares its data with bytes, so no picture data is
    // duplicated.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    // An unreadable header gives an invalid size of -1 by -1, which would pass both upper bounds,
    // hence isValid() first.
    return size.isValid() && size.width() <= MaxCoverSide && size.height() <= MaxCoverSide;
}

// Runs work on a pool thread and then done with its result on the GUI thread, unless owner went
// meanwhile. The pointer is only looked at on the GUI thread.
template<typename Result>
void offThread(QObject *owner, std::function<Result()> work, std::function<void(const Result &)> done)
{
    const QPointer<QObject> guard(owner);
    // The caller has returned by the time this runs, so work and done must capture what they need
    // by value, never by reference to locals.
    QThreadPool::globalInstance()->start([guard, work, done] {
        const Result result = work();
        // Posted to the application object rather than to owner, which may be deleted on the GUI
        // thread while the worker is still busy.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, result] {
                if (guard)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}
} // namespace

SongExtras::SongExtras(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
}

// Starts over for a new song, then takes one of two routes: the saved file's own extras, or
// separate requests for lyrics and cover. The results arrive later and independently, each
// announced by changed(). A cached cover is the exception: it is set, and changed() emitted,
// before this returns.
void SongExtras::fetchFor(const ListedSong &song, const QString &savedFile)
{
    dropRequests();
    // Dropping the requests does not stop work already on the pool, so every later step carries
    // this token and gives up once it no longer equals m_token.
    const int token = ++m_token;
    // Listeners hear of the reset only if there was something to take away.
    if (!m_coverFile.isEmpty() || !m_lyrics.isEmpty()) {
        m_coverFile.clear();
        m_lyrics.clear();
        emit changed();
    }
    const HostSettings &settings = hostSettings();
    if (!savedFile.isEmpty()) {
        if (m_readSaved && (settings.cover || settings.lyrics))
            readSaved(token, savedFile);
        // Leaves even when no reader is set or both settings are off, so a saved song never
        // reaches the requests below.
        return;
    }
    if (!isSongIdText(song.record.id))
        return;
    if (settings.lyrics) {
        QNetworkReply *reply = ask(songLyricAddress(settings.serviceHost, song.record.id), MaxLyricAnswerBytes);
        connect(reply, &QNetworkReply::finished, this, [this, token, reply] { takeLyrics(token, reply); });
    }
    if (!settings.cover)
        return;
    if (song.albumFacts.coverUrl.isEmpty())
        askDetail(token, song.record.id);
    else
        askCover(token, song.albumFacts.coverUrl);
}

QNetworkReply *SongExtras::ask(const QUrl &url, qint64 maxBytes)
{
    QNetworkReply *reply = m_network->get(answerRequest(url));
    // Kept, so that a new song's dropRequests() ends it; the manager stays its parent.
    m_replies.append(reply);
    // Must watch the reply from the start: answerBody() returns nothing for a reply that has no
    // collector.
    collectAnswer(reply, maxBytes);
    return reply;
}

void SongExtras::dropRequests()
{
    for (const QPointer<QNetworkReply> &reply : qAsConst(m_replies)) {
        // Handlers delete their reply once it finishes, which leaves a null pointer in the list.
        if (!reply)
            continue;
        // Disconnecting comes first because abort() emits finished(), which would otherwise run
        // the handlers for the old song. With them gone, nobody else would delete the reply, so
        // that is done here.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_replies.clear();
}

void SongExtras::askDetail(int token, const QString &songId)
{
    QNetworkReply *reply = ask(songDetailAddress(hostSettings().serviceHost, songId), MaxDetailAnswerBytes);
    connect(reply, &QNetworkReply::finished, this, [this, token, reply] {
        // Deletion waits for the event loop, so the reply can still be read in the rest of this
        // handler.
        reply->deleteLater();
        const std::optional<QByteArray> body = answerBody(reply);
        // An HTTP error can come with a readable body, so having a body is not enough to trust its
        // facts.
        const std::optional<AlbumFacts> facts =
            body && reply->error() == QNetworkReply::NoError ? songDetailFacts(*body) : std::nullopt;
        if (token != m_token)
            return;
        if (!facts || facts->coverUrl.isEmpty()) {
            qCDebug(quavelTrace) << "cover: the song detail tells none" << reply->url().toString();
            return;
        }
        // The same token passes on, so the cover request still belongs to the song that asked for
        // the detail.
        askCover(token, facts->coverUrl);
    });
}

void SongExtras::askCover(int token, const QString &address)
{
    // The address comes from the song's data, not from this program, so other schemes are refused
    // before any request is made.
    if (!isWebAddress(address)) {
        qCDebug(quavelTrace) << "cover: not a web address" << address.left(200);
        return;
    }
    const QString cached = cachedCoverFile(coverCacheFolder(), address);
    if (!cached.isEmpty()) {
        m_coverFile = cached;
        emit changed();
        return;
    }
    QNetworkReply *reply = ask(serviceUrl(address), MaxCoverBytes);
    connect(reply, &QNetworkReply::finished, this, [this, token, address, reply] { takeCover(token, address, reply); });
}

// Checks the answer on the GUI thread, hands its bytes to the pool to be measured and stored, and
// publishes the file name back on the GUI thread.
void SongExtras::takeCover(int token, const QString &address, QNetworkReply *reply)
{
    reply->deleteLater();
    const std::optional<QByteArray> body = answerBody(reply);
    if (token != m_token)
        return;
    // Status 200 is required as well because Qt reports no error for other successes, such as 204,
    // which bring no picture.
    if (!body || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        qCDebug(quavelTrace) << "cover: failed" << address.left(200) << reply->errorString();
        return;
    }
    const QByteArray bytes = *body;
    const QString folder = coverCacheFolder();
    offThread<QString>(
        this,
        [folder, address, bytes] {
            // The size check runs before keepCover(), so an oversized picture is not stored; an
            // empty name stands for either step failing.
            return coverSizeFits(bytes) ? keepCover(folder, address, bytes) : QString();
        },
        [this, token, address](const QString &file) {
            // Checked again because the song may have changed while the pool was working.
            if (token != m_token)
                return;
            if (file.isEmpty()) {
                qCDebug(quavelTrace) << "cover: no JPEG or PNG of at most" << MaxCoverSide << "pixels a side"
                                     << address.left(200);
                return;
            }
            m_coverFile = file;
            emit changed();
        });
}

void SongExtras::readSaved(int token, const QString &file)
{
    struct Found
    {
        QString coverFile;
        QString lyrics;
    };
    // The reader, settings and folder are copied here on the GUI thread, so the worker touches
    // neither this object nor the shared settings.
    const SavedExtrasReader read = m_readSaved;
    const bool cover = hostSettings().cover;
    const bool lyrics = hostSettings().lyrics;
    const QString folder = coverCacheFolder();
    offThread<Found>(
        this,
        [read, file, cover, lyrics, folder] {
            const SavedExtras extras = read(file);
            Found found;
            // Named by its content: the file has no address, and two songs of an album share it.
            const QString key = QStringLiteral("embedded:")
                + QString::fromLatin1(QCryptographicHash::hash(extras.cover, QCryptographicHash::Sha1).toHex());
            if (cover && !extras.cover.isEmpty() && coverSizeFits(extras.cover))
                found.coverFile = keepCover(folder, key, extras.cover);
            if (lyrics)
                found.lyrics = lyricsWithoutTimeStamps(extras.lyrics);
            return found;
        },
        [this, token](const Found &found) {
            // With nothing found there is nothing to announce, as fetchFor() has already cleared
            // both fields. Otherwise cover and lyrics are set together under a single changed().
            if (token != m_token || (found.coverFile.isEmpty() && found.lyrics.isEmpty()))
                return;
            m_coverFile = found.coverFile;
            m_lyrics = found.lyrics;
            emit changed();
        });
}

void SongExtras::takeLyrics(int token, QNetworkReply *reply)
{
    reply->deleteLater();
    const std::optional<QByteArray> body = answerBody(reply);
    if (token != m_token)
        return;
    if (!body || reply->error() != QNetworkReply::NoError) {
        qCDebug(quavelTrace) << "lyrics: failed" << reply->url().toString() << reply->errorString();
        return;
    }
    // The worker gets its own copy of the bytes, since the reply may be deleted before it runs.
    const QByteArray bytes = *body;
    offThread<QString>(
        this, [bytes] { return lyricsWithoutTimeStamps(lyricAnswerText(bytes)); },
        [this, token](const QString &lyrics) {
            // Empty text leaves the lyrics as fetchFor() cleared them and sends no signal.
            if (token != m_token || lyrics.isEmpty())
                return;
            m_lyrics = lyrics;
            emit changed();
        });
}
