// SPDX-License-Identifier: MIT
// The row context menu: where it opens, when its entries work, the web page and the downloads.
#include "app/mainwindow.h"
#include "download/downloadfiles.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/popups.h"
#include "support/savedsong.h"
#include "support/songoutcome.h"
#include "support/urlcatcher.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <algorithm>

namespace {
QList<bool> enabledEntries(QMenu *menu)
{
    QList<bool> enabled;
    for (QAction *action : menu->actions())
        enabled.append(action->isEnabled());
    return enabled;
}

// The viewport, not the view itself, is what receives mouse events in a Qt item view, and
// visualRect() counts from its corner. Points from rowCenter() are therefore right for this widget
// and would be shifted on another.
QWidget *listArea(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->viewport();
}

// Copies the texts in menu order, so that a test can compare them once the menu is gone.
QStringList entryTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->text());
    return texts;
}

// The requests of the song's download the stand-in had, at any step: its media redirect and audio
// name its file, its link proxy POST its id.
int requestsFor(AppFixture &fx, const QString &id)
{
    const QVector<standin::RecordedRequest> requests = fx.requests();
    // For id 186003 this looks for 186003.mp3 in a request's target and id=186003& in its body.
    // The closing & keeps a longer id that begins with the same digits from matching.
    const std::string file = id.toStdString() + ".mp3";
    const std::string field = "id=" + id.toStdString() + "&";
    // A request that matches in both places still counts once.
    return int(std::count_if(requests.cbegin(), requests.cend(), [&](const standin::RecordedRequest &request) {
        return request.target.find(file) != std::string::npos || request.body.find(field) != std::string::npos;
    }));
}

// The point is in viewport coordinates, to be used with listArea(). The row has to exist and be in
// view, or the click lands elsewhere.
QPoint rowCenter(MainWindow *window, int row)
{
    auto *view = AppFixture::widget<QListView>(window, "listView");
    return view->visualRect(view->model()->index(row, 0)).center();
}
} // namespace

class TestContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void entriesEnabledByFirstSearch();
    void opensOverWholeList_data();
    void opensOverWholeList();
    void webPageOfCurrentRow();
    void webPageWithoutBrowser();
    void downloadEntries_data();
    void downloadEntries();
    void cancelEntry_data();
    void cancelEntry();
};

void TestContextMenu::entriesEnabledByFirstSearch()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    QList<bool> before;
    // No search has been made, so this opens the menu over a list without rows: it comes up there
    // too, with its entries disabled.
    QVERIFY(rightClick(listArea(window.get()), QPoint(20, 20), [&](QMenu *menu) { before = enabledEntries(menu); }));
    QCOMPARE(before, QList<bool>({false, false, false}));

    AppFixture::search(window.get(), QStringLiteral("song-186001"));
    QList<bool> after;
    QVERIFY(rightClick(listArea(window.get()), rowCenter(window.get(), 0), [&](QMenu *menu) { after = enabledEntries(menu); }));
    // Three entries and not four: the cancel entry is absent while no download is under way.
    QCOMPARE(after, QList<bool>({true, true, true}));
}

void TestContextMenu::opensOverWholeList_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("opens");
    QTest::newRow("on a row") << "row" << true;
    QTest::newRow("empty part below the rows") << "below" << true;
    QTest::newRow("outside the list") << "outside" << false;
}

void TestContextMenu::opensOverWholeList()
{
    QFETCH(QString, where);
    QFETCH(bool, opens);
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("song-186001"));
    QWidget *area = listArea(window.get());
    // The label stands for any place in the window that is not the list. The position below is
    // computed from whichever widget is the target.
    QWidget *target = where == QLatin1String("outside") ? AppFixture::widget<QLabel>(window.get(), "label_errorTip") : area;
    // Two pixels above the target's lower edge, in the middle. With the one row of this search at
    // the top of the list, that point is on its blank part.
    const QPoint pos = where == QLatin1String("row") ? rowCenter(window.get(), 0)
                                                     : QPoint(target->width() / 2, target->height() - 2);
    // rightClick tells whether a menu came up, and that is all this test asks, so the callback
    // does nothing.
    QCOMPARE(rightClick(target, pos, [](QMenu *) {}), opens);
}

void TestContextMenu::webPageOfCurrentRow()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // Has to exist before the entry is chosen, since it is what collects the https address the
    // window opens.
    UrlCatcher catcher(QStringLiteral("https"));
    AppFixture::search(window.get(), QString());
    // The id is read from the model, so the expected address follows the row clicked. Row 3 rather
    // than row 0 shows up a menu that would take the first row whatever was clicked.
    const QString id = itemDataFromVariant(
        AppFixture::widget<QListView>(window.get(), "listView")->model()->index(3, 0).data(SongRole)).id;

    QVERIFY(rightClick(listArea(window.get()), rowCenter(window.get(), 3), [](QMenu *menu) { chooseEntry(menu, 2); }));

    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toString(),
             QStringLiteral("https://") + QString::fromStdString(fx.server().serviceHost()) + QStringLiteral("/#/song?id=") + id);
    QCOMPARE(AppFixture::widget<QLabel>(window.get(), "label_errorTip")->text(), QString());
}

// A desktop with nothing to open a web page with (the tests' platform has none): the line says so.
void TestContextMenu::webPageWithoutBrowser()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QString());
    // Has to come before the click. Qt Test also fails the test if the announced warning never
    // arrives, so this checks that opening was really tried.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("openUrl")));
    QVERIFY(rightClick(listArea(window.get()), rowCenter(window.get(), 0), [](QMenu *menu) { chooseEntry(menu, 2); }));
    QCOMPARE(AppFixture::widget<QLabel>(window.get(), "label_errorTip")->text(), QStringLiteral("无法打开网页"));
}

void TestContextMenu::downloadEntries_data()
{
    // The entry's index in the menu, and the quality its download must have.
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("highQuality");
    QTest::newRow("下载普通品质") << 0 << false;
    QTest::newRow("下载高品质") << 1 << true;
}

void TestContextMenu::downloadEntries()
{
    QFETCH(int, entry);
    QFETCH(bool, highQuality);
    AppFixture fx;
    auto window = fx.makeWindow();
    auto *checkBox = AppFixture::widget<QCheckBox>(window.get(), "checkBox");
    // Starts at the opposite of the wanted quality, so that the check after the download proves
    // the menu entry itself moved the box.
    checkBox->setChecked(!highQuality);
    AppFixture::search(window.get(), QStringLiteral("song-186001"));

    QVERIFY(rightClick(listArea(window.get()), rowCenter(window.get(), 0), [&](QMenu *menu) { chooseEntry(menu, entry); }));
    // While a batch runs the button shows a count such as 1/3; its own text coming back marks the
    // end.
    QTRY_COMPARE_WITH_TIMEOUT(AppFixture::widget<QPushButton>(window.get(), "pushButton")->text(), QStringLiteral("下载"), 20000);

    QCOMPARE(checkBox->isChecked(), highQuality);
    const ItemData song = itemDataFromVariant(
        AppFixture::widget<QListView>(window.get(), "listView")->model()->index(0, 0).data(SongRole));
    const QString path = QStringLiteral("Miusc/") + savedFileName(fx.server(), song, highQuality);
    QVERIFY(QFile::exists(path));
    // The file has a tag ahead of the audio, so only the part after it is compared with what the
    // server holds for this id and quality.
    QCOMPARE(audioAfterTag(path), QByteArray::fromStdString(fx.server().audioBytes(song.id.toStdString(), highQuality)));
}

void TestContextMenu::cancelEntry_data()
{
    QTest::addColumn<bool>("running");
    QTest::newRow("the song in transfer") << true;
    QTest::newRow("a queued song") << false;
}

// "取消下载" ends the song's download, counted as ended, and the batch goes on; the song leaves
// nothing behind, neither a file nor a log line, and is asked for no more.
void TestContextMenu::cancelEntry()
{
    QFETCH(bool, running);
    AppFixture fx;
    // The test follows the queue's songs one after the other.
    fx.setParallel(1);
    auto window = fx.makeWindow();
    // Small pieces, so that the first song is still arriving when the menu comes up.
    const QString dripping = QString::number(standin::faultId(standin::AudioFaultBase, standin::Fault::Drip, 32));
    // The slow song is first and takes the single download slot, so the other two are still queued
    // when the menu opens.
    const QStringList ids = {dripping, QStringLiteral("186003"), QStringLiteral("186004")};
    const QString cancelled = running ? dripping : ids.at(1);
    AppFixture::search(window.get(), QStringLiteral("song-") + ids.join(QLatin1Char(',')));
    auto *view = AppFixture::widget<QListView>(window.get(), "listView");
    QTRY_COMPARE(view->model()->rowCount(), 3);
    // The keyword lists the songs in its order.
    const auto rowOf = [&ids](const QString &id) { return ids.indexOf(id); };
    const ItemData song = itemDataFromVariant(view->model()->index(rowOf(cancelled), 0).data(SongRole));
    // Guards the row lookup: were the rows in another order, everything below would look at the
    // wrong song.
    QCOMPARE(song.id, cancelled);
    const QString path = QStringLiteral("Miusc/") + savedFileName(fx.server(), song, false);
    // Row 0 is the slow song in both cases. Its partial file shows that the transfer has begun,
    // even when the song to cancel is the queued one.
    const QString drippingPartial = partialFilePath(
        QStringLiteral("Miusc/") + savedFileName(fx.server(), itemDataFromVariant(view->model()->index(0, 0).data(SongRole)), false));
    auto *button = AppFixture::widget<QPushButton>(window.get(), "pushButton");
    // Normal quality, which the file names computed above with false rely on.
    AppFixture::widget<QCheckBox>(window.get(), "checkBox")->setChecked(false);
    view->selectAll();
    QTest::mouseClick(button, Qt::LeftButton);
    // Audio in the partial file means the first song is in mid-transfer. Opening the menu earlier
    // could find the batch not yet there.
    QTRY_VERIFY_WITH_TIMEOUT(!audioAfterTag(drippingPartial).isEmpty(), 20000);

    // The menu acts on the selection, as its download entries do: the one row.
    view->selectionModel()->select(view->model()->index(rowOf(cancelled), 0), QItemSelectionModel::ClearAndSelect);
    QStringList entries;
    QString counter;
    int requestsAtCancel = -1;
    QVERIFY(rightClick(listArea(window.get()), rowCenter(window.get(), rowOf(cancelled)), [&](QMenu *menu) {
        entries = entryTexts(menu);
        // Without a cancel entry there is no index 3 to choose. Leaving here lets the comparison
        // of the entries below fail and print what the menu did hold.
        if (entries.size() < 4)
            return;
        // Taken before the cancelling, so that any request made for the song afterwards shows as a
        // difference at the end.
        requestsAtCancel = requestsFor(fx, cancelled);
        chooseEntry(menu, 3);
        // Read at once, before other songs can end: 1/3 means the cancelled song was counted the
        // moment it was cancelled.
        counter = button->text();
    }));
    QCOMPARE(entries, QStringList({"下载普通品质", "下载高品质", "查看网页", "取消下载"}));
    QCOMPARE(counter, QStringLiteral("1/3"));
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 20000);

    QCOMPARE(requestsFor(fx, cancelled), requestsAtCancel);
    // Shows that each case was the one meant: the running song had been requested before the
    // cancelling, the queued one not at all, so its count is 0 before and after.
    QCOMPARE(requestsAtCancel > 0, running);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(partialFilePath(path)));
    QVERIFY(!QFile::exists(partialStatePath(path)));
    QVERIFY(!QFile::exists(QStringLiteral("Miusc/log.txt")));
    const QModelIndex row = view->model()->index(rowOf(cancelled), 0);
    // The row is back to the look of a song not downloading; a cancelled song is not marked as
    // failed either.
    QCOMPARE(row.data(ProgressRole).toInt(), ProgressNone);
    QVERIFY(!row.data(QueuedRole).toBool());
    QCOMPARE(row.data(FailureRole).toString(), QString());
    // Cuts at the last dot only, so a name with dots keeps them: a.b.mp3 gives a.b.lrc.
    QVERIFY(!QFile::exists(path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".lrc")));
    // The batch went on: the others are saved (with their lyrics), and nothing is left to cancel.
    QCOMPARE(QDir(QStringLiteral("Miusc")).entryList({QStringLiteral("*.mp3")}, QDir::Files).size(), 2);
    QVERIFY(rightClick(listArea(window.get()), rowCenter(window.get(), 0), [&](QMenu *menu) { entries = entryTexts(menu); }));
    QCOMPARE(entries, QStringList({"下载普通品质", "下载高品质", "查看网页"}));
}

// The class with Q_OBJECT is declared in a .cpp, so moc's output for it has to be included here,
// after the class.
QTEST_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
