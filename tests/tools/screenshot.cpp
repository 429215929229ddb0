// SPDX-License-Identifier: MIT
// Takes the README's picture of the real window, headless: a search, two downloads finished
// and a song playing, all against the stand-in. Under QT_SCALE_FACTOR the picture has that
// many device pixels per pixel of the window, as on a high-density screen; given a size, the
// window is enlarged to it first.
#include "app/highdpi.h"
#include "support/appfixture.h"

#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QTest>

int main(int argc, char *argv[])
{
    enableHighDpiScaling();
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        qCritical("usage: quavel-screenshot OUTPUT.png [WIDTHxHEIGHT]");
        return 2;
    }
    QSize size;
    if (argc == 3) {
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        size = parts.size() == 2 ? QSize(parts.at(0).toInt(), parts.at(1).toInt()) : QSize();
        if (size.isEmpty()) {
            qCritical("no size: %s", argv[2]);
            return 2;
        }
    }
    AppFixture fx;
    // The style sheet that scripts/run gives the program.
    QFile::copy(QStringLiteral(QUAVEL_SOURCE_DIR "/resources/progress.css"), QStringLiteral("progress.css"));
    auto window = fx.makeWindow();
    if (size.isValid())
        window->resize(size);
    AppFixture::search(window.get(), QString());

    auto *list = AppFixture::widget<QListView>(window.get(), "listView");
    const QAbstractItemModel *rows = list->model();
    if (rows->rowCount() < 4) {
        qCritical("the search listed %d songs", rows->rowCount());
        return 1;
    }
    list->selectionModel()->select(rows->index(1, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(rows->index(3, 0), QItemSelectionModel::Select);
    auto *download = AppFixture::widget<QPushButton>(window.get(), "pushButton");
    download->click();
    if (!QTest::qWaitFor([download] { return download->text() == QStringLiteral("下载"); }, 10000))
        qWarning("the downloads had not finished: %s", qPrintable(download->text()));

    // A real double-click: the view plays only the row it saw pressed.
    const QPoint first = list->visualRect(rows->index(0, 0)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, first);
    auto *elapsed = AppFixture::widget<QLabel>(window.get(), "label_current");
    if (!QTest::qWaitFor([elapsed] { return elapsed->text() == QStringLiteral("00:01"); }, 10000))
        qWarning("the song did not play");
    return window->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
