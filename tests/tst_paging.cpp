// SPDX-License-Identifier: MIT
// More than 30 results: scrolled to its end by the keys, the wheel or the scroll bar, a keyword
// search's list asks for the next 30 and appends them; no song is listed twice; paging stops at
// a short page, the answer's song count or a page with no new song; a new search or a playlist
// drops the pending page.
#include "app/mainwindow.h"
#include "service/serviceaddress.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QWheelEvent>

namespace {
constexpr int PageTimeoutMs = 20000;

QListView *listView(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView");
}

int shownRows(MainWindow *window)
{
    return listView(window)->model()->rowCount();
}

QStringList shownNames(MainWindow *window)
{
    QStringList names;
    const QAbstractItemModel *model = listView(window)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(itemDataFromVariant(model->index(row, 0).data(SongRole)).name);
    return names;
}

// "Paged 1" ... "Paged count", the stand-in's songs of "many-N".
QStringList pagedNames(int count)
{
    QStringList names;
    for (int k = 1; k <= count; ++k)
        names.append(QStringLiteral("Paged %1").arg(k));
    return names;
}

// The offsets the search for keyword asked for, in order; each request exactly the address the
// program composes for it.
QList<int> askedOffsets(const AppFixture &fx, const QString &keyword)
{
    QList<int> offsets;
    for (const standin::RecordedRequest &request : fx.requests(QStringLiteral("/api/search/get/web"))) {
        const QString target = QString::fromStdString(request.target);
        const QUrlQuery query(QUrl(target).query());
        if (query.queryItemValue(QStringLiteral("s")) != keyword)
            continue;
        const int offset = query.queryItemValue(QStringLiteral("offset")).toInt();
        const QString address = songSearchAddress(keyword, 1, offset, 30);
        if (!address.endsWith(target))
            return {-1};
        offsets.append(offset);
    }
    return offsets;
}

// The key as the user presses it, on the list that has the focus.
void pressEnd(MainWindow *window)
{
    listView(window)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
}

void wheelToEnd(MainWindow *window)
{
    QListView *view = listView(window);
    QScrollBar *bar = view->verticalScrollBar();
    for (int turn = 0; turn < 500 && bar->value() < bar->maximum(); ++turn) {
        const QPoint at = view->viewport()->rect().center();
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
}

void dragBarToEnd(MainWindow *window)
{
    QScrollBar *bar = listView(window)->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
}

std::unique_ptr<MainWindow> activeWindow(AppFixture &fx)
{
    auto window = fx.makeWindow();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window did not become active");
    return window;
}

// Lists the search and waits until the view has laid its rows out, scroll bar and all.
void listSearch(MainWindow *window, const QString &keyword)
{
    AppFixture::search(window, keyword);
    QTRY_VERIFY_WITH_TIMEOUT(listView(window)->verticalScrollBar()->maximum() > 0, PageTimeoutMs);
}

// A request on the suggestions' own connection that is answered after anything sent before it.
void roundTrip(MainWindow *window)
{
    AppFixture::editAndAwaitSuggestions(window, QStringLiteral("fault-delay-600"));
}
} // namespace

class TestPaging : public QObject
{
    Q_OBJECT

private slots:
    void pagesAtTheEnd();
    void endKeyPages_data();
    void endKeyPages();
    void pageOfRepeatsEndsPaging();
    void newestRequestWins_data();
    void newestRequestWins();
};

void TestPaging::pagesAtTheEnd()
{
    AppFixture fx;
    auto window = activeWindow(fx);
    const QString keyword = QStringLiteral("many-95");
    listSearch(window.get(), keyword);
    QCOMPARE(shownRows(window.get()), 30);

    pressEnd(window.get());
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(window.get()), 60, PageTimeoutMs);
    wheelToEnd(window.get());
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(window.get()), 90, PageTimeoutMs);
    QTRY_VERIFY(listView(window.get())->verticalScrollBar()->value() < listView(window.get())->verticalScrollBar()->maximum());
    dragBarToEnd(window.get());
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(window.get()), 95, PageTimeoutMs);
    // The page of 5 was the last: the end asks for nothing more.
    pressEnd(window.get());
    wheelToEnd(window.get());
    roundTrip(window.get());

    QCOMPARE(askedOffsets(fx, keyword), QList<int>({0, 30, 60, 90}));
    QCOMPARE(shownNames(window.get()), pagedNames(95));
    QCOMPARE(AppFixture::widget<QWidget>(window.get(), "redBtn")->property("text").toString(), "网易云 95");
}

void TestPaging::endKeyPages_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("rowsAfterEachEnd");
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<int>("songs");
    // Two full pages, and the answer counted 60: there is no third.
    QTest::newRow("stops at the song count") << "many-60" << QList<int>{60, 60} << QList<int>{0, 30} << 60;
    // Each later page begins 5 songs before its offset, as when the service's list moved.
    QTest::newRow("repeats listed once") << "many-65-overlap" << QList<int>{55, 65, 65} << QList<int>{0, 30, 60} << 65;
}

void TestPaging::endKeyPages()
{
    QFETCH(QString, keyword);
    QFETCH(QList<int>, rowsAfterEachEnd);
    QFETCH(QList<int>, offsets);
    QFETCH(int, songs);
    AppFixture fx;
    auto window = activeWindow(fx);
    listSearch(window.get(), keyword);
    for (const int rows : rowsAfterEachEnd) {
        pressEnd(window.get());
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(window.get()), rows, PageTimeoutMs);
    }
    roundTrip(window.get());

    QCOMPARE(askedOffsets(fx, keyword), offsets);
    QCOMPARE(shownNames(window.get()), pagedNames(songs));
}

void TestPaging::pageOfRepeatsEndsPaging()
{
    AppFixture fx;
    auto window = activeWindow(fx);
    // Every page is the first 30 of 40, and no answer tells the song count.
    const QString keyword = QStringLiteral("many-40-repeat");
    listSearch(window.get(), keyword);
    QCOMPARE(shownRows(window.get()), 30);

    pressEnd(window.get());
    QTRY_VERIFY_WITH_TIMEOUT(askedOffsets(fx, keyword).size() >= 2, PageTimeoutMs);
    roundTrip(window.get());
    QCOMPARE(askedOffsets(fx, keyword), QList<int>({0, 30}));
    // The end, reached again, asks for nothing either.
    QTest::keyClick(listView(window.get()), Qt::Key_Home);
    QTRY_COMPARE(listView(window.get())->verticalScrollBar()->value(), 0);
    pressEnd(window.get());
    roundTrip(window.get());

    QCOMPARE(askedOffsets(fx, keyword), QList<int>({0, 30}));
    QCOMPARE(shownNames(window.get()), pagedNames(30));
}

void TestPaging::newestRequestWins_data()
{
    QTest::addColumn<bool>("playlist");
    QTest::newRow("a new search") << false;
    QTest::newRow("a playlist") << true;
}

void TestPaging::newestRequestWins()
{
    QFETCH(bool, playlist);
    AppFixture fx;
    auto window = activeWindow(fx);
    // Its later pages come after 300 ms.
    const QString keyword = QStringLiteral("many-95-slow");
    listSearch(window.get(), keyword);
    pressEnd(window.get());
    QTRY_COMPARE_WITH_TIMEOUT(askedOffsets(fx, keyword), QList<int>({0, 30}), PageTimeoutMs);

    if (playlist) {
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(listView(window.get())->model());
        QSignalSpy filled(proxy, &QAbstractProxyModel::sourceModelChanged);
        AppFixture::search(window.get(), QString::fromStdString(fx.server().playlistLink(24381616)));
        QTRY_COMPARE_WITH_TIMEOUT(filled.count(), 1, PageTimeoutMs);
    } else {
        AppFixture::search(window.get(), QStringLiteral("rain"));
    }
    const QStringList shown = shownNames(window.get());
    QVERIFY(!shown.isEmpty());
    // Answered after the page would have been.
    roundTrip(window.get());

    QCOMPARE(shownNames(window.get()), shown);
    QVERIFY(!shown.join(QLatin1Char('\n')).contains(QLatin1String("Paged")));
}

QTEST_MAIN(TestPaging)
#include "tst_paging.moc"
