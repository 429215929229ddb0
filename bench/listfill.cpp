// SPDX-License-Identifier: MIT
// List fill: a large playlist pasted into the real window, from the reply's arrival to the
// published model, against a bare parse of the same body; then a full scroll through the list.
// Beside it, the longest hold of the event loop (HoldProbe) and the total time of each case: the
// import, a keyword search of as many songs, later pages of a search, a scroll through the whole
// list a step per event, and a list of other songs replacing the import.
// --saved: the same list with a download folder of as many saved songs as the list has tracks,
// the list's own songs among them, written before the window starts: every row is looked up
// among them and shown saved.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "download/downloadmanager.h"
#include "holdprobe.h"
#include "savedfolder.h"
#include "service/hostsettings.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "songlist/itemdata.h"
#include "songlist/searchsonglist.h"
#include "songlist/searchpaging.h"
#include "standin/standinserver.h"
#include "windowdriver.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <malloc.h>
#include <utility>

namespace {

// Notes the start of the outermost event delivered to a network reply: the reply's finished
// signal comes inside such an event, and the answer's case is timed from there.
class ReplyTimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        auto *reply = qobject_cast<QNetworkReply *>(receiver);
        if (m_replyDepth > 0 || !reply)
            return QApplication::notify(receiver, event);
        if (!reply->property("benchHooked").toBool()) {
            reply->setProperty("benchHooked", true);
            QObject::connect(reply, &QNetworkReply::finished, this, [this] { m_finishedNs = m_eventStartNs; });
        }
        m_eventStartNs = bench::monotonicNs();
        ++m_replyDepth;
        const bool handled = QApplication::notify(receiver, event);
        --m_replyDepth;
        return handled;
    }

    // When the event that finished the last reply began; -1 before any.
    qint64 finishedNs() const { return m_finishedNs; }
    void forgetFinished() { m_finishedNs = -1; }

private:
    int m_replyDepth = 0;
    qint64 m_eventStartNs = 0;
    qint64 m_finishedNs = -1;
};

// The time the view's model first had the rows asked for, from its row signals.
class RowsReached : public QObject
{
public:
    explicit RowsReached(QAbstractItemModel *model)
        : m_model(model)
    {
        const auto check = [this] {
            if (m_wanted >= 0 && m_reachedNs < 0 && m_model->rowCount() == m_wanted)
                m_reachedNs = bench::monotonicNs();
        };
        connect(model, &QAbstractItemModel::modelReset, this, check);
        connect(model, &QAbstractItemModel::rowsInserted, this, check);
        connect(model, &QAbstractItemModel::layoutChanged, this, check);
    }

    void expect(int rows)
    {
        m_wanted = rows;
        m_reachedNs = -1;
    }
    qint64 reachedNs() const { return m_reachedNs; }

private:
    QAbstractItemModel *m_model;
    int m_wanted = -1;
    qint64 m_reachedNs = -1;
};

QByteArray fetch(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(plainRequest(url));
    if (!bench::waitFor([reply] { return reply->isFinished(); }, 60000))
        bench::fail(QStringLiteral("no answer from %1").arg(url.toString()));
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

// The reference: parse the body and read every member the list shows.
qint64 parseAndWalk(const QByteArray &body)
{
    qint64 checksum = 0;
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QJsonArray tracks = reply.value(QLatin1String("result")).toObject().value(QLatin1String("tracks")).toArray();
    for (const QJsonValue &value : tracks) {
        const QJsonObject track = value.toObject();
        checksum += track.value(QLatin1String("name")).toString().size();
        checksum += qint64(track.value(QLatin1String("id")).toDouble());
        checksum += track.value(QLatin1String("album")).toObject().value(QLatin1String("name")).toString().size();
        checksum += track.value(QLatin1String("duration")).toInt();
        for (const QJsonValue &artist : track.value(QLatin1String("artists")).toArray())
            checksum += artist.toObject().value(QLatin1String("name")).toString().size();
    }
    return checksum;
}

// The list's own songs, each once, and made-up ones up to count songs in all.
QVector<SongTags> savedFolderFor(const QByteArray &body, int count)
{
    QVector<SongTags> songs;
    QSet<QString> ids;
    for (const ListedSong &track : playlistReplyTracks(jsonObjectFromText(body))) {
        if (ids.contains(track.record.id))
            continue;
        ids.insert(track.record.id);
        songs.append({track.record.name, track.artistNames, track.record.album, track.record.id});
    }
    const QVector<SongTags> made = bench::generatedSongs(count);
    for (int k = 0; songs.size() < count; ++k)
        songs.append(made.at(k));
    return songs;
}

// The rows whose rectangle meets the viewport: what one repaint of the viewport draws.
int visibleRows(QListView *view)
{
    const QRect area = view->viewport()->rect();
    QModelIndex first;
    for (int y = 0; y < area.height() && !first.isValid(); ++y)
        first = view->indexAt(QPoint(area.width() / 2, y));
    if (!first.isValid())
        return 0;
    QAbstractItemModel *model = view->model();
    int top = first.row();
    while (top > 0 && view->visualRect(model->index(top - 1, 0)).intersects(area))
        --top;
    int bottom = first.row();
    while (bottom + 1 < model->rowCount() && view->visualRect(model->index(bottom + 1, 0)).intersects(area))
        ++bottom;
    return bottom - top + 1;
}

struct ScrollPass {
    double renderNs = 0;
    qint64 rowsPainted = 0;
    double worstStepPerRowNs = 0;
};

// Scrolls from top to bottom a page at a time and renders the viewport at every step.
ScrollPass scrollThrough(QListView *view)
{
    ScrollPass pass;
    QScrollBar *bar = view->verticalScrollBar();
    QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (int value = bar->minimum();; value += bar->pageStep()) {
        bar->setValue(qMin(value, bar->maximum()));
        const qint64 start = bench::monotonicNs();
        view->viewport()->render(&image);
        const double ns = double(bench::monotonicNs() - start);
        const int rows = visibleRows(view);
        pass.renderNs += ns;
        pass.rowsPainted += rows;
        if (rows > 0)
            pass.worstStepPerRowNs = qMax(pass.worstStepPerRowNs, ns / rows);
        if (value >= bar->maximum())
            break;
    }
    return pass;
}

// The same scroll a step per event, each step moving the bar and painting the viewport, as a
// drag of the bar would: the event loop runs between steps, so the probe sees each one.
void scrollStepwise(QListView *view)
{
    QScrollBar *bar = view->verticalScrollBar();
    int value = bar->minimum();
    bool done = false;
    QTimer step;
    step.setInterval(0);
    QObject::connect(&step, &QTimer::timeout, view, [&] {
        bar->setValue(qMin(value, bar->maximum()));
        view->viewport()->repaint();
        done = value >= bar->maximum();
        value += bar->pageStep();
        if (done)
            step.stop();
    });
    step.start();
    if (!bench::waitFor([&done] { return done; }, 600000))
        bench::fail(QStringLiteral("the stepwise scroll did not end"));
}

struct CaseFigures {
    double holdMs = 0;
    double totalMs = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    ReplyTimingApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bench::useStandInHosts(arguments);
    const int tracks = bench::argument(arguments, QStringLiteral("tracks"), QStringLiteral("10000")).toInt();
    const int reps = bench::argument(arguments, QStringLiteral("reps"), QStringLiteral("5")).toInt();
    const bool saved = arguments.contains(QStringLiteral("--saved"));
    const QString playlistId = QString::number(standin::BigPlaylistBase + tracks);
    const auto linkOf = [](const QString &id) {
        return QStringLiteral("http://%1/#/playlist?id=%2").arg(hostSettings().serviceHost, id);
    };
    const QString link = linkOf(playlistId);
    const QString otherLink = linkOf(QString::number(standin::DistinctPlaylistBase + tracks));
    // The stand-in's keyword for N songs in one answer takes N up to 9,999.
    const int searchSongs = qMin(tracks, 9999);
    const QString bigSearch = QStringLiteral("fault-huge-%1").arg(searchSongs);
    const QString pagedSearch = QStringLiteral("many-%1").arg(tracks);
    const int pages = qMin(10, (tracks - 1) / SearchPaging::PageSize);
    const QByteArray body = fetch(SearchSongList(playlistId).url());
    if (saved)
        bench::writeSavedSongs(QStringLiteral("Miusc/"), savedFolderFor(body, tracks));

    MainWindow window;
    bench::showWindow(&window);
    // The folder is read off the GUI thread; the rows are filled against what it holds.
    auto *downloads = window.findChild<DownloadManager *>();
    if (!bench::waitFor([downloads] { return downloads->isFolderRead(); }, 60000))
        bench::fail(QStringLiteral("the download folder was not read"));
    auto *line = window.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *view = window.findChild<QListView *>(QStringLiteral("listView"));
    RowsReached reached(view->model());
    HoldProbe probe;

    // From the answer's finished event to the view's model holding the rows, with the longest
    // hold from the request on.
    const auto timeCase = [&](const std::function<void()> &ask, int rows) {
        app.forgetFinished();
        reached.expect(rows);
        probe.restart();
        ask();
        if (!bench::waitFor([&] { return reached.reachedNs() >= 0 && app.finishedNs() >= 0; }, 60000))
            bench::fail(QStringLiteral("%1 rows did not come; %2 listed").arg(rows).arg(view->model()->rowCount()));
        return CaseFigures {probe.longestHoldMs(), double(reached.reachedNs() - app.finishedNs()) / 1e6};
    };
    const auto list = [&](const QString &text, int rows) {
        return timeCase([&] {
            line->setText(text);
            QTest::keyClick(line, Qt::Key_Return);
        }, rows);
    };

    bench::printResult("body_kb", body.size() / 1024.0);
    const qint64 idleKb = bench::residentKb();

    // Round 0 warms up and gives the memory the first list adds; its times are not reported.
    for (int round = 0; round <= reps; ++round) {
        // Later pages of a search: each asked for by moving the bar to the end once laid out.
        // From the top: a bar left at the end would ask for a page by itself.
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(0);
        list(pagedSearch, SearchPaging::PageSize);
        QVector<CaseFigures> pageCases;
        for (int page = 1; page <= pages; ++page) {
            // Laid out now: a bar still of the list before would shrink under the move and ask twice.
            view->doItemsLayout();
            if (bar->maximum() == 0 || bar->value() == bar->maximum())
                bench::fail(QStringLiteral("the paged list does not reach below the view: %1 of %2, %3 rows").arg(bar->value()).arg(bar->maximum()).arg(view->model()->rowCount()));
            pageCases.append(timeCase([bar] { bar->setValue(bar->maximum()); },
                                      qMin(tracks, SearchPaging::PageSize * (page + 1))));
        }
        // The import begins from a list of one song, shown, so that what a first list warms (fonts,
        // code, the network's buffers) is not counted as the big list's.
        list(QStringLiteral("song-%1").arg(standin::GeneratedSongBase + 1), 1);
        malloc_trim(0);
        const qint64 warmAnonymousKb = bench::residentAnonymousKb();

        const CaseFigures import = list(link, tracks);
        const QModelIndex last = view->model()->index(tracks - 1, 0);
        if (saved && last.data(ProgressRole).toInt() != ProgressBarWidth)
            bench::fail(QStringLiteral("the last row is not shown saved"));

        // The view lays the rows out when control returns to the event loop.
        const qint64 layoutStart = bench::monotonicNs();
        QCoreApplication::processEvents();
        QImage top(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view->viewport()->render(&top);
        const double firstPaintMs = double(bench::monotonicNs() - layoutStart) / 1e6;
        if (round == 0) {
            bench::printResult("list_rss_kb", double(bench::residentKb() - idleKb));
            // The allocator keeps the parse's freed memory; trimming leaves what the list holds.
            malloc_trim(0);
            const qint64 trimmedKb = bench::residentKb() - idleKb;
            bench::printResult("list_rss_trimmed_kb", double(trimmedKb));
            bench::printResult("list_bytes_per_song",
                               double(bench::residentAnonymousKb() - warmAnonymousKb) * 1024 / tracks);
        }

        const qint64 parseStart = bench::monotonicNs();
        const qint64 checksum = parseAndWalk(body);
        const double parseMs = double(bench::monotonicNs() - parseStart) / 1e6;
        if (checksum == 0)
            bench::fail(QStringLiteral("the reference read nothing"));

        const ScrollPass pass = scrollThrough(view);
        if (pass.rowsPainted < tracks)
            bench::fail(QStringLiteral("the scroll painted %1 rows of %2").arg(pass.rowsPainted).arg(tracks));
        bar->setValue(0);
        probe.restart();
        const qint64 scrollStart = bench::monotonicNs();
        scrollStepwise(view);
        const CaseFigures scroll {probe.longestHoldMs(), double(bench::monotonicNs() - scrollStart) / 1e6};

        const CaseFigures replace = list(otherLink, tracks);
        const CaseFigures search = list(bigSearch, searchSongs);
        if (round == 0)
            continue;
        bench::printResult("fill_ms", import.totalMs);
        bench::printResult("parse_ms", parseMs);
        bench::printResult("first_paint_ms", firstPaintMs);
        bench::printResult("row_paint_us", pass.renderNs / double(pass.rowsPainted) / 1e3);
        bench::printResult("worst_row_paint_us", pass.worstStepPerRowNs / 1e3);
        bench::printResult("import_hold_ms", import.holdMs);
        bench::printResult("search_hold_ms", search.holdMs);
        bench::printResult("search_ms", search.totalMs);
        for (const CaseFigures &page : qAsConst(pageCases)) {
            bench::printResult("page_hold_ms", page.holdMs);
            bench::printResult("page_ms", page.totalMs);
        }
        bench::printResult("scroll_hold_ms", scroll.holdMs);
        bench::printResult("scroll_ms", scroll.totalMs);
        bench::printResult("replace_hold_ms", replace.holdMs);
        bench::printResult("replace_ms", replace.totalMs);
    }
    if (saved)
        QDir(QStringLiteral("Miusc")).removeRecursively();
    return 0;
}
