// SPDX-License-Identifier: MIT
#pragma once

#include "download/downloadtask.h"
#include "songlist/itemdata.h"
#include "songlist/searchpaging.h"

#include <QHash>
#include <QJsonObject>
#include <QMainWindow>
#include <QModelIndex>
#include <QVector>

class ItemDelegate;
class MainWindowUi;
class MediaControls;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QCompleter;
class QDBusConnection;
class QMediaPlayer;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QSortFilterProxyModel;
class QStandardItemModel;
class QStringListModel;
class QTimer;
class QWyyDownload;
class SearchSongList;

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
    // download/: the download button and the running transfer
    void on_pushButton_clicked();
    void on_Pragress(qint64 bytesReceived, qint64 bytesTotal);
    void on_ReplyRead();
    void onDownloadFinished();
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
    // player/: the position tick
    void onPlayDuration();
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
    void connectMediaStatusHandler();
    void connectMediaControls();

    // Song list (songlist/)
    void updateSourceCounts();
    void beginSongListFill();
    void addSongRow(ItemData record, const QStringList &artistNames);
    void showSongList();
    void fillFromSearch(const QList<ListedSong> &results);
    void loadPlaylist(const QString &playlistId);
    // The next 30 of a keyword search once its list is scrolled to the end.
    void connectSearchPaging();
    void askNextPageAtEnd();
    void takeSearchPage(QNetworkReply *reply);
    void dropSearchPaging();

    // Suggestions (suggest/)
    // Releases the suggestions' manager, with the request still running on it.
    void replaceManager(QNetworkAccessManager *manager);

    // Downloads (download/)
    void downloadSelected(bool highQuality);
    // An entry's first attempt: its file, quality and what an earlier run left of it.
    void startDownloadEntry(bool highQuality);
    // One attempt: resolve the audio address again, then fetch what is not held yet.
    void attemptDownloadEntry();
    void startNormalDownload();
    void startHqDownload();
    void startTransfer(const QString &address);
    // The running GET's status and Content-Range decide what its body is for.
    void readTransferHead();
    void failDownloadEntry();
    // Waits for the next attempt when the failure is transient and attempts are left, else fails.
    void retryDownloadEntry(const StepFailure &failure);
    void finishTransfer(QNetworkReply *reply);
    // Ends the entry's transfer or wait; its partial file stays, to be continued.
    void stopDownloadEntry();
    // Ends it for a new batch: its partial file goes too.
    void cancelDownloadEntry();
    void advanceDownload();
    void setDownloadProgress(const DownloadTask &task, const QVariant &width);
    void setRetryState(const DownloadTask &task, int attempt);
    void setRowData(const DownloadTask &task, const QVariant &value, int role);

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
    QNetworkReply *m_reply = nullptr;
    QJsonObject m_json;
    QVector<DownloadTask> m_downloadQueue;
    QVector<ItemData> m_songs;
    int m_downloadIndex = 0;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_suggestionModel = nullptr;
    SearchSongList *m_songList = nullptr;
    bool m_playing = false;
    bool m_highQuality = false;
    QWyyDownload *m_search = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_actNormal = nullptr;
    QAction *m_actHigh = nullptr;
    QAction *m_actWebPage = nullptr;
    QTimer *m_positionTimer = nullptr;
    QMediaPlayer *m_player = nullptr;
    QString m_downloadPath;

    // Song list state (songlist/)
    // Counts the searches and loads the user started; an answer to an older one is dropped.
    int m_listRequest = 0;
    // The playlist load's own manager, and the count of the request it answers.
    QNetworkAccessManager *m_playlistManager = nullptr;
    int m_playlistRequest = 0;
    // The keyword search the list shows, and the manager of its page on the way (null: none).
    SearchPaging m_paging;
    QNetworkAccessManager *m_pageManager = nullptr;

    // Playback (player/)
    // The stop at the end of a song, also asked for by the desktop's media controls.
    void stopPlayback();
    bool m_resolvingPlayLink = false; // a play link's HEAD is being waited for
    MediaControls *m_mediaControls = nullptr;

    // Download driver state (download/)
    DownloadRun m_downloadRun;
};
