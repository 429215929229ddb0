// SPDX-License-Identifier: MIT
// The row context menu: where it opens, when its entries work, the web page and the downloads.
#include "app/mainwindow.h"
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
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace {
QList<bool> enabledEntries(QMenu *menu)
{
    QList<bool> enabled;
    for (QAction *action : menu->actions())
        enabled.append(action->isEnabled());
    return enabled;
}

QWidget *listArea(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->viewport();
}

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
    void downloadEntries_data();
    void downloadEntries();
};

void TestContextMenu::entriesEnabledByFirstSearch()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    QList<bool> before;
    QVERIFY(rightClick(listArea(window.get()), QPoint(20, 20), [&](QMenu *menu) { before = enabledEntries(menu); }));
    QCOMPARE(before, QList<bool>({false, false, false}));

    AppFixture::search(window.get(), QStringLiteral("song-186001"));
    QList<bool> after;
    QVERIFY(rightClick(listArea(window.get()), rowCenter(window.get(), 0), [&](QMenu *menu) { after = enabledEntries(menu); }));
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
    QWidget *target = where == QLatin1String("outside") ? AppFixture::widget<QLabel>(window.get(), "label_errorTip") : area;
    const QPoint pos = where == QLatin1String("row") ? rowCenter(window.get(), 0)
                                                     : QPoint(target->width() / 2, target->height() - 2);
    QCOMPARE(rightClick(target, pos, [](QMenu *) {}), opens);
}

void TestContextMenu::webPageOfCurrentRow()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    UrlCatcher catcher(QStringLiteral("https"));
    AppFixture::search(window.get(), QString());
    const QString id = itemDataFromVariant(
        AppFixture::widget<QListView>(window.get(), "listView")->model()->index(3, 0).data(SongRole)).id;

    QVERIFY(rightClick(listArea(window.get()), rowCenter(window.get(), 3), [](QMenu *menu) { chooseEntry(menu, 2); }));

    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toString(),
             QStringLiteral("https://") + QString::fromStdString(fx.server().serviceHost()) + QStringLiteral("/#/song?id=") + id);
}

void TestContextMenu::downloadEntries_data()
{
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
    checkBox->setChecked(!highQuality);
    AppFixture::search(window.get(), QStringLiteral("song-186001"));

    QVERIFY(rightClick(listArea(window.get()), rowCenter(window.get(), 0), [&](QMenu *menu) { chooseEntry(menu, entry); }));
    QTRY_COMPARE_WITH_TIMEOUT(AppFixture::widget<QPushButton>(window.get(), "pushButton")->text(), QStringLiteral("下载"), 20000);

    QCOMPARE(checkBox->isChecked(), highQuality);
    const ItemData song = itemDataFromVariant(
        AppFixture::widget<QListView>(window.get(), "listView")->model()->index(0, 0).data(SongRole));
    const QString path = QStringLiteral("Miusc/") + savedFileName(fx.server(), song, highQuality);
    QVERIFY(QFile::exists(path));
    QCOMPARE(audioAfterTag(path), QByteArray::fromStdString(fx.server().audioBytes(song.id.toStdString(), highQuality)));
}

QTEST_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
