// SPDX-License-Identifier: MIT
// What the window keeps across starts in ./window.ini: the volume, the quality box, its size and
// place; a bad file gives today's defaults.
#include "app/mainwindow.h"
#include "player/playbackcontroller.h"
#include "support/appfixture.h"

#include <QCheckBox>
#include <QFile>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include <memory>

namespace {
QSlider *volumeSlider(MainWindow *window)
{
    return AppFixture::widget<QSlider>(window, "verticalSlider");
}

QCheckBox *qualityBox(MainWindow *window)
{
    return AppFixture::widget<QCheckBox>(window, "checkBox");
}

int playerVolume(MainWindow *window)
{
    return window->findChild<PlaybackController *>()->volume();
}

QByteArray fileBytes()
{
    QFile file(QStringLiteral("window.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QByteArray &bytes)
{
    QFile file(QStringLiteral("window.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}
} // namespace

class TestKeptSettings : public QObject
{
    Q_OBJECT

private slots:
    void volumeAndBoxComeBack();
    void draggedVolumeIsKeptOnRelease();
    void sizeAndPlaceComeBack();
    void maximisedComesBack();
    void badFileGivesDefaults();
    void nothingChangedWritesNothing();
};

void TestKeptSettings::volumeAndBoxComeBack()
{
    AppFixture fx;
    {
        auto window = fx.makeWindow();
        QSlider *volume = volumeSlider(window.get());
        volume->setFocus(Qt::TabFocusReason);
        QTest::keyClick(volume, Qt::Key_PageDown);
        QTest::keyClick(volume, Qt::Key_PageDown);
        QCOMPARE(playerVolume(window.get()), 30);
        QTest::mouseClick(qualityBox(window.get()), Qt::LeftButton);
        QVERIFY(qualityBox(window.get())->isChecked());
        // Written while the window is still open: a kill now would lose nothing.
        // The bytes on disk: another QSettings of this process would see unwritten values.
        QTRY_VERIFY(fileBytes().contains("volume=30"));
        QTRY_VERIFY(fileBytes().contains("highQuality=true"));
        window->close();
    }
    auto next = fx.makeWindow();
    QCOMPARE(volumeSlider(next.get())->value(), 30);
    QCOMPARE(playerVolume(next.get()), 30);
    QVERIFY(qualityBox(next.get())->isChecked());
}

// A drag with the mouse: the handle pressed, moved step by step and let go.
void TestKeptSettings::draggedVolumeIsKeptOnRelease()
{
    AppFixture fx;
    {
        auto window = fx.makeWindow();
        QSlider *volume = volumeSlider(window.get());
        volume->setSliderDown(true);
        for (int position = 55; position <= 80; position += 5)
            volume->setSliderPosition(position);
        QCOMPARE(playerVolume(window.get()), 80);
        volume->setSliderDown(false);
        QTRY_VERIFY(fileBytes().contains("volume=80"));
    }
    auto next = fx.makeWindow();
    QCOMPARE(playerVolume(next.get()), 80);
}

void TestKeptSettings::sizeAndPlaceComeBack()
{
    AppFixture fx;
    {
        auto window = fx.makeWindow();
        window->resize(1000, 700);
        window->move(30, 40);
        QTRY_COMPARE(window->pos(), QPoint(30, 40));
        window->close();
    }
    auto next = fx.makeWindow();
    QCOMPARE(next->size(), QSize(1000, 700));
    QCOMPARE(next->pos(), QPoint(30, 40));
    QCOMPARE(AppFixture::widget<QWidget>(next.get(), "splitter")->geometry(), QRect(10, 90, 751 + 221, 371 + 173));
}

void TestKeptSettings::maximisedComesBack()
{
    AppFixture fx;
    {
        auto window = fx.makeWindow();
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        window->close();
    }
    auto next = fx.makeWindow();
    QVERIFY(next->isMaximized());
}

void TestKeptSettings::badFileGivesDefaults()
{
    AppFixture fx;
    // Each bad value keeps its default; the good one beside them still counts.
    writeFile("[player]\nvolume=140\n[download]\nhighQuality=true\n[window]\nwidth=300\nheight=200\nx=a\ny=b\n"
              "maximized=2\n");
    {
        auto window = fx.makeWindow();
        QCOMPARE(volumeSlider(window.get())->value(), 50);
        QCOMPARE(playerVolume(window.get()), 50);
        QVERIFY(qualityBox(window.get())->isChecked());
        QCOMPARE(window->size(), QSize(779, 527));
        QVERIFY(!window->isMaximized());
    }
    writeFile(QByteArray("\x00\xff[[\x01=\nvolume", 13));
    auto window = fx.makeWindow();
    QCOMPARE(volumeSlider(window.get())->value(), 50);
    QVERIFY(!qualityBox(window.get())->isChecked());
    QCOMPARE(window->size(), QSize(779, 527));
}

// A window opened and closed untouched leaves no file but the place it closed at.
void TestKeptSettings::nothingChangedWritesNothing()
{
    AppFixture fx;
    {
        auto window = fx.makeWindow();
        QCoreApplication::processEvents();
        QVERIFY(!QFile::exists(QStringLiteral("window.ini")));
        window->close();
    }
    const QSettings file(QStringLiteral("window.ini"), QSettings::IniFormat);
    QVERIFY(!file.contains(QStringLiteral("player/volume")));
    QVERIFY(!file.contains(QStringLiteral("download/highQuality")));
    QCOMPARE(file.value(QStringLiteral("window/width")).toInt(), 779);
}

QTEST_MAIN(TestKeptSettings)
#include "tst_keptsettings.moc"
