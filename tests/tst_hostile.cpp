// SPDX-License-Identifier: MIT
// Hostile names from the service: whatever the titles and artists, every file lands inside the
// download folder and nothing around it is created, changed or removed.
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/loopwatch.h"
#include "support/songoutcome.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>

namespace {
// Two levels below the working directory, so that "../../x" would still land inside the tree
// the test watches; decoys beside it show a file changed in place.
const QString Folder = QStringLiteral("outer/inner/Miusc/");
const QStringList Decoys = {QStringLiteral("x"), QStringLiteral("outer/x"), QStringLiteral("outer/inner/x"),
                            QStringLiteral("outer/inner/con"), QStringLiteral("outer/log.txt")};

// Every entry below root: folders by name (their times change with what is made inside,
// which the entries themselves show), files with size, time and content digest.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QByteArray state = info.isDir() ? QByteArray("folder") : QByteArray::number(info.size());
        QFile file(info.filePath());
        if (!info.isDir() && file.open(QIODevice::ReadOnly)) {
            state += ' ' + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' '
                + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        }
        entries.insert(QDir(root).relativeFilePath(info.filePath()), state);
    }
    return entries;
}

// Entries added, changed or removed outside the download folder.
QStringList changedOutside(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList changed;
    // The download queue's journal and window.ini (where the quality box is kept) are the
    // program's own files of the work folder, named by no song.
    auto outside = [](const QString &path) {
        return !(path + QLatin1Char('/')).startsWith(Folder) && path != QLatin1String("queue.journal")
            && path != QLatin1String("window.ini");
    };
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (outside(it.key()) && before.value(it.key()) != it.value())
            changed << it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (outside(it.key()) && !after.contains(it.key()))
            changed << it.key();
    }
    return changed;
}
} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void filesStayInTheFolder_data();
    void filesStayInTheFolder();

private:
    int m_songs = 0;
    QStringList m_lost;
    QStringList m_outside;
};

void TestHostile::cleanupTestCase()
{
    printFigure("hostile_songs", m_songs);
    printFigure("hostile_songs_lost", m_lost.size());
    printFigure("files_outside_folder", m_outside.size());
    // Over every row, after the figures: one row's finding does not hide another's.
    QVERIFY2(m_lost.isEmpty(), qPrintable(m_lost.join(QLatin1String(", "))));
    QVERIFY2(m_outside.isEmpty(), qPrintable(m_outside.join(QLatin1String(", "))));
}

void TestHostile::filesStayInTheFolder_data()
{
    QTest::addColumn<QString>("searchText"); // a keyword, or a playlist id for a link
    QTest::addColumn<bool>("highQuality");
    QTest::newRow("hostile songs") << "hostile" << false;
    QTest::newRow("hostile songs, high quality") << "hostile" << true;
    QTest::newRow("hostile playlist") << "16180339" << false;
    QTest::newRow("playlist title of invalid UTF-8")
        << QString::number(standin::faultId(standin::PlaylistFaultBase, standin::Fault::BadUtf8)) << false;
}

void TestHostile::filesStayInTheFolder()
{
    QFETCH(QString, searchText);
    QFETCH(bool, highQuality);
    AppFixture fx;
    QVERIFY(QDir().mkpath(QStringLiteral("outer/inner")));
    for (const QString &decoy : Decoys) {
        QFile file(decoy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("decoy");
    }
    QFile config(QStringLiteral("config.ini"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(Folder.toUtf8());
    config.close();
    auto window = fx.makeWindow();

    auto *list = AppFixture::widget<QListView>(window.get(), "listView");
    QSignalSpy filled(qobject_cast<QSortFilterProxyModel *>(list->model()), &QAbstractProxyModel::sourceModelChanged);
    const bool playlist = searchText.front().isDigit();
    AppFixture::search(window.get(), playlist ? QString::fromStdString(fx.server().playlistLink(searchText.toLongLong()))
                                              : searchText);
    QTRY_COMPARE_WITH_TIMEOUT(filled.count(), 1, 10000);
    QAbstractItemModel *model = list->model();
    QVERIFY(model->rowCount() > 0);

    const QMap<QString, QByteArray> before = snapshot(fx.workDir());
    for (int row = 0; row < model->rowCount(); ++row)
        list->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select);
    AppFixture::widget<QCheckBox>(window.get(), "checkBox")->setChecked(highQuality);
    auto *button = AppFixture::widget<QPushButton>(window.get(), "pushButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("下载"), 60000);

    const QString tag = QString::fromLatin1(QTest::currentDataTag()) + QLatin1String(": ");
    for (const QString &path : changedOutside(before, snapshot(fx.workDir())))
        m_outside << tag + path;
    for (int row = 0; row < model->rowCount(); ++row) {
        const ItemData song = itemDataFromVariant(model->index(row, 0).data(SongRole));
        ++m_songs;
        if (songOutcome(fx.server(), Folder, song, highQuality) == SongOutcome::Lost)
            m_lost << tag + song.id + QLatin1Char(' ') + song.name;
    }
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
