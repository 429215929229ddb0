// SPDX-License-Identifier: MIT
#include "download/entryextras.h"

#include "download/fetchshared.h"
#include "service/answerbody.h"
#include "service/hostsettings.h"
#include "service/serviceaddress.h"
#include "service/songmetadata.h"
#include "service/trace.h"
#include "service/webaddress.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent>

#include <optional>

namespace {
// Covers kept for the batch's later songs of the same album: a few large ones, or the small
// ones of many albums.
constexpr qint64 MaxCachedCoverBytes = qint64(8) << 20;
// A detail answer is one song.
constexpr qint64 MaxDetailAnswerBytes = qint64(1) << 20;

// The body of a finished reply that answered 200; none for any other end.
std::optional<QByteArray> okBody(QNetworkReply *reply)
{
    // Any other success status, such as 204 or 206, counts as no body too.
    if (reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return std::nullopt;
    return answerBody(reply);
}

QString failureText(QNetworkReply *reply)
{
    // Asked first, so that a body over its bound is told as such and not by whatever error or
    // status the reply carries.
    if (answerCutOff(reply) || answerTooLarge(reply))
        return QStringLiteral("larger than allowed");
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is told only when the reply itself had no error: a 204 reads as "status 204".
    return reply->error() != QNetworkReply::NoError ? reply->errorString() : QStringLiteral("status %1").arg(status);
}
} // namespace

BatchCovers::BatchCovers(QObject *parent)
    : QObject(parent)
{
    // A pool of its own with one thread: covers are worked on one after another and take no
    // threads from the global pool.
    m_scaler.setMaxThreadCount(1);
}

// An address is unknown, waited for, or done. The first caller sends the request, later ones join
// its waiting list, and once done the kept answer serves the rest, a refusal included. The taker
// is not called from within this call, so a caller may finish its own setup first.
void BatchCovers::fetch(QNetworkAccessManager *network, const QString &address, QObject *context, Taker taker)
{
    Entry &entry = m_entries[address];
    if (entry.done) {
        // The cover is captured by value, since its entry may be dropped from the cache before the
        // timer fires.
        QTimer::singleShot(0, context, [taker, cover = entry.cover] { taker(cover); });
        return;
    }
    entry.waiting.append({context, taker});
    // Another caller was here first and its request is under way: three songs of one album send
    // one request.
    if (entry.waiting.size() > 1)
        return;
    if (!isWebAddress(address)) {
        QTimer::singleShot(0, this, [this, address] {
            this->take(address, {QByteArray(), QByteArray(), QStringLiteral("not a web address")});
        });
        return;
    }
    QNetworkReply *reply = network->get(plainRequest(QUrl(address)));
    // One byte past the bound tells a cover too large from one of exactly that size.
    collectAnswer(reply, MaxCoverBytes + 1);
    // clear() raises the generation, so an answer to a request sent before it no longer matches
    // and stays out of the emptied cache.
    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::finished, this, [this, reply, address, generation] {
        reply->deleteLater();
        if (generation != m_generation)
            return;
        const std::optional<QByteArray> body = okBody(reply);
        if (!body) {
            take(address, {QByteArray(), QByteArray(), failureText(reply)});
            return;
        }
        // Decoding and scaling take up to some 100 ms: never on this thread.
        auto *watcher = new QFutureWatcher<CoverPicture>(this);
        // Checked a second time, because clear() may also come while the worker is decoding.
        connect(watcher, &QFutureWatcher<CoverPicture>::finished, this, [this, watcher, address, generation] {
            watcher->deleteLater();
            if (generation == m_generation)
                take(address, watcher->result());
        });
        watcher->setFuture(QtConcurrent::run(&m_scaler, [served = *body] { return coverPictureOf(served); }));
    });
}

// Ends the wait for an address, with a picture or a refusal. A refusal is kept like a picture,
// with no bytes, so the batch's later songs do not ask for the same cover again.
void BatchCovers::take(const QString &address, const CoverPicture &cover)
{
    if (!cover.refusal.isEmpty())
        qCDebug(quavelTrace) << "cover not embedded" << address << cover.refusal;
    Entry &entry = m_entries[address];
    entry.done = true;
    entry.cover = cover;
    // Moved out before the loop below can remove entries and before a taker runs, which may itself
    // call fetch() and change the hash.
    const auto waiting = std::exchange(entry.waiting, {});
    m_kept.append(address);
    m_keptBytes += cover.bytes.size();
    // The cover that arrived first goes first, however often it was used. With covers of 3 MiB the
    // third makes 9 MiB, over the bound of 8, so the first is dropped and 6 remain. The newest
    // stays even when it alone exceeds the bound.
    while (m_keptBytes > MaxCachedCoverBytes && m_kept.size() > 1) {
        const QString oldest = m_kept.takeFirst();
        // Read before the removal; afterwards the entry would count as 0 bytes and the sum would
        // stay too high.
        m_keptBytes -= m_entries.value(oldest).cover.bytes.size();
        m_entries.remove(oldest);
    }
    for (const auto &[context, taker] : waiting) {
        if (context)
            taker(cover);
    }
}

// Takers still waiting are dropped without a call. Requests and decoding under way are not
// stopped; their results are discarded by the generation when they land.
void BatchCovers::clear()
{
    ++m_generation;
    m_entries.clear();
    m_kept.clear();
    m_keptBytes = 0;
}

ExtrasFetch::ExtrasFetch(FetchShared *shared, const QString &songId, const AlbumFacts &facts, QObject *parent)
    : QObject(parent)
    , m_shared(shared)
    , m_songId(songId)
{
    m_extras.facts = facts;
}

// Lyrics and cover are fetched side by side, and each counts as one part however many requests it
// takes. A failed part ends like a good one, so ready() means that nothing more is to come, not
// that everything was found.
void ExtrasFetch::begin()
{
    if (m_extras.facts.refused != 0)
        qCDebug(quavelTrace) << "album facts left out" << m_songId << refusedFactsText(m_extras.facts.refused);
    const HostSettings &settings = hostSettings();
    // The cover is only asked for when tags are written.
    m_wantsCover = settings.writeTags && settings.cover;
    // Counted before any request, so that no answer ends the wait while another is still to go.
    m_pending = (settings.lyrics ? 1 : 0) + (m_wantsCover ? 1 : 0);
    if (settings.lyrics)
        get(songLyricAddress(settings.serviceHost, m_songId), MaxLyricAnswerBytes, &ExtrasFetch::takeLyrics);
    if (!m_wantsCover)
        return;
    // The detail is asked for only for want of a cover address; other missing facts alone do not
    // cause a request.
    if (m_extras.facts.coverUrl.isEmpty())
        get(songDetailAddress(settings.serviceHost, m_songId), MaxDetailAnswerBytes, &ExtrasFetch::takeDetail);
    else
        fetchCover();
}

// Calls send at once, within this call, when the host has no wait. Otherwise it asks again after
// the wait, since another entry sharing the backoff may have lengthened it meanwhile. The timer
// belongs to this object, so nothing is sent once it is destroyed.
void ExtrasFetch::whenHostFree(const QUrl &url, std::function<void()> send)
{
    const qint64 waitMs = m_shared->backoff.waitMs(url.authority(), m_shared->clock.elapsed());
    if (waitMs <= 0)
        send();
    else
        QTimer::singleShot(int(waitMs), this, [this, url, send] { whenHostFree(url, send); });
}

// The handler is called for a failed reply as well and must lead to done() on every path. The
// reply is still readable there, as deleteLater() only takes effect back in the event loop.
void ExtrasFetch::get(const QUrl &url, qint64 maxBytes, void (ExtrasFetch::*answered)(QNetworkReply *))
{
    whenHostFree(url, [this, url, maxBytes, answered] {
        QNetworkReply *reply = m_shared->network->get(answerRequest(url));
        collectAnswer(reply, maxBytes);
        connect(reply, &QNetworkReply::finished, this, [this, reply, answered] {
            reply->deleteLater();
            (this->*answered)(reply);
        });
        // A cancelled entry's request ends with it rather than with the network manager. Its
        // signals go first: the abort's finished() would reach the fetch half destroyed.
        connect(this, &QObject::destroyed, reply, [reply] {
            // The reply is this connection's context, so a reply already deleted is not touched
            // here.
            reply->disconnect();
            reply->abort();
            // Needed here because the handler that would have deleted the reply was just
            // disconnected.
            reply->deleteLater();
        });
    });
}

void ExtrasFetch::takeDetail(QNetworkReply *reply)
{
    const std::optional<QByteArray> body = okBody(reply);
    const std::optional<AlbumFacts> detail = body ? songDetailFacts(*body) : std::nullopt;
    if (!detail) {
        qCDebug(quavelTrace) << "song detail unreadable" << m_songId << (body ? QStringLiteral("not a detail answer") : failureText(reply));
        done();
        return;
    }
    // The list's facts stand; the detail fills in what they lack.
    AlbumFacts &facts = m_extras.facts;
    // Taken without a check, as begin() asks for the detail only when the list gave no cover
    // address.
    facts.coverUrl = detail->coverUrl;
    if (facts.albumArtists.isEmpty())
        facts.albumArtists = detail->albumArtists;
    // 0 stands for not known: a list's year 2010 and track 0 with a detail of 2011 and 3 end as
    // 2010 and 3.
    if (facts.year == 0)
        facts.year = detail->year;
    if (facts.track == 0)
        facts.track = detail->track;
    if (facts.disc.isEmpty())
        facts.disc = detail->disc;
    if (facts.coverUrl.isEmpty()) {
        qCDebug(quavelTrace) << "no cover address" << m_songId;
        done();
        return;
    }
    // No done() here: the cover's part stays open until the picture or its refusal arrives.
    fetchCover();
}

void ExtrasFetch::fetchCover()
{
    const QString address = m_extras.facts.coverUrl;
    whenHostFree(QUrl(address), [this, address] {
        // A refused cover comes through the same taker, with empty bytes, and ends the part too.
        m_shared->covers->fetch(m_shared->network, address, this, [this](const CoverPicture &cover) {
            m_extras.cover = cover;
            done();
        });
    });
}

// Empty lyrics stand for a failed request and for an answer without any; only the trace tells them
// apart.
void ExtrasFetch::takeLyrics(QNetworkReply *reply)
{
    const std::optional<QByteArray> body = okBody(reply);
    m_extras.lyrics = body ? lyricAnswerText(*body) : QString();
    if (m_extras.lyrics.isEmpty())
        qCDebug(quavelTrace) << "no lyrics" << m_songId << (body ? QStringLiteral("none in the answer") : failureText(reply));
    done();
}

void ExtrasFetch::done()
{
    // Each part must get here exactly once. With both wanted the count goes from 2 to 1 to 0, and
    // the later one emits ready(); a path that skipped this call would leave the entry waiting.
    if (--m_pending == 0)
        emit ready();
}
