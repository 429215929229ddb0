// SPDX-License-Identifier: MIT
// The window grows from its first size: the list takes the room, the rows follow its width, the
// controls keep their distance to the edges they belong to, and the filter buttons stay out of
// view.
#include "app/mainwindow.h"
#include "support/appfixture.h"

#include <QImage>
#include <QListView>
#include <QTest>

#include <memory>

namespace {
constexpr int TimeoutMs = 10000;
const QSize Growth(400, 300);

QWidget *child(MainWindow *window, const QString &name)
{
    return window->findChild<QWidget *>(name);
}

QListView *listView(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView");
}
} // namespace

class TestWindowSize : public QObject
{
    Q_OBJECT

private slots:
    void firstSize_data();
    void firstSize();
    void grownWindow_data();
    void grownWindow();
    void rowsFollowTheListWidth();
    void smallerThanFirstSizeIsRefused();
};

// Each widget and the place the form gives it at the first size, and how a grown window moves
// or stretches it: dx and dy say by how much of the growth its x and y move, dw and dh its size.
void TestWindowSize::firstSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("first");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("dw");
    QTest::addColumn<int>("dh");
    const auto row = [](const char *name, const QRect &first, int dx, int dy, int dw, int dh) {
        QTest::newRow(name) << QString::fromLatin1(name) << first << dx << dy << dw << dh;
    };
    row("lineEdit", QRect(40, 40, 351, 20), 0, 0, 0, 0);
    row("setRedBtn", QRect(430, 30, 35, 35), 0, 0, 0, 0);
    row("checkBox", QRect(520, 50, 71, 16), 1, 0, 0, 0);
    row("pushButton", QRect(590, 50, 75, 23), 1, 0, 0, 0);
    row("downloadPath", QRect(680, 20, 81, 23), 1, 0, 0, 0);
    row("btn_downloadOpen", QRect(680, 50, 81, 23), 1, 0, 0, 0);
    row("splitter", QRect(10, 90, 751, 371), 0, 0, 1, 1);
    row("btn_play", QRect(10, 470, 51, 51), 0, 1, 0, 0);
    row("label_current", QRect(81, 491, 51, 19), 0, 1, 0, 0);
    row("Slider", QRect(160, 490, 261, 22), 0, 1, 1, 0);
    // The form's 16 px grown upwards to the height its font needs over accented capitals.
    row("currentPlayName", QRect(160, 464, 271, 22), 0, 1, 1, 0);
    row("label_total", QRect(450, 490, 51, 19), 1, 1, 0, 0);
    row("verticalSlider", QRect(510, 490, 81, 20), 1, 1, 0, 0);
    row("label_errorTip", QRect(470, 470, 161, 21), 1, 1, 0, 0);
    row("allBtn", QRect(860, 120, 100, 23), 1, 0, 0, 0);
    row("redBtn", QRect(970, 120, 100, 23), 1, 0, 0, 0);
    row("blueBtn", QRect(1080, 120, 100, 23), 1, 0, 0, 0);
    row("yellowBtn", QRect(1190, 120, 100, 23), 1, 0, 0, 0);
}

void TestWindowSize::firstSize()
{
    QFETCH(QString, name);
    QFETCH(QRect, first);
    AppFixture fx;
    auto window = fx.makeWindow();
    QCOMPARE(window->size(), QSize(779, 527));
    QCOMPARE(window->minimumSize(), QSize(779, 527));
    QCOMPARE(child(window.get(), name)->geometry(), first);
}

void TestWindowSize::grownWindow_data()
{
    firstSize_data();
}

void TestWindowSize::grownWindow()
{
    QFETCH(QString, name);
    QFETCH(QRect, first);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, dw);
    QFETCH(int, dh);
    AppFixture fx;
    auto window = fx.makeWindow();
    window->resize(window->size() + Growth);
    QCOMPARE(window->size(), QSize(1179, 827));
    const QRect expected(first.x() + dx * Growth.width(), first.y() + dy * Growth.height(),
                         first.width() + dw * Growth.width(), first.height() + dh * Growth.height());
    QCOMPARE(child(window.get(), name)->geometry(), expected);
    // What lay outside the first size lies outside the grown window.
    const QRect shown(QPoint(0, 0), window->size());
    QCOMPARE(shown.intersects(expected), first.intersects(QRect(0, 0, 779, 527)));

    // Back at the first size, everything is where it was.
    window->resize(779, 527);
    QCOMPARE(window->size(), QSize(779, 527));
    QCOMPARE(child(window.get(), name)->geometry(), first);
}

void TestWindowSize::rowsFollowTheListWidth()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QString());
    QListView *list = listView(window.get());
    const QModelIndex first = list->model()->index(0, 0);
    const QModelIndex second = list->model()->index(1, 0);
    QTRY_VERIFY_WITH_TIMEOUT(list->visualRect(second).isValid(), TimeoutMs);
    QCOMPARE(list->visualRect(first), QRect(5, 5, 730, 30));

    window->resize(window->size() + Growth);
    QCOMPARE(window->size(), QSize(1179, 827));
    QTRY_COMPARE_WITH_TIMEOUT(list->visualRect(first), QRect(5, 5, 730 + Growth.width(), 30), TimeoutMs);
    // Still one row a line, the next under the first.
    QCOMPARE(list->visualRect(second).topLeft(), QPoint(5, 40));

    // The first song's red source dot at the grown row's right end, none at its old place.
    const QImage shown = window->grab().toImage();
    const qreal ratio = shown.devicePixelRatioF();
    const auto at = [&](int x, int y) {
        const QPoint inWindow = list->viewport()->mapTo(window.get(), QPoint(x, y));
        return shown.pixelColor(int(inWindow.x() * ratio), int(inWindow.y() * ratio));
    };
    QCOMPARE(at(718 + Growth.width(), 5 + 15), QColor(Qt::red));
    QCOMPARE(at(718, 5 + 15), QColor(Qt::white));

    window->resize(779, 527);
    QTRY_COMPARE_WITH_TIMEOUT(list->visualRect(first), QRect(5, 5, 730, 30), TimeoutMs);
}

void TestWindowSize::smallerThanFirstSizeIsRefused()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    window->resize(500, 300);
    QCOMPARE(window->size(), QSize(779, 527));
    QCOMPARE(child(window.get(), QStringLiteral("splitter"))->geometry(), QRect(10, 90, 751, 371));
}

QTEST_MAIN(TestWindowSize)
#include "tst_windowsize.moc"
