// SPDX-License-Identifier: MIT
// Closing the window while it waits: the application's own event loop runs, the window is closed
// from inside a nested wait (or a running transfer), and what the cut-short wait leaves behind is
// checked: no log line, no emptied list, no error text, no further request; only a transfer that
// was running leaves its partial file, to be continued by the next run.
#include "app/mainwindow.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using standin::Fault;
using standin::faultId;

namespace {
QAbstractItemModel *shownModel(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model();
}

QModelIndex rowOfSong(MainWindow *window, std::int64_t id)
{
    QAbstractItemModel *model = shownModel(window);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (itemDataFromVariant(model->index(row, 0).data(SongRole)).id == QString::number(id))
            return model->index(row, 0);
    }
    return QModelIndex();
}

QStringList shownIds(MainWindow *window)
{
    QStringList ids;
    for (int row = 0; row < shownModel(window)->rowCount(); ++row)
        ids << itemDataFromVariant(shownModel(window)->index(row, 0).data(SongRole)).id;
    return ids;
}

// Everything in the download folder, hidden files included.
QStringList savedFiles()
{
    return QDir(QStringLiteral("Miusc")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
} // namespace

class TestQuitDuringWait : public QObject
{
    Q_OBJECT

private slots:
    void quitLeavesNoTrace_data();
    void quitLeavesNoTrace();
};

void TestQuitDuringWait::quitLeavesNoTrace_data()
{
    QTest::addColumn<QString>("action");   // "download", "search" or "play"
    QTest::addColumn<bool>("highQuality");
    QTest::addColumn<qint64>("songId");    // the song downloaded or played
    QTest::addColumn<QString>("waitingOn"); // the window is closed once this request has arrived
    QTest::addColumn<bool>("partialKept");
    const QString redirect = QStringLiteral("/song/media/outer/url");
    QTest::newRow("download, HEAD wait") << "download" << false << qint64(faultId(standin::RedirectFaultBase, Fault::Delay, 1000))
                                         << redirect << false;
    QTest::newRow("download, link proxy wait") << "download" << true << qint64(faultId(standin::ProxyFaultBase, Fault::Delay, 1000))
                                               << "/api.php" << false;
    QTest::newRow("keyword search") << "search" << false << qint64(0) << "/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s=fault-delay" << false;
    QTest::newRow("play link HEAD") << "play" << false << qint64(faultId(standin::RedirectFaultBase, Fault::Delay, 1000)) << redirect << false;
    // Closed while the entry waits to try again (waitingOn empty: once the row says so).
    QTest::newRow("retry wait") << "download" << false << qint64(faultId(standin::AudioFaultBase, Fault::TooManyRequests, 5))
                                << QString() << false;
    // No wait here: the transfer is still running when the window goes.
    QTest::newRow("running transfer") << "download" << false << qint64(faultId(standin::AudioFaultBase, Fault::Stall, 1000))
                                      << "/audio/" << true;
}

void TestQuitDuringWait::quitLeavesNoTrace()
{
    QFETCH(QString, action);
    QFETCH(bool, highQuality);
    QFETCH(qint64, songId);
    QFETCH(QString, waitingOn);
    QFETCH(bool, partialKept);
    AppFixture fx;
    auto window = fx.makeWindow();
    // The song alone when the fault songs' list does not hold it.
    AppFixture::search(window.get(), QStringLiteral("fault-songs"));
    if (songId != 0 && !rowOfSong(window.get(), songId).isValid())
        AppFixture::search(window.get(), QStringLiteral("song-%1").arg(songId));
    const QStringList listed = shownIds(window.get());
    QVERIFY(!listed.isEmpty());
    auto *errorTip = AppFixture::widget<QLabel>(window.get(), "label_errorTip");
    const QString tip = errorTip->text();
    AppFixture::widget<QCheckBox>(window.get(), "checkBox")->setChecked(highQuality);

    int requestsAtClose = -1;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
        if (waitingOn.isEmpty() ? rowOfSong(window.get(), songId).data(RetryRole).toInt() == 0
                                : fx.requests(waitingOn).isEmpty())
            return;
        // A transfer has written audio when its stall begins: its partial file is there.
        if (waitingOn == QLatin1String("/audio/") && savedFiles().isEmpty())
            return;
        poll.stop();
        requestsAtClose = fx.requests().size();
        // The last window closed quits the application, as in the program.
        window->close();
    });
    // Started from the application's loop, as a click is.
    QTimer::singleShot(0, window.get(), [&] {
        poll.start();
        if (action == QLatin1String("search")) {
            AppFixture::startSearch(window.get(), QStringLiteral("fault-delay-1500"));
        } else {
            const QModelIndex row = rowOfSong(window.get(), songId);
            auto *view = AppFixture::widget<QListView>(window.get(), "listView");
            if (action == QLatin1String("play")) {
                AppFixture::doubleClickRow(view, row);
            } else {
                view->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
                QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "pushButton"), Qt::LeftButton);
            }
        }
    });
    // Ends the loop should the close not quit, so that the test fails rather than hangs.
    bool quitByCloser = true;
    QTimer::singleShot(20000, QCoreApplication::instance(), [&] {
        quitByCloser = false;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QVERIFY(quitByCloser);
    QVERIFY(requestsAtClose > 0);

    QCOMPARE(shownIds(window.get()), listed);
    // A search says it is under way before its wait; nothing is written after.
    QCOMPARE(errorTip->text(), action == QLatin1String("search") ? QStringLiteral("正在搜索…") : tip);
    // As in the program, the window goes once the application's loop has returned.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(fx.requests().size(), requestsAtClose);
    const QStringList left = savedFiles();
    if (!partialKept) {
        QCOMPARE(left, QStringList());
        return;
    }
    // The partial file, and beside it the state that names its song.
    QCOMPARE(left.size(), 2);
    QVERIFY2(left.last().endsWith(QLatin1String(".mp3.part")), qPrintable(left.last()));
    QCOMPARE(left.first(), left.last().chopped(5) + QStringLiteral(".meta"));
}

QTEST_MAIN(TestQuitDuringWait)
#include "tst_quitduringwait.moc"
