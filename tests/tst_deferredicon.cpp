// SPDX-License-Identifier: MIT
// The form's deferred icons: the same pixmaps as Qt's own icon of the same files, for every
// mode and state, and no file read before the icon is first asked for a pixmap.
#include "app/deferredicon.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(QIcon::Mode)
Q_DECLARE_METATYPE(QIcon::State)

namespace {
const QString Search = QStringLiteral(":/IMg/btn_search.png");
const QString SearchHover = QStringLiteral(":/IMg/btn_search2.png");
const QString Play = QStringLiteral(":/IMg/btn_play2.png");
const QString Stop = QStringLiteral(":/IMg/btn_stop.png");

QIcon qtIcon(std::initializer_list<IconFile> files)
{
    QIcon icon;
    for (const IconFile &file : files)
        icon.addFile(file.fileName, QSize(), file.mode, file.state);
    return icon;
}
// The icon painted into a rect that is not square, as a style paints it into a button.
QImage painted(const QIcon &icon, QIcon::Mode mode, QIcon::State state)
{
    QImage image(QSize(64, 40), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(2, 2, 60, 36), Qt::AlignCenter, mode, state);
    return image;
}
} // namespace

class TestDeferredIcon : public QObject
{
    Q_OBJECT

private slots:
    void samePixmapsAsQt_data();
    void samePixmapsAsQt();
    void fileReadAtFirstUse();
};

void TestDeferredIcon::samePixmapsAsQt_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<QIcon::State>("state");
    const char *const sets[] = {"search button", "play button"};
    const std::pair<QIcon::Mode, const char *> modes[] = {
        {QIcon::Normal, "normal"}, {QIcon::Active, "active"}, {QIcon::Disabled, "disabled"}, {QIcon::Selected, "selected"}};
    for (int set = 0; set < 2; ++set) {
        for (const auto &[mode, modeName] : modes) {
            QTest::addRow("%s, %s, off", sets[set], modeName) << set << mode << QIcon::Off;
            QTest::addRow("%s, %s, on", sets[set], modeName) << set << mode << QIcon::On;
        }
    }
}

void TestDeferredIcon::samePixmapsAsQt()
{
    QFETCH(int, set);
    QFETCH(QIcon::Mode, mode);
    QFETCH(QIcon::State, state);
    // The form's two buttons: files for some modes and states, Qt's fallbacks for the rest.
    const std::initializer_list<IconFile> files[] = {
        {{Search, QIcon::Normal, QIcon::Off}, {Search, QIcon::Normal, QIcon::On}, {SearchHover, QIcon::Selected, QIcon::On}},
        {{Play, QIcon::Normal, QIcon::Off}, {Stop, QIcon::Normal, QIcon::On}},
    };
    const QIcon deferred = deferredIcon(files[set]);
    const QIcon expected = qtIcon(files[set]);

    for (const QSize size : {QSize(30, 30), QSize(50, 50), QSize(400, 400)}) {
        QCOMPARE(deferred.actualSize(size, mode, state), expected.actualSize(size, mode, state));
        QCOMPARE(deferred.pixmap(size, mode, state).toImage(), expected.pixmap(size, mode, state).toImage());
    }
    QCOMPARE(deferred.availableSizes(mode, state), expected.availableSizes(mode, state));
    QCOMPARE(painted(deferred, mode, state), painted(expected, mode, state));
}

void TestDeferredIcon::fileReadAtFirstUse()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("glyph.png"));
    // Made while the file does not exist yet: Qt's own icon reads at once and stays empty.
    const QIcon deferred = deferredIcon({{path, QIcon::Normal, QIcon::Off}});
    const QIcon readAtOnce = qtIcon({{path, QIcon::Normal, QIcon::Off}});

    QVERIFY(QFile::copy(Play, path));
    const QImage shown = deferred.pixmap(QSize(50, 50)).toImage();
    QVERIFY(!shown.isNull());
    QVERIFY(readAtOnce.pixmap(QSize(50, 50)).isNull());
    QCOMPARE(shown, QIcon(Play).pixmap(QSize(50, 50)).toImage());
}

QTEST_MAIN(TestDeferredIcon)
#include "tst_deferredicon.moc"
