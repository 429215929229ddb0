// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/itemdata.h"

#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QUrl>
#include <QVariant>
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
class QSettings;
class QSortFilterProxyModel;
class QStringListModel;
class QTimer;
class SongListController;
class StatusLine;
class SuggestionController;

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
    // In the order of the slot table; each group notes the file of app/ that defines it.
    // mainwindowsonglist.cpp: source filters and the search button
    void onButtonClicked(QAbstractButton *button);
    void on_redBtn_clicked();
    void on_allBtn_clicked();
    void on_blueBtn_clicked();
    void on_yellowBtn_clicked();
    void on_setRedBtn_clicked();
    // mainwindowdownloads.cpp: the download button
    void on_pushButton_clicked();
    // downloadfolder.cpp: the download folder
    void on_btn_downloadOpen_clicked();
    // mainwindowsonglist.cpp: Return in the search line
    void on_lineEdit_returnPressed();
    // mainwindowsuggest.cpp: suggestions while typing
    void on_lineEdit_textEdited(QString arg1);
    // mainwindowplayback.cpp: play a row, play and pause
    void onPlayerMiusc(QModelIndex index);
    void on_btn_play_clicked();
    // mainwindowdownloads.cpp: the context menu's two download entries
    void lDownload_menu1();
    void hDownload_menu1();
    // mainwindowsonglist.cpp: the context menu's web page entry
    void openSource_menu3();
    // mainwindowplayback.cpp: volume and position sliders
    void on_verticalSlider_sliderMoved(int position);
    void on_Slider_sliderMoved(int position);
    // mainwindowdownloads.cpp: the quality box
    void on_checkBox_stateChanged(int arg1);
    // downloadfolder.cpp: choosing the download folder
    void on_downloadPath_clicked();

private:
    // Download folder (downloadfolder.cpp)
    void readDownloadFolderSetting();

    // What is kept across starts (mainwindowplace.cpp)
    // Read before the playback controller takes the volume; changes are written from then on.
    void restoreWindowSettings();
    void saveWindowPlace();

    // Playback (mainwindowplayback.cpp)
    // The playback controller and the desktop's media controls, wired to the widgets.
    void connectPlayback();
    void releasePlayback();

    // Song list (mainwindowsonglist.cpp)
    // What the song list controller tells goes to the source buttons and the line under the list.
    void connectSongList();
    void updateSourceCounts();
    // The next 30 of a keyword search once its list is scrolled to the end.
    void connectSearchPaging();
    void askNextPageAtEnd();

    // Suggestions (mainwindowsuggest.cpp)
    // A click on a suggestion searches it, as Return on it does; what the controller offers
    // goes to the completer.
    void connectSuggestions();

    // Downloads (mainwindowdownloads.cpp)
    // What the download manager tells goes to the rows of the list on screen, the button and the line.
    void connectDownloads();
    void downloadSelected(bool highQuality);
    // A row of the list being filled: it shows what the manager knows of its song's download.
    QMap<int, QVariant> rowStart(const ItemData &record, const QStringList &artistNames) const;
    // Every row of the list on screen that shows the key's song takes it.
    void setRowData(const QString &key, const QVariant &value, int role);
    // The row menu offers "取消下载" only while a selected song waits or is being fetched.
    void offerCancel();
    void cancelSelected();
    // The download folder's songs mark their rows as saved, once it has been read.
    void showSavedRows();
    // The rows from firstRow on, a slice per event; a later pass ends an earlier one.
    void markSavedRows(int pass, int firstRow);
    void markSavedSongs(const QStringList &songIds);
    void markSavedRow(const QModelIndex &index);
    int savedRowProgress(const ItemData &record, const QStringList &artistNames) const;

    MainWindowUi *ui = nullptr;
    // The one writer of label_errorTip.
    StatusLine *m_statusLine = nullptr;
    QButtonGroup *m_sourceGroup = nullptr;
    ItemDelegate *m_delegate = nullptr;
    // The song list controller's filter model, which listView shows.
    QSortFilterProxyModel *m_proxyModel = nullptr;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_suggestionModel = nullptr;
    SuggestionController *m_suggestions = nullptr;
    bool m_highQuality = false;
    QMenu *m_menu = nullptr;
    QAction *m_actNormal = nullptr;
    QAction *m_actHigh = nullptr;
    QAction *m_actWebPage = nullptr;

    // Song list (songlist/)
    SongListController *m_songList = nullptr;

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
    QAction *m_actCancel = nullptr;
    int m_markPass = 0;

    // ./window.ini
    QSettings *m_windowSettings = nullptr;
};
