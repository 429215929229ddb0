// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/formanchors.h"
#include "app/mainwindowui.h"
#include "app/statusline.h"
#include "download/downloadmanager.h"
#include "download/durablefile.h"
#include "player/afterfirstpaint.h"
#include "player/playbackcontroller.h"
#include "player/sliderkeys.h"
#include "service/bodytext.h"
#include "songlist/itemdelegate.h"
#include "songlist/returnkeyfilter.h"
#include "songlist/rowlayout.h"
#include "songlist/songfiltermodel.h"
#include "songlist/songlistcontroller.h"
#include "suggest/suggestioncontroller.h"

#include <QAction>
#include <QButtonGroup>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new MainWindowUi)
{
    ui->setupUi(this);
    restoreWindowSettings();

    m_statusLine = new StatusLine(this);
    connect(m_statusLine, &StatusLine::changed, this, [this](const QString &text, const QString &toolTip) {
        ui->label_errorTip->setText(text);
        ui->label_errorTip->setToolTip(toolTip);
    });

    m_downloads = new DownloadManager(this);
    connectDownloads();
    m_songList = new SongListController(
        [this](const ItemData &record, const QStringList &artistNames) { return rowStart(record, artistNames); }, this);
    updateSourceCounts();

    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("rowMenu"));
    // The media back end takes a third of the start-up; it loads once the first frame is shown.
    runAfterFirstPaint(this, [this] { m_playback->ensurePlayer(); });
    m_actNormal = m_menu->addAction(QStringLiteral("下载普通品质"));
    m_actHigh = m_menu->addAction(QStringLiteral("下载高品质"));
    m_actWebPage = m_menu->addAction(QStringLiteral("查看网页"));
    for (QAction *action : {m_actNormal, m_actHigh, m_actWebPage})
        action->setEnabled(false);
    connect(m_actNormal, SIGNAL(triggered()), this, SLOT(lDownload_menu1()));
    connect(m_actHigh, SIGNAL(triggered()), this, SLOT(hDownload_menu1()));
    connect(m_actWebPage, SIGNAL(triggered()), this, SLOT(openSource_menu3()));
    // In the menu only while there is something to cancel.
    m_actCancel = new QAction(QStringLiteral("取消下载"), m_menu);
    connect(m_actCancel, &QAction::triggered, this, &MainWindow::cancelSelected);

    m_delegate = new ItemDelegate(this);
    // Rows as wide as the grown list, still one a line; the view measures them anew.
    connect(ui->anchors, &FormAnchors::grown, this, [this](const QSize &growth) {
        const int width = FirstRowWidth + growth.width();
        if (width == m_delegate->rowWidth())
            return;
        m_delegate->setRowWidth(width);
        ui->listView->doItemsLayout();
    });

    m_sourceGroup = new QButtonGroup(this);
    m_sourceGroup->setExclusive(true);
    for (QPushButton *button : {ui->allBtn, ui->redBtn, ui->blueBtn, ui->yellowBtn})
        m_sourceGroup->addButton(button, -1);
    connect(m_sourceGroup, SIGNAL(buttonClicked(QAbstractButton*)), this, SLOT(onButtonClicked(QAbstractButton*)));

    ui->listView->setItemDelegate(m_delegate);
    // Every row is as high and wide as the next: the view measures one, not 10,000, at each layout.
    ui->listView->setUniformItemSizes(true);
    ui->listView->setSpacing(5);

    m_proxyModel = m_songList->filterModel();
    ui->listView->setModel(m_proxyModel);
    connectSongList();

    ui->listView->setViewMode(QListView::IconMode);
    ui->listView->setDragEnabled(false);
    connect(ui->listView, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(onPlayerMiusc(QModelIndex)));
    connectSearchPaging();
    // Return on the current row plays it by the same slot, with all its rules.
    connect(new ReturnKeyFilter(ui->listView), SIGNAL(returnPressed(QModelIndex)), this,
            SLOT(onPlayerMiusc(QModelIndex)));

    m_suggestionModel = new QStringListModel;
    m_completer = new QCompleter;
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setModel(m_suggestionModel);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    ui->lineEdit->setCompleter(m_completer);
    m_suggestions = new SuggestionController(this);
    connectSuggestions();

    new SliderKeys(ui->Slider, SliderKeys::GrooveClickJumps);
    new SliderKeys(ui->verticalSlider);

    connectPlayback();

    setStyleSheet(utf8UpToNul(readWholeFile(QStringLiteral("./progress.css"))));
    ui->fitFolderButtonTexts();
    ui->fitNowPlayingHeight();
    readDownloadFolderSetting();
    // Once the window is up: a full folder takes a moment to read.
    QTimer::singleShot(0, this, [this] {
        showSavedRows();
        // What the last run left unfinished goes on by itself.
        m_downloads->continueSavedQueue();
    });
}

MainWindow::~MainWindow()
{
    // A transfer still running keeps its partial file, to be continued by the next run; nothing
    // under the song's name is written, and the widgets hear nothing more.
    m_downloads->stop();
    releasePlayback();
    delete ui;
    // Its pending requests go with it, unanswered; listView lets go of the filter model.
    delete m_songList;
    delete m_suggestions;
    delete m_completer;
    delete m_suggestionModel;
    delete m_menu;
}

void MainWindow::closeEvent(QCloseEvent *)
{
    saveWindowPlace();
}
