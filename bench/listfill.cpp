// SPDX-License-Identifier: MIT
// List fill: a large playlist pasted into the real window, from the reply's arrival to the
// published model, against a bare parse of the same body; then a full scroll through the list.
// --saved: the same list with a download folder of as many saved songs as the list has tracks,
// the list's own songs among them, written before the window starts: every row is looked up
// among them and shown saved.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "download/downloadmanager.h"
#include "savedfolder.h"
#include "service/hostsettings.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "songlist/itemdata.h"
#include "songlist/searchsonglist.h"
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

#include <malloc.h>
#include <utility>

namespace {

// Times the outermost event delivered to a network reply; the playlist's finished
// notification, and with it the whole fill, runs inside such an event.
class ReplyTimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_replyDepth > 0 || !qobject_cast<QNetworkReply *>(receiver))
            return QApplication::notify(receiver, event);
        const qint64 start = bench::monotonicNs();
        ++m_replyDepth;
        const bool handled = QApplication::notify(receiver, event);
        --m_replyDepth;
        if (m_modelReset) {
            m_modelReset = false;
            m_fillNs = bench::monotonicNs() - start;
        }
        return handled;
    }

    void noteModelReset() { m_modelReset = true; }
    qint64 takeFillNs() { return std::exchange(m_fillNs, -1); }

private:
    int m_replyDepth = 0;
    bool m_modelReset = false;
    qint64 m_fillNs = -1;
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
    const QString link = QStringLiteral("http://%1/#/playlist?id=%2").arg(hostSettings().serviceHost, playlistId);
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
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, &app, [&app] { app.noteModelReset(); });

    bench::printResult("body_kb", body.size() / 1024.0);
    const qint64 idleKb = bench::residentKb();

    // Round 0 warms up and gives the memory the first list adds; its times are not reported.
    for (int round = 0; round <= reps; ++round) {
        line->setText(link);
        QTest::keyClick(line, Qt::Key_Return);
        qint64 fillNs = -1;
        if (!bench::waitFor([&] { return (fillNs = app.takeFillNs()) >= 0; }, 60000))
            bench::fail(QStringLiteral("the playlist did not arrive"));
        if (view->model()->rowCount() != tracks)
            bench::fail(QStringLiteral("%1 rows listed, %2 expected").arg(view->model()->rowCount()).arg(tracks));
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
            bench::printResult("list_rss_trimmed_kb", double(bench::residentKb() - idleKb));
        }

        const qint64 parseStart = bench::monotonicNs();
        const qint64 checksum = parseAndWalk(body);
        const double parseMs = double(bench::monotonicNs() - parseStart) / 1e6;
        if (checksum == 0)
            bench::fail(QStringLiteral("the reference read nothing"));

        const ScrollPass pass = scrollThrough(view);
        if (pass.rowsPainted < tracks)
            bench::fail(QStringLiteral("the scroll painted %1 rows of %2").arg(pass.rowsPainted).arg(tracks));
        if (round == 0)
            continue;
        bench::printResult("fill_ms", double(fillNs) / 1e6);
        bench::printResult("parse_ms", parseMs);
        bench::printResult("first_paint_ms", firstPaintMs);
        bench::printResult("row_paint_us", pass.renderNs / double(pass.rowsPainted) / 1e3);
        bench::printResult("worst_row_paint_us", pass.worstStepPerRowNs / 1e3);
    }
    if (saved)
        QDir(QStringLiteral("Miusc")).removeRecursively();
    return 0;
}
