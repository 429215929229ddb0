// SPDX-License-Identifier: MIT
// The impatient user: a seeded script of everything a user does (typing, pasted playlist links,
// searches, double-clicks, play/pause, seeking, the volume, the desktop's Next and Previous, the
// list's page keys, downloads in either quality, the check box, the context menu, the folder
// chooser, cancels; in a soak round also the stand-in stopped for a while and started again on
// its ports, and the lossless songs) against the stand-in's fault modes, fired
// every few milliseconds so that most steps land inside the waits of searches, play links and
// download starts. Now and then the user starts a batch and waits for it; each of its songs
// must end whole on disk or named in log.txt.
//
// CI runs the fixed seed. scripts/soak sets QUAVEL_IMPATIENT_SEED and QUAVEL_IMPATIENT_STEPS
// for its rounds; a round's seed replays its steps, though not the timing they met.
#include "download/audioformat.h"
#include "download/downloadfiles.h"
#include "download/downloadmanager.h"
#include "download/queuejournal.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/loopwatch.h"
#include "support/popups.h"
#include "support/privatebus.h"
#include "support/savedsong.h"
#include "support/songoutcome.h"

#include <QCheckBox>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {
constexpr quint32 FixedSeed = 20261221;
constexpr int FixedSteps = 120;
constexpr int StepIntervalMs = 25;
// The loop may pause this long in the fixed run; a soak round on a loaded machine only
// reports its gap, and fails on a hang.
constexpr qint64 MaxLoopGapMs = 250;
constexpr qint64 HangLimitMs = 5000;
// Folders the chooser picks, below the working directory.
const QStringList FolderNames = {QStringLiteral("Miusc"), QStringLiteral("歌 曲")};

using standin::Fault;
using standin::faultId;
using standin::faultKeyword;

// A soak round, seeded from the environment; else the fixed run of CI.
bool soakRound()
{
    return qEnvironmentVariableIsSet("QUAVEL_IMPATIENT_SEED");
}

// Search words: the mixed batch, the fault songs, the songs that pass when tried again (a 503
// twice, a 429, a body cut with and without ranges, a dropped redirect, a proxy 503), catalogue
// words, hostile names, searches that page (one whose pages overlap, one whose pages come late),
// and each fault mode of the search answer. The fixed run holds the loop under 250 ms, which listing a
// 500-entry answer, and building the folder chooser or the context menu, exceed under the
// sanitizers on a loaded machine; only a soak round, which fails on a hang, draws those.
const QStringList &keywords()
{
    static const QStringList words = [] {
        QStringList list = {QStringLiteral("fault-mix"), QStringLiteral("fault-songs"), QStringLiteral("rain"),
                            QStringLiteral("hostile"), QString(), QStringLiteral("many-95-overlap"),
                            QStringLiteral("many-95-slow")};
        list << QStringLiteral("song-%1,%2,%3,%4,%5,%6")
                    .arg(faultId(standin::AudioFaultBase, Fault::Unavailable, 2))
                    .arg(faultId(standin::AudioFaultBase, Fault::TooManyRequests, 1))
                    .arg(faultId(standin::AudioFaultBase, Fault::Cut, 40))
                    .arg(faultId(standin::AudioFaultBase, Fault::CutNoRanges, 60))
                    .arg(faultId(standin::RedirectFaultBase, Fault::Dropped, 1))
                    .arg(faultId(standin::ProxyFaultBase, Fault::Unavailable, 1));
        const std::pair<Fault, int> faults[] = {{Fault::Http500, 0}, {Fault::NotJson, 0},     {Fault::Empty, 0},
                                                {Fault::Mistyped, 0}, {Fault::Delay, 300},    {Fault::Stall, 100},
                                                {Fault::Reset, 100},  {Fault::Chunked, 0},    {Fault::Drip, 2048},
                                                {Fault::Unannounced, 0}, {Fault::BadUtf8, 0}};
        for (const auto &[fault, n] : faults)
            list << QString::fromStdString(faultKeyword(fault, n));
        if (soakRound()) {
            list << QString::fromStdString(faultKeyword(Fault::Huge, 500))
                 << QStringLiteral("song-%1,%2,%3,%4")
                        .arg(standin::FlacSong)
                        .arg(standin::M4aSong)
                        .arg(standin::SlowFlacSong)
                        .arg(standin::SlowM4aSong);
        }
        return list;
    }();
    return words;
}

// Playlists: two of the catalogue, the playlist answer's fault modes, and in a soak round a
// big one.
const std::int64_t Playlists[] = {
    31415926,
    24381616,
    faultId(standin::PlaylistFaultBase, Fault::Delay, 400),
    faultId(standin::PlaylistFaultBase, Fault::Http500),
    faultId(standin::PlaylistFaultBase, Fault::Stall, 100),
    faultId(standin::PlaylistFaultBase, Fault::Reset, 100),
    faultId(standin::PlaylistFaultBase, Fault::Drip, 2048),
    faultId(standin::PlaylistFaultBase, Fault::Mistyped),
    faultId(standin::PlaylistFaultBase, Fault::BadUtf8),
    standin::BigPlaylistBase + 600,
};

quint32 seedSetting()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("QUAVEL_IMPATIENT_SEED").toUInt(&ok);
    return ok ? seed : FixedSeed;
}

int stepsSetting()
{
    bool ok = false;
    const int steps = qEnvironmentVariableIntValue("QUAVEL_IMPATIENT_STEPS", &ok);
    return ok && steps > 0 ? steps : FixedSteps;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Takes the web page entry's address instead of a browser.
class UrlSink : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl &) {}
};

class TestImpatient : public QObject
{
    Q_OBJECT

private slots:
    void scriptedStorm();

private:
    enum StepKind {
        DoubleClick,
        Download,
        ToggleQuality,
        Type,
        PasteLink,
        Search,
        PlayPause,
        Seek,
        Volume,
        ContextMenu,
        ChooseFolder,
        DownloadAndWait,
        NextOrPrevious,
        PageKey,
        // Drawn in a soak round only, so that the fixed run keeps its steps.
        Outage,
        CancelRow,
        StepKinds
    };
    static constexpr int FixedStepKinds = PageKey + 1;
    static constexpr const char *StepNames[StepKinds] = {
        "double-click", "download", "toggle quality", "type", "paste link", "search", "play/pause", "seek",
        "volume", "context menu", "choose folder", "download and wait", "next/previous", "page key", "outage",
        "cancel row"};
    void step();
    // Every song the list has shown, by the file names a download of it may take.
    void rememberShownSongs();
    QListView *list() const { return AppFixture::widget<QListView>(m_window, "listView"); }
    int randomRow();
    // A random row laid out on screen, or -1.
    int visibleRow();
    void selectRandomRows(int most);
    void dragSlider(const char *name);
    void rightClickRow();
    void chooseAFolder();
    // Stops the stand-in and starts it again on its ports a seeded while later.
    void stopTheService();
    // "取消下载" on a row whose song the queue holds, that row alone selected.
    void cancelARow();
    // Starts a batch while none runs, now and then adds songs to it or starts the same songs
    // again once it has ended, and waits for it: each song saved or logged. Run where no wait of
    // the window is on the stack beneath, so that the batch can advance.
    void downloadAndWait();
    // The songs of a batch started with the click, read then: a list replaced meanwhile
    // must not change what is checked.
    QList<ListedSong> selectedSongs() const;
    void account(const QList<ListedSong> &batch, bool highQuality);
    // Queued songs that are now neither whole on disk nor named in log.txt: a later batch
    // may still lose a song saved earlier.
    QStringList lostSongs() const;
    // Whatever is in the folders is whole and known; log.txt names only shown songs.
    void checkFolders();

    AppFixture *m_fixture = nullptr;
    MainWindow *m_window = nullptr;
    // Another program on a bus of the round's own, as the desktop's media keys are; none when
    // the bus did not start.
    QDBusConnection *m_desktop = nullptr;
    QRandomGenerator m_random{seedSetting()};
    const int m_steps = stepsSetting();
    int m_step = 0;
    bool m_stepsHeld = false; // while a popup is up
    bool m_settle = false;    // the user waits for everything to end, then for a batch of their own
    bool m_serviceStopped = false;
    QString m_folder = QStringLiteral("./Miusc/");
    QSet<QString> m_folders; // every download folder of the run, absolute
    struct Queued
    {
        ListedSong song;
        bool highQuality;
        QString folder;
        int step;
    };
    QVector<Queued> m_queued; // the songs of the batches awaited to their end
    QMultiHash<QString, QPair<QString, bool>> m_fileSongs; // file name -> song id, high quality
    QSet<QByteArray> m_logLines;
};

int TestImpatient::randomRow()
{
    const int rows = list()->model()->rowCount();
    return rows > 0 ? m_random.bounded(rows) : -1;
}

int TestImpatient::visibleRow()
{
    const int row = randomRow();
    return row >= 0 && list()->visualRect(list()->model()->index(row, 0)).isValid() ? row : -1;
}

void TestImpatient::selectRandomRows(int most)
{
    list()->selectionModel()->clearSelection();
    for (int i = 0; i < 1 + int(m_random.bounded(most)); ++i) {
        if (const int row = randomRow(); row >= 0)
            list()->selectionModel()->select(list()->model()->index(row, 0), QItemSelectionModel::Select);
    }
}

QList<ListedSong> TestImpatient::selectedSongs() const
{
    QList<ListedSong> songs;
    for (const QModelIndex &index : list()->selectionModel()->selectedIndexes())
        songs << ListedSong{itemDataFromVariant(index.data(SongRole)), index.data(ArtistNamesRole).toStringList(), {}};
    return songs;
}

void TestImpatient::rememberShownSongs()
{
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const ListedSong listed{itemDataFromVariant(index.data(SongRole)), index.data(ArtistNamesRole).toStringList(), {}};
        const ItemData &song = listed.record;
        // The lossless songs end in .flac or .m4a, a song of no MPEG in .ogg.
        for (bool highQuality : {false, true}) {
            for (const QString &extension : songFileExtensions()) {
                for (const QString &file : {listedFileName(listed, highQuality, false, extension),
                                            listedFileName(listed, highQuality, true, extension)}) {
                    if (!m_fileSongs.contains(file, {song.id, highQuality}))
                        m_fileSongs.insert(file, {song.id, highQuality});
                }
            }
        }
        m_logLines.insert(failureLogLine(song.name).chopped(1));
    }
}

void TestImpatient::dragSlider(const char *name)
{
    auto *slider = AppFixture::widget<QSlider>(m_window, name);
    // What a drag does: pressed, moved (which emits sliderMoved), released.
    slider->setSliderDown(true);
    slider->setSliderPosition(slider->minimum() + int(m_random.bounded(slider->maximum() - slider->minimum() + 1)));
    slider->setSliderDown(false);
}

void TestImpatient::rightClickRow()
{
    const int row = visibleRow();
    const QPoint at = row >= 0 ? list()->visualRect(list()->model()->index(row, 0)).center()
                               : QPoint(list()->viewport()->width() / 2, list()->viewport()->height() - 2);
    if (row >= 0)
        list()->setCurrentIndex(list()->model()->index(row, 0));
    // Normal quality, high quality, the web page, or closed without a choice.
    const int entry = int(m_random.bounded(4));
    m_stepsHeld = true;
    rightClick(list()->viewport(), at, [entry](QMenu *menu) {
        if (entry < menu->actions().size() && menu->actions().at(entry)->isEnabled())
            chooseEntry(menu, entry);
    });
    m_stepsHeld = false;
}

void TestImpatient::chooseAFolder()
{
    // One of the folders, or cancelled.
    const int choice = int(m_random.bounded(FolderNames.size() + 1));
    const QString chosen = choice < FolderNames.size() ? QDir(m_fixture->workDir()).filePath(FolderNames.at(choice))
                                                       : QString();
    if (!chosen.isEmpty())
        QDir().mkpath(chosen);
    m_stepsHeld = true;
    // Typed, as the other chooser tests do: selectFile() now and then left the chooser's name
    // line as it was, and its accept() then put up a message box that held the round.
    const bool shown = chooseFolder(m_window, [&chosen](QFileDialog *dialog) {
        if (!chosen.isEmpty())
            pickFolder(dialog, chosen);
    });
    m_stepsHeld = false;
    QVERIFY(shown);
    // What the chooser answered, which may be the folder it showed when the new one was not
    // listed yet, as the program kept it.
    QFile config(QStringLiteral("config.ini"));
    if (config.open(QIODevice::ReadOnly)) {
        m_folder = QString::fromUtf8(config.readAll());
        m_folders.insert(QDir::cleanPath(QDir(m_folder).absolutePath()));
    }
}

void TestImpatient::stopTheService()
{
    if (m_serviceStopped)
        return;
    standin::StandInServer &server = m_fixture->server();
    const int service = server.servicePort();
    const int proxy = server.proxyPort();
    server.stop();
    m_serviceStopped = true;
    // Gone with the window, should the round end first.
    QTimer::singleShot(100 + int(m_random.bounded(1500)), m_window, [this, service, proxy] {
        QVERIFY2(m_fixture->server().start(service, proxy), m_fixture->server().startError().c_str());
        m_serviceStopped = false;
    });
}

void TestImpatient::cancelARow()
{
    const auto *downloads = m_window->findChild<DownloadManager *>();
    const QAbstractItemModel *model = list()->model();
    const int start = randomRow();
    for (int k = 0; start >= 0 && k < model->rowCount(); ++k) {
        const QModelIndex index = model->index((start + k) % model->rowCount(), 0);
        if (!downloads->holds(itemDataFromVariant(index.data(SongRole)).id))
            continue;
        list()->scrollTo(index);
        list()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        m_stepsHeld = true;
        rightClick(list()->viewport(), list()->visualRect(index).center(), [](QMenu *menu) {
            for (int entry = 0; entry < menu->actions().size(); ++entry) {
                if (menu->actions().at(entry)->text() == QStringLiteral("取消下载"))
                    chooseEntry(menu, entry);
            }
        });
        m_stepsHeld = false;
        return;
    }
}

void TestImpatient::account(const QList<ListedSong> &batch, bool highQuality)
{
    for (const ListedSong &song : batch)
        m_queued.append({song, highQuality, m_folder, m_step});
}

QStringList TestImpatient::lostSongs() const
{
    // Songs are known by their id: of several queued under one id and quality, the one that
    // ended saved or logged stands for all. Songs without one (a reply of the wrong shape gives
    // them the id 0) each end on their own, known by their names.
    auto key = [](const Queued &entry) {
        const ItemData &song = entry.song.record;
        return entry.folder + QLatin1Char('\t') + song.id + (song.id == QLatin1String("0") ? song.name : QString())
            + (entry.highQuality ? "\thq" : "\tnq");
    };
    QVector<bool> lostEntries;
    QSet<QString> ended;
    for (const Queued &entry : m_queued) {
        lostEntries << (songOutcome(m_fixture->server(), entry.folder, entry.song, entry.highQuality) == SongOutcome::Lost);
        if (!lostEntries.last())
            ended.insert(key(entry));
    }
    QStringList lost;
    for (int i = 0; i < m_queued.size(); ++i) {
        const Queued &entry = m_queued.at(i);
        if (lostEntries.at(i) && !ended.contains(key(entry))) {
            lost << QStringLiteral("%1 %2 (step %3, %4)")
                        .arg(entry.song.record.id, entry.song.record.name)
                        .arg(entry.step)
                        .arg(entry.highQuality ? QLatin1String("high quality") : QLatin1String("normal quality"));
        }
    }
    return lost;
}

void TestImpatient::downloadAndWait()
{
    auto *button = AppFixture::widget<QPushButton>(m_window, "pushButton");
    // The batch running now ends first: a click while its start waits would be refused.
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 120000);
    if (list()->model()->rowCount() == 0)
        return;
    selectRandomRows(4);
    const QList<ListedSong> batch = selectedSongs();
    auto *checkBox = AppFixture::widget<QCheckBox>(m_window, "checkBox");
    checkBox->setChecked(m_random.bounded(2) == 1);
    const bool highQuality = checkBox->isChecked();
    QTest::mouseClick(button, Qt::LeftButton);
    account(batch, highQuality);
    // Now and then more songs join the batch while it runs; no wait is on the stack here, so the
    // click is not refused.
    if (m_random.bounded(3) == 0) {
        selectRandomRows(4);
        account(selectedSongs(), highQuality);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 120000);
    // Now and then the same songs once more: the saved ones end at once.
    if (m_random.bounded(3) == 0) {
        account(selectedSongs(), highQuality);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 120000);
    }
    rememberShownSongs();
}

void TestImpatient::step()
{
    ++m_step;
    rememberShownSongs();
    auto *line = AppFixture::widget<QLineEdit>(m_window, "lineEdit");
    const QStringList &words = keywords();
    const int kind = int(m_random.bounded(soakRound() ? int(StepKinds) : FixedStepKinds));
    // A soak round lists its steps, so that a failure shows the few that led to it.
    if (soakRound())
        std::fprintf(stderr, "impatient: step %d, %s\n", m_step, StepNames[kind]);
    switch (kind) {
    case DoubleClick:
        if (const int row = visibleRow(); row >= 0)
            AppFixture::doubleClickRow(list(), list()->model()->index(row, 0));
        break;
    case Download:
        selectRandomRows(4);
        QTest::mouseClick(AppFixture::widget<QPushButton>(m_window, "pushButton"), Qt::LeftButton);
        break;
    case ToggleQuality:
        AppFixture::widget<QCheckBox>(m_window, "checkBox")->toggle();
        break;
    case Type:
        line->setFocus();
        switch (m_random.bounded(3)) {
        case 0:
            QTest::keyClick(line, Qt::Key_Backspace);
            break;
        case 1:
            QTest::keyClick(line, char('a' + m_random.bounded(26)));
            break;
        default:
            // One edit that leaves a search word, so the suggestions meet the faults too.
            line->setText(words.at(int(m_random.bounded(words.size()))) + QLatin1Char('x'));
            line->end(false);
            QTest::keyClick(line, Qt::Key_Backspace);
            break;
        }
        break;
    case PasteLink:
        line->setText(QString::fromStdString(
            m_fixture->server().playlistLink(Playlists[m_random.bounded(int(std::size(Playlists)) - !soakRound())])));
        QTest::keyClick(line, Qt::Key_Return);
        break;
    case PlayPause:
        QTest::mouseClick(AppFixture::widget<QPushButton>(m_window, "btn_play"), Qt::LeftButton);
        break;
    case Seek:
        dragSlider("Slider");
        break;
    case Volume:
        dragSlider("verticalSlider");
        break;
    case ContextMenu:
        if (soakRound())
            rightClickRow();
        break;
    case ChooseFolder:
        if (soakRound())
            chooseAFolder();
        break;
    case DownloadAndWait:
        // Taken up by the test function once every wait the steps began has returned.
        m_settle = true;
        break;
    case NextOrPrevious: {
        // Sent, not waited for: the window answers from its own loop, as to the desktop.
        const QString method = m_random.bounded(2) == 1 ? QStringLiteral("Next") : QStringLiteral("Previous");
        if (m_desktop) {
            m_desktop->send(QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.quavel"),
                                                                QStringLiteral("/org/mpris/MediaPlayer2"),
                                                                QStringLiteral("org.mpris.MediaPlayer2.Player"), method));
        }
        break;
    }
    case PageKey: {
        // End reaches the last row at once, so that a paged search asks for its next page.
        const Qt::Key keys[] = {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_End};
        list()->setFocus();
        QTest::keyClick(list(), keys[m_random.bounded(int(std::size(keys)))]);
        break;
    }
    case Outage:
        stopTheService();
        break;
    case CancelRow:
        cancelARow();
        break;
    default:
        AppFixture::search(m_window, words.at(int(m_random.bounded(words.size()))));
        break;
    }
}

void TestImpatient::checkFolders()
{
    // Cancelled and restarted entries leave nothing behind; what is there is whole.
    QDirIterator files(m_fixture->workDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        const QString relative = QDir(m_fixture->workDir()).relativeFilePath(file.filePath());
        // The settings files: the folder, the volume and the quality box the storm chose.
        if (relative == QLatin1String("config.ini") || relative == QLatin1String("window.ini"))
            continue;
        // The queue's journal, whatever the storm did to the queue, reads.
        if (relative == QLatin1String("queue.journal")) {
            QVERIFY(readJournal(bytesOf(file.filePath())).readable);
            continue;
        }
        QVERIFY2(m_folders.contains(QDir::cleanPath(file.absolutePath())), qPrintable(relative));
        if (file.fileName() == QLatin1String("log.txt")) {
            for (const QByteArray &logLine : bytesOf(file.filePath()).split('\n'))
                QVERIFY2(logLine.isEmpty() || m_logLines.contains(logLine), logLine.constData());
            continue;
        }
        // A playlist batch's file names songs of its folder only.
        if (file.suffix() == QLatin1String("m3u8")) {
            const QList<QByteArray> lines = bytesOf(file.filePath()).split('\n');
            QVERIFY2(lines.first() == "#EXTM3U", qPrintable(relative));
            for (const QByteArray &line : lines) {
                if (!line.isEmpty() && !line.startsWith('#'))
                    QVERIFY2(file.dir().exists(QString::fromUtf8(line)), line.constData());
            }
            continue;
        }
        // Lyrics are written whole once their song is saved: those of a song of that name.
        if (file.suffix() == QLatin1String("lrc")) {
            bool ofSong = false;
            for (auto song = m_fileSongs.cbegin(); song != m_fileSongs.cend() && !ofSong; ++song) {
                standin::SongRecord record;
                ofSong = QFileInfo(song.key()).completeBaseName() == file.completeBaseName()
                    && m_fixture->server().findSong(song->first.toLongLong(), &record)
                    && bytesOf(file.filePath()) == QByteArray::fromStdString(record.lyrics);
            }
            QVERIFY2(ofSong, qPrintable(relative));
            continue;
        }
        // Songs whose names differ only in replaced characters share a file name. A lossless
        // file holds its tags inside, around the served audio.
        const QList<QPair<QString, bool>> songs = m_fileSongs.values(file.fileName());
        QVERIFY2(std::any_of(songs.cbegin(), songs.cend(),
                             [&](const QPair<QString, bool> &song) {
                                 return holdsServedAudio(file.filePath(), QByteArray::fromStdString(m_fixture->server().audioBytes(
                                                                              song.first.toStdString(), song.second)));
                             }),
                 qPrintable(relative));
    }
}

void TestImpatient::scriptedStorm()
{
    const bool fixedRun = !soakRound();
    std::printf("impatient: seed %u, %d steps\n", seedSetting(), m_steps);
    AppFixture fx;
    // A soak round also draws how many songs are fetched at once, from a generator of its own so
    // that the seed's script stays as it was; the fixed run keeps the default.
    if (!fixedRun) {
        const int parallel = 1 + int(QRandomGenerator(seedSetting() ^ 0x9e3779b9u).bounded(quint32(MaxParallelDownloads)));
        fx.setParallel(parallel);
        std::printf("impatient: parallel %d\n", parallel);
    }
    auto window = fx.makeWindow();
    m_fixture = &fx;
    m_window = window.get();
    PrivateBus bus;
    QDBusConnection desktop = bus.connect();
    if (!bus.address().isEmpty() && window->publishMediaControls(bus.connect()))
        m_desktop = &desktop;
    m_folders.insert(QDir::cleanPath(QDir(m_folder).absolutePath()));
    UrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &sink, "open");
    AppFixture::search(m_window, QStringLiteral("fault-mix"));

    LoopWatch watch(HangLimitMs);
    QTimer script;
    // Each tick runs inside whatever wait is running then, and may start a wait of its own.
    connect(&script, &QTimer::timeout, this, [this, &script] {
        if (m_step == m_steps || m_settle || QTest::currentTestFailed())
            script.stop();
        else if (!m_stepsHeld)
            step();
    });
    auto *button = AppFixture::widget<QPushButton>(m_window, "pushButton");
    while (m_step < m_steps) {
        script.start(StepIntervalMs);
        // True only here, beneath every wait the ticks began.
        QTRY_VERIFY_WITH_TIMEOUT(m_step == m_steps || m_settle || QTest::currentTestFailed(), 60000 + m_steps * 2000);
        if (QTest::currentTestFailed())
            return;
        if (m_settle) {
            downloadAndWait();
            m_settle = false;
        }
    }
    // The stand-in is back before the last batch.
    QTRY_VERIFY_WITH_TIMEOUT(!m_serviceStopped, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 120000);
    {
        const LoopWatch::Paused checking(watch);
        checkFolders();
    }
    if (QTest::currentTestFailed())
        return;

    // The window still works: a last batch of three ends with each song saved or logged. The
    // songs are read at the click: a playlist answer still on its way may replace the list.
    AppFixture::search(m_window, QString());
    QVERIFY(list()->model()->rowCount() >= 3);
    list()->selectionModel()->clearSelection();
    for (int row = 0; row < 3; ++row)
        list()->selectionModel()->select(list()->model()->index(row, 0), QItemSelectionModel::Select);
    const QList<ListedSong> batch = selectedSongs();
    const bool highQuality = AppFixture::widget<QCheckBox>(m_window, "checkBox")->isChecked();
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 30000);
    account(batch, highQuality);
    const qint64 gap = watch.longestGapMs();
    const LoopWatch::Paused checking(watch);
    const QStringList lost = lostSongs();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

    printFigure("impatient_steps", m_step);
    printFigure("hang_limit_ms", HangLimitMs);
    printFigure("impatient_songs_queued", m_queued.size());
    printFigure("impatient_songs_lost", lost.size());
    printFigure(fixedRun ? "longest_loop_gap_ms" : "soak_loop_gap_ms", gap);
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QLatin1String(", "))));
    if (fixedRun)
        QVERIFY2(gap < MaxLoopGapMs, qPrintable(QStringLiteral("the event loop froze for %1 ms").arg(gap)));
}

QTEST_MAIN(TestImpatient)
#include "tst_impatient.moc"
