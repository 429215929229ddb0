// SPDX-License-Identifier: MIT
// The song model's rows: what each role reads back, which change is announced, and for which row.
#include "songlist/songlistmodel.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Fills just what an answer brings: id, name and artists. The marks keep their defaults, which
// freshRowReadsAsBefore relies on.
SongRow rowOfSong(const QString &id)
{
    SongRow row;
    row.song.record.id = id;
    row.song.record.name = QStringLiteral("Song ") + id;
    row.song.artistNames = QStringList({QStringLiteral("A"), QStringLiteral("B")});
    return row;
}

// The slots pass the test object as parent, so it owns the model and deletes it at its own end; no
// slot deletes one.
SongListModel *threeRows(QObject *parent)
{
    auto *model = new SongListModel(parent);
    model->appendRows({rowOfSong(QStringLiteral("1")), rowOfSong(QStringLiteral("2")), rowOfSong(QStringLiteral("3"))});
    return model;
}
} // namespace

// Treats a row as two kinds of data: what the service answered, fixed once appended, and the marks
// set on it afterwards. Each slot builds its own three-row model, so nothing carries over between
// slots or table rows.
class TestSongListModel : public QObject
{
    Q_OBJECT

private slots:
    void freshRowReadsAsBefore();
    void markIsSetForItsRowAlone_data();
    void markIsSetForItsRowAlone();
    void answerRolesStay();
    void appendAnnouncesTheNewRows();
};

void TestSongListModel::freshRowReadsAsBefore()
{
    SongListModel *model = threeRows(this);
    const QModelIndex index = model->index(1, 0);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(itemDataFromVariant(index.data(SongRole)).id, QStringLiteral("2"));
    QCOMPARE(index.data(ArtistNamesRole).toStringList(), QStringList({"A", "B"}));
    // Source and progress have a stored default and read as a valid value, unlike the marks in the
    // loop below.
    QCOMPARE(index.data(SourceRole), QVariant(0));
    QCOMPARE(index.data(ProgressRole), QVariant(ProgressNone));
    // Marks never set read as nothing at all, as no text is stored beside the song.
    for (const int role : {int(NowPlayingRole), int(RetryRole), int(FailureRole), int(QueuedRole), int(Qt::DisplayRole),
                           int(Qt::AccessibleTextRole), int(Qt::ToolTipRole)})
        QVERIFY2(!index.data(role).isValid(), qPrintable(QString::number(role)));
    // itemData returns a QMap, whose keys come in ascending order, so the list has to follow the
    // roles' numbers. A role given a lower number would break this line without any fault in the
    // model.
    QCOMPARE(model->itemData(index).keys(), QList<int>({SourceRole, SongRole, ProgressRole, ArtistNamesRole, AlbumFactsRole}));
    // Three rows end at index 2, so this index is invalid and must read as nothing.
    QVERIFY(!model->index(3, 0).data(SongRole).isValid());
}

void TestSongListModel::markIsSetForItsRowAlone_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("cleared"); // what the role reads after an invalid value
    QTest::newRow("progress") << int(ProgressRole) << QVariant(uint(365)) << QVariant(ProgressNone);
    QTest::newRow("saved") << int(ProgressRole) << QVariant(ProgressBarWidth) << QVariant(ProgressNone);
    QTest::newRow("retry") << int(RetryRole) << QVariant(2) << QVariant();
    QTest::newRow("failure") << int(FailureRole) << QVariant(QStringLiteral("传输中断")) << QVariant();
    QTest::newRow("queued") << int(QueuedRole) << QVariant(true) << QVariant();
    QTest::newRow("now playing") << int(NowPlayingRole) << QVariant(true) << QVariant();
    // Clearing the source or the progress brings back its default; the other marks become invalid
    // again.
    QTest::newRow("source") << int(SourceRole) << QVariant(2) << QVariant(0);
}

void TestSongListModel::markIsSetForItsRowAlone()
{
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(QVariant, cleared);
    SongListModel *model = threeRows(this);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const QModelIndex index = model->index(1, 0);
    QVERIFY(model->setData(index, value, role));
    QCOMPARE(index.data(role), value);
    QVERIFY(model->itemData(index).contains(role));
    QCOMPARE(changed.count(), 1);
    // First and last index are the same and the role list has one entry, so a view repaints one
    // row for one role.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), index);
    QCOMPARE(changed.at(0).at(1).toModelIndex(), index);
    QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>({role}));
    // The rows beside it are untouched.
    QCOMPARE(model->index(0, 0).data(role), cleared);
    QCOMPARE(model->index(2, 0).data(role), cleared);
    // The same value again changes nothing, so nothing is repainted.
    QVERIFY(model->setData(index, value, role));
    QCOMPARE(changed.count(), 1);
    // An invalid value clears the mark, and that is a change to announce: the count goes from 1 to
    // 2.
    QVERIFY(model->setData(index, QVariant(), role));
    QCOMPARE(index.data(role), cleared);
    QCOMPARE(changed.count(), 2);
}

void TestSongListModel::answerRolesStay()
{
    SongListModel *model = threeRows(this);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const QModelIndex index = model->index(0, 0);
    // Were this accepted, the blank record would wipe the row's id.
    model->setData(index, QVariant::fromValue(ItemData{}), SongRole);
    model->setData(index, QStringList(), ArtistNamesRole);
    QCOMPARE(itemDataFromVariant(index.data(SongRole)).id, QStringLiteral("1"));
    QCOMPARE(index.data(ArtistNamesRole).toStringList(), QStringList({"A", "B"}));
    QCOMPARE(changed.count(), 0);
}

void TestSongListModel::appendAnnouncesTheNewRows()
{
    SongListModel *model = threeRows(this);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    model->appendRows({rowOfSong(QStringLiteral("4")), rowOfSong(QStringLiteral("5"))});
    QCOMPARE(inserted.count(), 1);
    // rowsInserted carries the parent, the first and the last row: two rows after three make 3 and
    // 4.
    QCOMPARE(inserted.at(0).at(1).toInt(), 3);
    QCOMPARE(inserted.at(0).at(2).toInt(), 4);
    QCOMPARE(itemDataFromVariant(model->index(4, 0).data(SongRole)).id, QStringLiteral("5"));
    // An empty append must stay silent; announced, it would be the impossible range from 5 to 4.
    model->appendRows({});
    QCOMPARE(inserted.count(), 1);
}

// Unlike the appless tests, this one runs with an application object.
QTEST_MAIN(TestSongListModel)
#include "tst_songlistmodel.moc"
