// SPDX-License-Identifier: MIT
// The window on a screen scaled to 200 %, in the application that main() makes: its size in
// device pixels, icons drawn from their full images, and rows still measured in
// device-independent pixels.
#include "app/application.h"
#include "app/mainwindow.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace {
constexpr int TimeoutMs = 20000;

QListView *listView(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView");
}
} // namespace

class TestHighDpi : public QObject
{
    Q_OBJECT

private slots:
    void windowDeviceSize();
    void glyphsDrawnFromFullImages_data();
    void glyphsDrawnFromFullImages();
    void rowsInDeviceIndependentPixels();
};

void TestHighDpi::windowDeviceSize()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // A screen that reports its own density (offscreen ones report none) is followed only so.
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling));
    QCOMPARE(window->devicePixelRatioF(), 2.0);
    QCOMPARE(window->size(), QSize(779, 527));
    QCOMPARE(window->grab().size(), QSize(1558, 1054));
    QCOMPARE(window->windowHandle()->size() * window->windowHandle()->devicePixelRatio(), QSize(1558, 1054));
}

void TestHighDpi::glyphsDrawnFromFullImages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QSize>("iconSize");
    QTest::newRow("play") << "btn_play" << QSize(50, 50);
    QTest::newRow("search") << "setRedBtn" << QSize(30, 30);
}

void TestHighDpi::glyphsDrawnFromFullImages()
{
    QFETCH(QString, button);
    QFETCH(QSize, iconSize);
    AppFixture fx;
    auto window = fx.makeWindow();
    auto *target = window->findChild<QPushButton *>(button);
    QCOMPARE(target->iconSize(), iconSize);
    // What the style asks of the icon when it paints the button on this window's screen.
    const QPixmap drawn = target->icon().pixmap(window->windowHandle(), iconSize);
    QCOMPARE(drawn.devicePixelRatio(), 2.0);
    QCOMPARE(drawn.size(), iconSize * 2);
}

void TestHighDpi::rowsInDeviceIndependentPixels()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // Its audio arrives in small pieces, so the bar goes through many widths.
    AppFixture::search(window.get(), QStringLiteral("song-%1").arg(standin::faultId(standin::AudioFaultBase, standin::Fault::Drip)));
    QTRY_COMPARE_WITH_TIMEOUT(listView(window.get())->model()->rowCount(), 1, TimeoutMs);
    const QModelIndex row = listView(window.get())->model()->index(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(listView(window.get())->visualRect(row).isValid(), TimeoutMs);
    QCOMPARE(listView(window.get())->visualRect(row).size(), QSize(730, 30));

    QVector<uint> widths;
    connect(listView(window.get())->model(), &QAbstractItemModel::dataChanged, this,
            [&widths, row](const QModelIndex &, const QModelIndex &, const QVector<int> &roles) {
                if (roles.contains(ProgressRole))
                    widths.append(row.data(ProgressRole).toUInt());
            });
    listView(window.get())->selectionModel()->select(row, QItemSelectionModel::Select);
    QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "pushButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!widths.isEmpty() && widths.last() == 730u, TimeoutMs);
    QVERIFY2(widths.first() < 730u, "no progress was written before the end");
    for (int i = 1; i < widths.size(); ++i)
        QVERIFY2(widths.at(i) >= widths.at(i - 1) && widths.at(i) <= 730u, qPrintable(QString::number(widths.at(i))));
}

// QTEST_MAIN would make an application of its own; this one is made by the program's own code.
int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    const std::unique_ptr<QApplication> app = makeApplication(argc, argv);
    // As QTEST_MAIN sets it, so fonts measure the same as in every other window test.
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    TestHighDpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_highdpi.moc"
