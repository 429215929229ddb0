// SPDX-License-Identifier: MIT
#include "crashchild.h"

#include "app/mainwindow.h"
#include "crashplan.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "support/popups.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <sys/prctl.h>
#include <csignal>

namespace {
// A batch that has not ended by then has hung.
constexpr int BatchTimeoutMs = 180000;
constexpr int ListTimeoutMs = 60000;
// A run left waiting for its kill ends by itself, should the test have gone.
constexpr int IdleLimitMs = 120000;

void say(const QString &line)
{
    // Standard output sent to a file is buffered in full, and SIGKILL would discard whatever had
    // not been flushed.
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Plays the plan on the window's own widgets. run() goes through the batches, and its waits turn
// the event loop, so downloads and timers go on underneath. m_closed is the shared stop sign: once
// set, each wait returns false and run() unwinds.
class Driver
{
public:
    Driver(MainWindow *window, const crash::Plan &plan, bool complete)
        : m_window(window)
        , m_plan(plan)
        , m_complete(complete)
    {
        auto *proxy = qobject_cast<QAbstractProxyModel *>(list()->model());
        if (!proxy)
            qFatal("the list shows no filter model");
        // listBatch() compares this count to tell a new list from the one already showing.
        QObject::connect(proxy, &QAbstractProxyModel::sourceModelChanged, [this] { ++m_listsShown; });
    }

    void run();

private:
    template<typename T>
    T *widget(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QListView *list() const { return widget<QListView>("listView"); }
    // Keeps the loop turning until the condition holds, the time is up or the window closes.
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
    void pause(int ms);
    // Read off the button's label. A completing run asks before its first batch too, so the label
    // must also show this text when nothing has been started.
    bool batchesEnded() const { return widget<QPushButton>("pushButton")->text() == QStringLiteral("下载"); }
    void chooseTheFolder();
    // Lists the batch's songs and selects them; false when the list did not come.
    bool listBatch(const crash::PlannedBatch &batch);
    void startBatch(const crash::PlannedBatch &batch);
    QString downloadFolder() const;
    // Ends the process with status 3 and the reason, unless the window is closing anyway.
    void stuck(const QString &why);

    MainWindow *m_window;
    const crash::Plan m_plan;
    const bool m_complete;
    bool m_closed = false;
    int m_listsShown = 0;
};

void Driver::stuck(const QString &why)
{
    // A wait also fails because the window is closing, and callers come here then too; that must
    // not turn into exit status 3.
    if (m_closed)
        return;
    say(QStringLiteral("stuck\t") + why);
    m_closed = true;
    QCoreApplication::exit(3);
}

bool Driver::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // m_closed is tested first, so a condition that reads widgets is not evaluated once the window
    // is closing. A condition that already holds returns without waiting.
    while (!m_closed && !condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return !m_closed;
}

void Driver::pause(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The extra second lets the condition end the wait, not the time limit: a gap of 1200 ms ends
    // at about 1200, well below the limit of 2200.
    waitUntil([&clock, ms] { return clock.elapsed() >= ms; }, ms + 1000);
}

QString Driver::downloadFolder() const
{
    // What the program reads at its start, and writes when a folder is chosen.
    QFile config(QStringLiteral("config.ini"));
    const QString folder = config.open(QIODevice::ReadOnly) ? QString::fromUtf8(config.readAll()) : QString();
    // A missing, unreadable or empty config.ini means the default folder, "./Miusc/".
    return folder.isEmpty() ? QStringLiteral("./%1/").arg(crash::folderNames().first()) : folder;
}

void Driver::chooseTheFolder()
{
    const int choice = m_plan.folderChoice;
    // With two folder names, choices 0 and 1 pick one and 2 leaves chosen empty, which cancels the
    // chooser. The caller rules out -1, which at() does not accept.
    const QString chosen = choice < crash::folderNames().size()
        ? QDir::current().absoluteFilePath(crash::folderNames().at(choice))
        : QString();
    if (!chosen.isEmpty())
        QDir().mkpath(chosen);
    chooseFolder(m_window, [&chosen](QFileDialog *dialog) {
        if (chosen.isEmpty())
            return;
        // Said before the pick: a kill between the two leaves the old config.ini, which the test
        // accepts as well, while the reverse order could leave a folder the test never heard of.
        say(QStringLiteral("config\t") + chosen + QLatin1Char('/'));
        pickFolder(dialog, chosen);
    });
}

bool Driver::listBatch(const crash::PlannedBatch &batch)
{
    // Taken before Return is pressed. Otherwise four rows left from the last search would pass at
    // once for a new list of two.
    const int before = m_listsShown;
    auto *line = widget<QLineEdit>("lineEdit");
    if (batch.playlistId != 0) {
        line->setText(QStringLiteral("http://%1/#/playlist?id=%2").arg(hostSettings().serviceHost).arg(batch.playlistId));
    } else {
        QStringList ids;
        for (std::int64_t id : batch.songIds)
            ids << QString::number(id);
        line->setText(QStringLiteral("song-") + ids.join(QLatin1Char(',')));
    }
    QTest::keyClick(line, Qt::Key_Return);
    // A playlist needs its first 8 rows, since the plan picks rows 0 to 7; a search needs one row
    // for each id.
    const int rows = batch.playlistId != 0 ? crash::PlaylistRowsPicked : batch.songIds.size();
    if (!waitUntil([&] { return m_listsShown > before && list()->model()->rowCount() >= rows; }, ListTimeoutMs))
        return false;
    QItemSelectionModel *selection = list()->selectionModel();
    selection->clearSelection();
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (batch.playlistId == 0 || batch.rows.contains(row))
            selection->select(model->index(row, 0), QItemSelectionModel::Select);
    }
    return true;
}

void Driver::startBatch(const crash::PlannedBatch &batch)
{
    if (!listBatch(batch)) {
        stuck(QStringLiteral("the list did not come"));
        return;
    }
    widget<QCheckBox>("checkBox")->setChecked(batch.highQuality);
    say(QStringLiteral("batch\t%1\t%2").arg(int(batch.highQuality)).arg(downloadFolder()));
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!list()->selectionModel()->isSelected(index))
            continue;
        const ItemData song = itemDataFromVariant(index.data(SongRole));
        const QStringList artistNames = index.data(ArtistNamesRole).toStringList();
        say(QStringLiteral("song\t%1\t%2\t%3\t%4")
                .arg(song.id, song.name, song.artists, artistNames.join(QChar(NameSeparator))));
    }
    // Clicked only after the songs are said, so a kill during the download finds files whose songs
    // the test can already name.
    QTest::mouseClick(widget<QPushButton>("pushButton"), Qt::LeftButton);
}

void Driver::run()
{
    if (!m_complete && m_plan.quitAtMs >= 0) {
        QTimer::singleShot(m_plan.quitAtMs, m_window, [this] {
            say(QStringLiteral("quit"));
            // Set before close(), so that the wait this timer fired in ends quietly. The time
            // counts from the start of run(), pauses and chooser included.
            m_closed = true;
            m_window->close();
        });
    }
    if (!m_complete && m_plan.folderChoice >= 0)
        chooseTheFolder();
    for (const crash::PlannedBatch &batch : m_plan.batches) {
        // Only a completing run waits here; the other one starts its next batch after the gap,
        // even while earlier ones still download.
        if (m_complete && !waitUntil([this] { return batchesEnded(); }, BatchTimeoutMs)) {
            stuck(QStringLiteral("a batch did not end"));
            return;
        }
        if (!m_complete)
            pause(batch.gapMs);
        // pause() reports nothing, so a quit during it or during the folder choice is noticed
        // here.
        if (m_closed)
            return;
        startBatch(batch);
    }
    if (!waitUntil([this] { return batchesEnded(); }, BatchTimeoutMs)) {
        stuck(QStringLiteral("the batches did not end"));
        return;
    }
    if (m_complete) {
        say(QStringLiteral("done"));
        m_closed = true;
        m_window->close();
        return;
    }
    // The test looks for this line at the end of the output and then kills at once instead of
    // waiting for its moment.
    say(QStringLiteral("idle"));
    QTimer::singleShot(IdleLimitMs, m_window, [this] { m_window->close(); });
}
} // namespace

int runCrashChild(bool complete, quint32 seed)
{
    // Gone with the test: a child is never left running on its own.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was not exposed");
    say(QStringLiteral("up"));
    Driver driver(&window, crash::planOf(seed), complete);
    // Started from inside the event loop, because the QCoreApplication::exit() in stuck() has no
    // effect before exec() runs. The driver is captured by reference and lives until exec()
    // returns.
    QTimer::singleShot(0, &window, [&driver] { driver.run(); });
    return QApplication::exec();
}
