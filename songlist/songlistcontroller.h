// SPDX-License-Identifier: MIT
#pragma once

#include "service/songjson.h"
#include "songlist/itemdata.h"
#include "songlist/searchpaging.h"
#include "songlist/songlistmodel.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>
#include <QVariant>
#include <QVector>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QWyyDownload;
class SongFilterModel;
class SongListModel;
struct ListAnswer;

// The rows of the list on screen by source, as the source buttons show them.
struct SourceCounts
{
    int all = 0;
    int netease = 0;
    int kugou = 0;
    int qq = 0;
};

// The song list: the keyword search, the playlist import, the later pages of a search, the song
// model and the source filter in front of it. It knows no widget; what the list under the search
// line and the line under the list should show comes out as signals. Large answers are read on a
// worker; their rows are made on the GUI thread a slice at a time, the first screen at once.
class SongListController : public QObject
{
    Q_OBJECT

public:
    // The roles a new row of the song starts with beside its record: whether the song is saved,
    // and what its download shows, whichever list it was asked from.
    using RowStart = std::function<QMap<int, QVariant>(const ItemData &record, const QStringList &artistNames)>;

    explicit SongListController(RowStart rowStart, QObject *parent = nullptr);
    ~SongListController() override;

    // What the view shows; its source model is the list on screen.
    SongFilterModel *filterModel() const { return m_filter; }
    // The list on screen: the filter model's source, null before the first list. While a new
    // answer is read the old list stays on screen; its first slice of rows replaces it.
    SongListModel *listModel() const;
    // The rows of the list on screen that show the song, of those made so far: rows still to
    // come take what they show as they are made.
    QVector<int> rowsOfSong(const QString &songId) const;
    // Rows of the answer on screen, or of a page, are still to be made.
    bool isFilling() const { return m_fillNext < m_fillSongs.size(); }
    // The name of the playlist file that downloads from the list on screen leave behind; empty for
    // a search's list.
    const QString &playlistFile() const { return m_playlistFile; }
    const SourceCounts &sourceCounts() const { return m_counts; }
    // The newest search or import has not been answered yet.
    bool isWaiting() const { return m_answeredRequest != m_request; }
    // Whether the list on screen is a keyword search with pages still to come.
    bool hasMorePages() const { return m_paging.hasMore(); }

    // A playlist link is imported, any other text searched for. The newest request owns the list:
    // an answer to an older one is dropped when it comes.
    void search(const QString &text);
    // The next page of the keyword search on screen, unless there is none or one is on the way.
    void askNextPage();

signals:
    // Another list is on screen: the filter model's source model was replaced, holding the
    // answer's first slice of rows.
    void listReplaced();
    // Rows were appended to the list on screen: a later slice of the answer, or a later page.
    void rowsAppended();
    // The line under the list, and its tool tip (empty for none).
    void lineChanged(const QString &text, const QString &toolTip);

private:
    void takeSearch(int request, const QString &keyword, QWyyDownload *search);
    void loadPlaylist(const QString &playlistId);
    void takePlaylist(int request, QNetworkReply *reply);
    void takeSearchPage(QNetworkReply *reply);
    void showSearchPage(const ListAnswer &answer);
    void dropSearchPaging();
    void showListAnswer(const ListAnswer &answer);
    void beginFill(const QList<ListedSong> &songs, const QString &playlistFile);
    void fillSlice();
    SongRow rowOf(ListedSong song, int index);

    RowStart m_rowStart;
    SongFilterModel *m_filter = nullptr;
    // The list on screen, and the one being filled until its first slice publishes it.
    SongListModel *m_model = nullptr;
    bool m_published = false;
    // The songs of the answer and of later pages; those from m_fillNext on have no row yet.
    QList<ListedSong> m_fillSongs;
    int m_fillNext = 0;
    // Counts the fills; a slice due for an older one does nothing.
    int m_fill = 0;
    // The rows' copies of the texts of the fill under way.
    SongTextPack m_texts;
    QHash<QString, QVector<int>> m_rowsBySong;
    QString m_playlistFile;
    SourceCounts m_counts;
    // Counts the searches and imports asked for; each answer carries the count of its own.
    int m_request = 0;
    int m_answeredRequest = 0;
    // The pending import's own manager: a newer import drops the older one with it.
    QNetworkAccessManager *m_playlistManager = nullptr;
    QString m_playlistId; // of the import pending or last answered
    // The keyword search the list shows, and the manager of its page on the way (null: none).
    SearchPaging m_paging;
    QNetworkAccessManager *m_pageManager = nullptr;
};
