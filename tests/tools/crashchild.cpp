// SPDX-License-Identifier: MIT
#include "crashchild.h"

#include "app/mainwindow.h"
#include "crashplan.h"
#include "download/downloadmanager.h"
#include "download/durablefile.h"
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
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>

#include <sys/prctl.h>
#include <csignal>

namespace {
// A batch that has not ended by then has hung.
constexpr int BatchTimeoutMs = 180000;
constexpr int ListTimeoutMs = 60000;
// A search or page not come by then is asked for again: it may have met the outage.
constexpr int AskAgainMs = 2500;
// A run left waiting for its kill ends by itself, should the test have gone.
constexpr int IdleLimitMs = 120000;

// A name as a said line carries it: the list may hold tabs and line breaks in names.
QString sayable(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

void say(const QString &line)
{
    // Standard output sent to a file is buffered in full, and SIGKILL would discard whatever had
    // not been flushed.
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class Driver
{
public:
    // complete: asks only for the songs of asked ("ID<TAB>HQ"), the rest coming from the queue
    // the killed run left.
    Driver(MainWindow *window, const crash::Plan &plan, bool complete, const QSet<QString> &asked)
        : m_window(window)
        , m_plan(plan)
        , m_complete(complete)
        , m_askedAgain(asked)
    {
        auto *proxy = qobject_cast<QAbstractProxyModel *>(list()->model());
        if (!proxy)
            qFatal("the list shows no filter model");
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
    bool batchesEnded() const { return widget<QPushButton>("pushButton")->text() == QStringLiteral("下载"); }
    // Takes the action until the condition holds, again every AskAgainMs; false when it did not
    // come within ListTimeoutMs.
    bool askUntil(const std::function<void()> &ask, const std::function<bool()> &condition);
    // Whether the batch's row is to be selected in this run.
    bool picked(const crash::PlannedBatch &batch, int row) const;
    // Cancels a song the run has asked for that the queue holds, by its row's menu when the list
    // shows it, else through the download manager.
    void cancelASong();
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
    const QSet<QString> m_askedAgain;
    QStringList m_askedIds; // the songs asked for so far, in order
    bool m_closed = false;
    bool m_cancelPlanned = false;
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

bool Driver::askUntil(const std::function<void()> &ask, const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ListTimeoutMs) {
        ask();
        if (waitUntil(condition, AskAgainMs))
            return true;
        if (m_closed)
            return false;
    }
    return false;
}

bool Driver::picked(const crash::PlannedBatch &batch, int row) const
{
    const QAbstractItemModel *model = list()->model();
    if (batch.paged) {
        bool found = false;
        for (int pick : batch.rows)
            found = found || crash::pagedRow(pick, model->rowCount()) == row;
        if (!found)
            return false;
    } else if (batch.playlistId != 0 && !batch.rows.contains(row)) {
        return false;
    }
    if (!m_complete)
        return true;
    const ItemData song = itemDataFromVariant(model->index(row, 0).data(SongRole));
    return m_askedAgain.contains(song.id + QLatin1Char('\t') + QString::number(int(batch.highQuality)));
}

bool Driver::listBatch(const crash::PlannedBatch &batch)
{
    const int before = m_listsShown;
    auto *line = widget<QLineEdit>("lineEdit");
    if (batch.paged) {
        line->setText(crash::pagedKeyword());
    } else if (batch.playlistId != 0) {
        line->setText(QStringLiteral("http://%1/#/playlist?id=%2").arg(hostSettings().serviceHost).arg(batch.playlistId));
    } else {
        QStringList ids;
        for (std::int64_t id : batch.songIds)
            ids << QString::number(id);
        line->setText(QStringLiteral("song-") + ids.join(QLatin1Char(',')));
    }
    const int rows = batch.paged ? crash::PageSize : batch.playlistId != 0 ? crash::PlaylistRowsPicked : batch.songIds.size();
    const auto listed = [&] { return m_listsShown > before && list()->model()->rowCount() >= rows; };
    if (!askUntil([line] { QTest::keyClick(line, Qt::Key_Return); }, listed))
        return false;
    // The next page, asked for at the end of the list: the last one, shorter than the first.
    if (batch.paged && !askUntil(
            [this] {
                list()->setFocus(Qt::TabFocusReason);
                QTest::keyClick(list(), Qt::Key_End);
            },
            [this, rows] { return list()->model()->rowCount() > rows; }))
        return false;
    QItemSelectionModel *selection = list()->selectionModel();
    selection->clearSelection();
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (picked(batch, row))
            selection->select(model->index(row, 0), QItemSelectionModel::Select);
    }
    return true;
}

void Driver::cancelASong()
{
    auto *downloads = m_window->findChild<DownloadManager *>();
    if (m_closed || m_askedIds.isEmpty() || !downloads)
        return;
    QString id;
    for (int k = 0; k < m_askedIds.size() && id.isEmpty(); ++k) {
        const QString candidate = m_askedIds.at((m_plan.cancelPick + k) % m_askedIds.size());
        if (downloads->holds(candidate))
            id = candidate;
    }
    if (id.isEmpty())
        return;
    say(QStringLiteral("cancel\t") + id);
    const QAbstractItemModel *model = list()->model();
    int row = 0;
    while (row < model->rowCount() && itemDataFromVariant(model->index(row, 0).data(SongRole)).id != id)
        ++row;
    if (row < model->rowCount()) {
        // The entry cancels the selected rows: this one alone, and then the selection a batch is
        // about to take again.
        const QItemSelection selected = list()->selectionModel()->selection();
        const QModelIndex index = model->index(row, 0);
        list()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        list()->scrollTo(index);
        rightClick(list()->viewport(), list()->visualRect(index).center(), [](QMenu *menu) {
            const QList<QAction *> entries = menu->actions();
            for (int entry = 0; entry < entries.size(); ++entry) {
                if (entries.at(entry)->text() == QStringLiteral("取消下载"))
                    chooseEntry(menu, entry);
            }
        });
        list()->selectionModel()->select(selected, QItemSelectionModel::ClearAndSelect);
    }
    if (downloads->holds(id))
        downloads->cancel(id);
    say(QStringLiteral("cancelled\t") + id);
}

void Driver::startBatch(const crash::PlannedBatch &batch)
{
    if (!listBatch(batch)) {
        stuck(QStringLiteral("the list did not come"));
        return;
    }
    if (list()->selectionModel()->selectedIndexes().isEmpty())
        return;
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
                .arg(song.id, sayable(song.name), sayable(song.artists), sayable(artistNames.join(QChar(NameSeparator)))));
        m_askedIds.append(song.id);
    }
    QTest::mouseClick(widget<QPushButton>("pushButton"), Qt::LeftButton);
    // The click has written the songs to the queue journal by now.
    say(QStringLiteral("asked"));
    if (!m_complete && m_plan.cancelAtMs >= 0 && !m_cancelPlanned) {
        m_cancelPlanned = true;
        QTimer::singleShot(m_plan.cancelAtMs, m_window, [this] { cancelASong(); });
    }
}

void Driver::run()
{
    if (!m_complete && m_plan.quitAtMs >= 0) {
        QTimer::singleShot(m_plan.quitAtMs, m_window, [this] {
            say(QStringLiteral("quit"));
            m_closed = true;
            m_window->close();
        });
    }
    if (!m_complete && m_plan.folderChoice >= 0)
        chooseTheFolder();
    for (const crash::PlannedBatch &batch : m_plan.batches) {
        if (m_complete && m_askedAgain.isEmpty())
            break;
        if (m_complete && !waitUntil([this] { return batchesEnded(); }, BatchTimeoutMs)) {
            stuck(QStringLiteral("a batch did not end"));
            return;
        }
        if (!m_complete)
            pause(batch.gapMs);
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
    say(QStringLiteral("idle"));
    QTimer::singleShot(IdleLimitMs, m_window, [this] { m_window->close(); });
}
} // namespace

int runCrashChild(bool complete, quint32 seed, const QString &askedPath)
{
    // Gone with the test: a child is never left running on its own.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was not exposed");
    say(QStringLiteral("up"));
    QSet<QString> asked;
    if (!askedPath.isEmpty()) {
        for (const QString &line : QString::fromUtf8(readWholeFile(askedPath)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            asked.insert(line);
    }
    Driver driver(&window, crash::planOf(seed), complete, asked);
    QTimer::singleShot(0, &window, [&driver] { driver.run(); });
    return QApplication::exec();
}
