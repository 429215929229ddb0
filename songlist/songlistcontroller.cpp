// SPDX-License-Identifier: MIT
#include "songlist/songlistcontroller.h"

#include "download/playlistfile.h"
#include "service/answerbody.h"
#include "service/hostsettings.h"
#include "service/listanswer.h"
#include "service/listansweraside.h"
#include "service/qwyydownload.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/trace.h"
#include "songlist/searchrouting.h"
#include "songlist/searchsonglist.h"
#include "songlist/songfiltermodel.h"
#include "songlist/songlistmodel.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <utility>

namespace {
// About a screen of rows, made before the list is shown, however long they take.
constexpr int FirstScreenRows = 60;
// The work of one slice: a quarter of a frame, so that paints and input get through between slices.
constexpr qint64 SliceNs = 4'000'000;
} // namespace

SongListController::SongListController(RowStart rowStart, QObject *parent)
    : QObject(parent)
    , m_rowStart(std::move(rowStart))
    , m_filter(new SongFilterModel(this))
{
    m_filter->setFilterRole(SourceRole);
    m_filter->setDynamicSortFilter(true);
}

// The filter model, made first, goes first: no view or listener sees a source model change.
SongListController::~SongListController() = default;

void SongListController::search(const QString &text)
{
    const int request = ++m_request;
    // The newest request owns the list: a page of the one before is no longer wanted.
    dropSearchPaging();
    emit lineChanged(QStringLiteral("正在搜索…"), QString());
    if (const std::optional<QString> playlistId = playlistIdFromText(text)) {
        qCDebug(quavelTrace) << "id:" << *playlistId;
        loadPlaylist(*playlistId);
        return;
    }
    // An older search still on the way answers too, and is dropped then.
    auto *search = new QWyyDownload(text, 0, SearchPaging::PageSize, this);
    connect(search, &QWyyDownload::answered, this, [this, request, text, search] { takeSearch(request, text, search); });
}

void SongListController::takeSearch(int request, const QString &keyword, QWyyDownload *search)
{
    search->deleteLater();
    // The list shows the answer to the last request the user made; this one came too late.
    if (request != m_request)
        return;
    m_answeredRequest = request;
    showListAnswer(search->answer());
    m_paging = SearchPaging(keyword, search->results(), search->songCount());
    beginFill(search->results(), QString());
}

void SongListController::loadPlaylist(const QString &playlistId)
{
    const QUrl url = SearchSongList(playlistId).url();
    qCDebug(quavelTrace) << "url   " << url;
    // An older import still pending ends with the old manager and never reports.
    delete m_playlistManager;
    m_playlistManager = new QNetworkAccessManager(this);
    m_playlistId = playlistId;
    const int request = m_request;
    connect(m_playlistManager, &QNetworkAccessManager::finished, this,
            [this, request](QNetworkReply *reply) { takePlaylist(request, reply); });
    collectAnswer(m_playlistManager->get(answerRequest(url)));
}

void SongListController::takePlaylist(int request, QNetworkReply *reply)
{
    reply->deleteLater();
    // A keyword search started after this import owns the list now.
    if (request != m_request)
        return;
    const auto take = [this, request](const ListAnswer &answer) {
        // A keyword search may have started while the answer was read.
        if (request != m_request)
            return;
        m_answeredRequest = request;
        // A failed or timed-out reply lists no tracks and says why under the list.
        showListAnswer(answer);
        beginFill(answer.songs, playlistFileName(answer.playlistName, m_playlistId));
    };
    // The manager is the context: a newer import deletes it, and this answer with it, unread.
    readListAnswerAside(m_playlistManager, ReplyEnd::of(reply), ListKind::Playlist, take);
}

void SongListController::askNextPage()
{
    if (!m_paging.hasMore() || m_pageManager)
        return;
    // Its own manager, so that dropping the page drops nothing else.
    m_pageManager = new QNetworkAccessManager(this);
    connect(m_pageManager, &QNetworkAccessManager::finished, this, &SongListController::takeSearchPage);
    const QString address = songSearchAddress(m_paging.keyword(), 1, m_paging.nextOffset(), SearchPaging::PageSize);
    qCDebug(quavelTrace) << "page" << address;
    collectAnswer(m_pageManager->get(answerRequest(address)));
}

void SongListController::takeSearchPage(QNetworkReply *reply)
{
    reply->deleteLater();
    // Read as the first page was, so that a page cut off mid-body counts as failed, not as short.
    // The manager stays until the page is read, so no second page is asked meanwhile, and
    // dropping the paging drops the page unread.
    readListAnswerAside(m_pageManager, ReplyEnd::of(reply), ListKind::Search,
                        [this](const ListAnswer &answer) { showSearchPage(answer); });
}

void SongListController::showSearchPage(const ListAnswer &answer)
{
    m_pageManager->deleteLater();
    m_pageManager = nullptr;
    // The same page is asked for again at the next scroll to the end.
    if (answer.outcome != ListOutcome::Songs && answer.outcome != ListOutcome::NoSongs) {
        qCDebug(quavelTrace) << "page failed" << answer.detail;
        return;
    }
    const QList<ListedSong> fresh = m_paging.takePage(answer.songs);
    // Nothing is asked for at once: new rows move the end away once the view has laid them out,
    // and a page without any has ended the paging.
    if (fresh.isEmpty()) {
        emit rowsAppended();
        return;
    }
    // Appended to the list on screen, after any of its rows still to be made: its rows, and the
    // downloads that point at them, stay.
    const bool filling = isFilling();
    m_fillSongs.append(fresh);
    if (!filling)
        fillSlice();
}

void SongListController::dropSearchPaging()
{
    m_paging = SearchPaging();
    // Its reply goes with it, unanswered, and so does its answer being read.
    delete m_pageManager;
    m_pageManager = nullptr;
}

SongListModel *SongListController::listModel() const
{
    return qobject_cast<SongListModel *>(m_filter->sourceModel());
}

QVector<int> SongListController::rowsOfSong(const QString &songId) const
{
    return m_model && m_model == m_filter->sourceModel() ? m_rowsBySong.value(songId) : QVector<int>();
}

void SongListController::showListAnswer(const ListAnswer &answer)
{
    emit lineChanged(listOutcomeText(answer.outcome), listOutcomeTip(answer, hostSettings()));
}

void SongListController::beginFill(const QList<ListedSong> &songs, const QString &playlistFile)
{
    m_playlistFile = playlistFile;
    m_rowsBySong.clear();
    m_counts = SourceCounts();
    m_fillSongs = songs;
    m_fillNext = 0;
    m_texts = SongTextPack();
    ++m_fill;
    // The list on screen keeps its own model until the first slice publishes this one.
    m_model = new SongListModel(this);
    m_model->reserve(songs.size());
    m_published = false;
    fillSlice();
}

void SongListController::fillSlice()
{
    QElapsedTimer spent;
    spent.start();
    QVector<SongRow> rows;
    const int least = m_published ? 1 : FirstScreenRows;
    while (m_fillNext < m_fillSongs.size() && (rows.size() < least || spent.nsecsElapsed() < SliceNs))
        rows.append(rowOf(m_fillSongs.at(m_fillNext++), m_model->rowCount() + rows.size()));
    m_model->appendRows(rows);
    if (isFilling()) {
        QTimer::singleShot(0, this, [this, fill = m_fill] {
            if (fill == m_fill)
                fillSlice();
        });
    } else {
        // The answer's songs live on in the rows alone.
        m_fillSongs.clear();
        m_fillNext = 0;
        m_texts = SongTextPack();
    }
    if (m_published) {
        emit rowsAppended();
        return;
    }
    m_published = true;
    QAbstractItemModel *previous = m_filter->sourceModel();
    m_filter->setSourceModel(m_model);
    // Downloads hold persistent indexes, which go invalid with the old model: nothing
    // can write into it afterwards, so it is released as soon as control is back.
    if (previous && previous != m_model)
        previous->deleteLater();
    emit listReplaced();
}

SongRow SongListController::rowOf(ListedSong song, int index)
{
    m_texts.pack(song);
    qCDebug(quavelTrace) << mediaRedirectAddress(song.record.id);
    ++m_counts.netease;
    SongRow row;
    if (m_rowStart) {
        const QMap<int, QVariant> roles = m_rowStart(song.record, song.artistNames);
        for (auto role = roles.cbegin(); role != roles.cend(); ++role)
            setRowRole(row, role.key(), role.value());
    }
    row.song = std::move(song);
    m_rowsBySong[row.song.record.id].append(index);
    return row;
}
