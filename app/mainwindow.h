// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"
#include "songlist/searchpaging.h"

#include <QHash>
#include <QJsonObject>
#include <QMainWindow>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QUrl>
#include <QVector>

class DownloadManager;
class ItemDelegate;
class MainWindowUi;
class MprisObject;
class PlaybackController;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QCompleter;
class QDBusConnection;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QSortFilterProxyModel;
class QStandardItemModel;
class QStringListModel;
class QTimer;
class QWyyDownload;
class SearchSongList;
struct ListAnswer;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Offers playback to the desktop's media keys and controls (MPRIS) on the bus; without a bus,
    // or when it refuses, one warning line and false, and the window plays on as before.
    bool publishMediaControls(const QDBusConnection &bus);

protected:
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    // In the order of the slot table; each group notes the folder that defines it.
    // songlist/: source filters, the search button and its answer
    void onButtonClicked(QAbstractButton *button);
    void on_redBtn_clicked();
    void on_allBtn_clicked();
    void on_blueBtn_clicked();
    void on_yellowBtn_clicked();
    void on_setRedBtn_clicked();
    void onFinished(QNetworkReply *reply);
    // download/: the download button
    void on_pushButton_clicked();
    // app/: the download folder
    void on_btn_downloadOpen_clicked();
    // songlist/: Return in the search line
    void on_lineEdit_returnPressed();
    // suggest/: suggestions while typing
    void on_lineEdit_textEdited(QString arg1);
    void on_textChange(QNetworkReply *reply);
    // songlist/: the playlist answer
    void onSongListJson(QNetworkReply *read);
    // player/: play a row, play and pause
    void onPlayerMiusc(QModelIndex index);
    void on_btn_play_clicked();
    // download/: the context menu's two download entries
    void lDownload_menu1();
    void hDownload_menu1();
    // songlist/: the context menu's web page entry
    void openSource_menu3();
    // player/: volume and position sliders
    void on_verticalSlider_sliderMoved(int position);
    void on_Slider_sliderMoved(int position);
    // download/: the quality box
    void on_checkBox_stateChanged(int arg1);
    // app/: choosing the download folder
    void on_downloadPath_clicked();

private:
    // Download folder (app/)
    void readDownloadFolderSetting();

    // Playback (player/)
    // The playback controller and the desktop's media controls, wired to the widgets.
    void connectPlayback();
    void releasePlayback();

    // Song list (songlist/)
    void updateSourceCounts();
    void beginSongListFill();
    void addSongRow(ItemData record, const QStringList &artistNames);
    void showSongList();
    void fillFromSearch(const QList<ListedSong> &results);
    void loadPlaylist(const QString &playlistId);
    // The line under the list while a search or playlist import runs, and what it came to.
    void showSearching();
    void showListAnswer(const ListAnswer &answer);
    // The next 30 of a keyword search once its list is scrolled to the end.
    void connectSearchPaging();
    void askNextPageAtEnd();
    void takeSearchPage(QNetworkReply *reply);
    void dropSearchPaging();

    // Suggestions (suggest/)
    // A click on a suggestion searches it, as Return on it does.
    void connectSuggestionClicks();
    // Releases the suggestions' manager, with the request still running on it.
    void replaceManager(QNetworkAccessManager *manager);

    // Downloads (download/)
    // What the download manager tells goes to the rows of the list on screen, the button and the line.
    void connectDownloads();
    void downloadSelected(bool highQuality);
    void rememberDownloadRow(const QString &key, const QPersistentModelIndex &row);
    // Only rows of the list on screen take it: a replaced list's rows get nothing.
    void setRowData(const QString &key, const QVariant &value, int role);
    // The download folder's songs mark their rows as saved (download/library.cpp).
    void showSavedRows();
    int savedRowProgress(const ItemData &record, const QStringList &artistNames) const;

    MainWindowUi *ui = nullptr;
    QButtonGroup *m_sourceGroup = nullptr;
    ItemDelegate *m_delegate = nullptr;
    QSortFilterProxyModel *m_proxyModel = nullptr;
    QStandardItemModel *m_model = nullptr;
    int m_countAll = 0;
    int m_countNetease = 0;
    int m_countKugou = 0;
    int m_countQQ = 0;
    QNetworkAccessManager *m_manager = nullptr;
    QJsonObject m_json;
    QVector<ItemData> m_songs;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_suggestionModel = nullptr;
    SearchSongList *m_songList = nullptr;
    bool m_highQuality = false;
    QWyyDownload *m_search = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actNormal = nullptr;
    QAction *m_actHigh = nullptr;
    QAction *m_actWebPage = nullptr;

    // Song list state (songlist/)
    // Counts the searches and loads the user started; an answer to an older one is dropped.
    int m_listRequest = 0;
    // The playlist load's own manager, and the count of the request it answers.
    QNetworkAccessManager *m_playlistManager = nullptr;
    int m_playlistRequest = 0;
    // The keyword search the list shows, and the manager of its page on the way (null: none).
    SearchPaging m_paging;
    QNetworkAccessManager *m_pageManager = nullptr;
    QString m_playlistId; // of the load pending or last answered
    // The name of the playlist file that downloads from the list shown leave behind; empty for a
    // search's list.
    QString m_listPlaylistFile;

    // Playback (player/)
    // A new list: the playing song's row in it, if it is there.
    void findPlayingRow();
    void markPlayingRow(const QModelIndex &sourceRow);
    PlaybackController *m_playback = nullptr;
    // The song model's row of the playing song, as the list marks it.
    QPersistentModelIndex m_playingRow;
    MprisObject *m_mpris = nullptr;

    // Downloads (download/)
    DownloadManager *m_downloads = nullptr;
    // The rows each song was asked for from, by downloadKey.
    QHash<QString, QVector<QPersistentModelIndex>> m_downloadRows;
};
