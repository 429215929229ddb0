// SPDX-License-Identifier: MIT
#include "songlist/songlistcontroller.h"

#include "download/playlistfile.h"
#include "service/answerbody.h"
#include "service/hostsettings.h"
#include "service/listanswer.h"
#include "service/qwyydownload.h"
#include "service/serviceaddress.h"
#include "service/trace.h"
#include "songlist/searchrouting.h"
#include "songlist/searchsonglist.h"
#include "songlist/songfiltermodel.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardItemModel>

#include <utility>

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
    beginFill();
    for (const ListedSong &song : search->results())
        addRow(song.record, song.artistNames, song.albumFacts);
    showFill();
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
    m_answeredRequest = request;
    // A failed or timed-out reply lists no tracks and says why under the list.
    const ListAnswer answer = readListAnswer(ReplyEnd::of(reply), ListKind::Playlist);
    showListAnswer(answer);
    beginFill();
    m_playlistFile = playlistFileName(answer.playlistName, m_playlistId);
    for (const ListedSong &track : answer.songs)
        addRow(track.record, track.artistNames, track.albumFacts);
    showFill();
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
    m_pageManager->deleteLater();
    m_pageManager = nullptr;
    // Read as the first page was, so that a page cut off mid-body counts as failed, not as short.
    const ListAnswer answer = readListAnswer(ReplyEnd::of(reply), ListKind::Search);
    // The same page is asked for again at the next scroll to the end.
    if (answer.outcome != ListOutcome::Songs && answer.outcome != ListOutcome::NoSongs) {
        qCDebug(quavelTrace) << "page failed" << answer.detail;
        return;
    }
    const QList<ListedSong> fresh = m_paging.takePage(answer.songs);
    // Appended to the list on screen: its rows, and the downloads that point at them, stay.
    for (const ListedSong &song : fresh)
        addRow(song.record, song.artistNames, song.albumFacts);
    // Nothing is asked for at once: new rows move the end away once the view has laid them out,
    // and a page without any has ended the paging.
    emit rowsAppended();
}

void SongListController::dropSearchPaging()
{
    m_paging = SearchPaging();
    // Its reply goes with it, unanswered.
    delete m_pageManager;
    m_pageManager = nullptr;
}

QStandardItemModel *SongListController::listModel() const
{
    return qobject_cast<QStandardItemModel *>(m_filter->sourceModel());
}

QVector<int> SongListController::rowsOfSong(const QString &songId) const
{
    return m_model && m_model == m_filter->sourceModel() ? m_rowsBySong.value(songId) : QVector<int>();
}

void SongListController::showListAnswer(const ListAnswer &answer)
{
    emit lineChanged(listOutcomeText(answer.outcome), listOutcomeTip(answer, hostSettings()));
}

void SongListController::beginFill()
{
    m_songs.clear();
    m_rowsBySong.clear();
    m_playlistFile.clear();
    m_counts = SourceCounts();
    // The list on screen keeps its own model until showFill() publishes this one.
    m_model = new QStandardItemModel(this);
}

void SongListController::addRow(ItemData record, const QStringList &artistNames, const AlbumFacts &albumFacts)
{
    auto *item = new QStandardItem;
    record.pageUrl = songPageAddress(record.id);
    record.mediaUrl = mediaRedirectAddress(record.id);
    qCDebug(quavelTrace) << record.mediaUrl;
    m_songs.append(record);
    ++m_counts.netease;
    item->setData(0, SourceRole);
    item->setData(QVariant::fromValue(record), SongRole);
    item->setData(ProgressNone, ProgressRole);
    if (m_rowStart) {
        const QMap<int, QVariant> roles = m_rowStart(record, artistNames);
        for (auto role = roles.cbegin(); role != roles.cend(); ++role)
            item->setData(role.value(), role.key());
    }
    item->setData(artistNames, ArtistNamesRole);
    item->setData(QVariant::fromValue(albumFacts), AlbumFactsRole);
    m_rowsBySong[record.id].append(m_model->rowCount());
    m_model->appendRow(item);
}

void SongListController::showFill()
{
    QAbstractItemModel *previous = m_filter->sourceModel();
    m_filter->setSourceModel(m_model);
    // Downloads hold persistent indexes, which go invalid with the old model: nothing
    // can write into it afterwards, so it is released as soon as control is back.
    if (previous && previous != m_model)
        previous->deleteLater();
    emit listReplaced();
}
