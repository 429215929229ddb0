// SPDX-License-Identifier: MIT
// A big playlist through the window against the stand-in: its rows come a slice at a time, the
// first screen at once, and once all are in, the counts and the saved marks are the whole list's.
#include "download/downloadfiles.h"
#include "service/hostsettings.h"
#include "songlist/itemdata.h"
#include "songlist/songlistcontroller.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace {
constexpr int FillTimeoutMs = 60000;

QStringList countTexts(MainWindow *window)
{
    QStringList texts;
    for (const char *name : {"allBtn", "redBtn", "blueBtn", "yellowBtn"})
        texts << AppFixture::widget<QPushButton>(window, name)->text();
    return texts;
}

// The stand-in's K-th song of its playlists of different songs.
QString generatedId(int k)
{
    return QString::number(standin::GeneratedSongBase + k);
}

// A song saved before without a tag, known by its file name alone.
bool saveUntagged(int k)
{
    QFile file(QStringLiteral("Miusc/")
               + songFileName(fileArtistsText({QStringLiteral("Stand-in")}), QStringLiteral("Generated song %1").arg(k), false));
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'x')) == 4096;
}
} // namespace

class TestListFill : public QObject
{
    Q_OBJECT

private slots:
    void bigPlaylistFillsInSlices();
};

void TestListFill::bigPlaylistFillsInSlices()
{
    AppFixture fx;
    constexpr int Songs = 10000;
    // Every seventh song of the list is saved; a row is looked up as it is made.
    QVERIFY(QDir().mkpath(QStringLiteral("Miusc")));
    QSet<QString> saved;
    for (int k = 7; k <= Songs; k += 7) {
        QVERIFY(saveUntagged(k));
        saved.insert(generatedId(k));
    }
    auto window = fx.makeWindow();
    auto *view = AppFixture::widget<QListView>(window.get(), "listView");
    auto *list = window->findChild<SongListController *>();
    QVERIFY(list);
    int rowsAtReplace = -1;
    connect(list, &SongListController::listReplaced, this, [&] { rowsAtReplace = view->model()->rowCount(); });

    AppFixture::startSearch(window.get(), QStringLiteral("http://%1/#/playlist?id=%2")
                                              .arg(hostSettings().serviceHost)
                                              .arg(standin::DistinctPlaylistBase + Songs));
    QTRY_VERIFY_WITH_TIMEOUT(rowsAtReplace >= 0, FillTimeoutMs);
    // A screen of rows is shown before the rest is made.
    QVERIFY2(rowsAtReplace > 0 && rowsAtReplace < Songs, qPrintable(QString::number(rowsAtReplace)));
    QVERIFY(list->isFilling());
    QTRY_VERIFY_WITH_TIMEOUT(!list->isFilling(), FillTimeoutMs);

    const QAbstractItemModel *model = view->model();
    QCOMPARE(model->rowCount(), Songs);
    QCOMPARE(countTexts(window.get()),
             QStringList({"所有来源 0", QStringLiteral("网易云 %1").arg(Songs), "酷狗  0", "QQ音乐 0"}));
    int shownSaved = 0;
    for (int row = 0; row < Songs; ++row) {
        const QModelIndex index = model->index(row, 0);
        const QString id = itemDataFromVariant(index.data(SongRole)).id;
        QCOMPARE(id, generatedId(row + 1));
        const int progress = index.data(ProgressRole).toInt();
        QCOMPARE(progress, saved.contains(id) ? ProgressBarWidth : ProgressNone);
        shownSaved += progress == ProgressBarWidth;
    }
    QCOMPARE(shownSaved, saved.size());
    // Every row of the list is one song, found by its id.
    QCOMPARE(list->rowsOfSong(generatedId(Songs)), QVector<int>({Songs - 1}));
}

QTEST_MAIN(TestListFill)
#include "tst_listfill.moc"
