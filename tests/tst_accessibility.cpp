// SPDX-License-Identifier: MIT
// What a screen reader learns of the real window: names, descriptions, slider values, the play
// button's state, and each row's text as a download runs, all through QAccessible.
#include "app/mainwindow.h"
#include "songlist/itemdata.h"
#include "songlist/songlistmodel.h"
#include "songlist/songrowtext.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QAccessible>
#include <QItemSelectionModel>
#include <QListView>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QTest>

using standin::Fault;

namespace {
// Upper bound for the waits below. The QTRY macros poll and return as soon as their condition
// holds, so a generous value costs time only when a test fails.
constexpr int TimeoutMs = 20000;
constexpr std::int64_t ShortSong = standin::ShortSongBase + 1; // a 2.56 s clip

// Finds the widget by its objectName and returns null when the window has none of that name. The
// interface belongs to Qt's accessibility cache, so callers must not delete it.
QAccessibleInterface *accessible(MainWindow *window, const char *name)
{
    auto *widget = window->findChild<QWidget *>(QLatin1String(name));
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

QListView *listView(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView");
}

// Asks the view for its model anew at each poll instead of keeping a pointer, so a model swapped
// in by the search is the one counted. On a timeout the macro records the failure and returns from
// this helper only; the calling test goes on.
void searchFor(MainWindow *window, const QString &keyword)
{
    AppFixture::search(window, keyword);
    QTRY_VERIFY_WITH_TIMEOUT(listView(window)->model()->rowCount() > 0, TimeoutMs);
}

// Lists the short song and double-clicks its row once the view has laid it out.
void doubleClickShortSong(MainWindow *window)
{
    // The keyword names one song by its id, so row 0 below is the short clip.
    searchFor(window, QStringLiteral("song-%1").arg(ShortSong));
    const QModelIndex row = listView(window)->model()->index(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(listView(window)->visualRect(row).isValid(), TimeoutMs);
    AppFixture::doubleClickRow(listView(window), row);
    AppFixture::awaitPlayStart(window);
}

// The text a screen reader reads for a row of the list, asked anew each time.
QString readRow(MainWindow *window, int row)
{
    QAccessibleInterface *list = accessible(window, "listView");
    // A list view is exposed as a table of one column, hence column 0. A missing interface or cell
    // gives a readable marker, so a comparison fails with a message instead of dereferencing null.
    QAccessibleInterface *cell = list && list->tableInterface() ? list->tableInterface()->cellAt(row, 0) : nullptr;
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("(no cell)");
}

// A row that does not exist gives an invalid QVariant and so reads as 0, the same as a download at
// its first bytes.
uint rowProgress(MainWindow *window, int row)
{
    return listView(window)->model()->index(row, 0).data(ProgressRole).toUInt();
}
} // namespace

// The first three tests call songRowText directly and need no window. The others each build their
// own AppFixture and window, so no list, player or download state passes from one test to the
// next.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void rowText_data();
    void rowText();
    void failedRowText();
    void queuedRowText();
    void namesAndDescriptions_data();
    void namesAndDescriptions();
    void playButtonNameFollowsState();
    void slidersTellTheirValues();
    void rowTextThroughDownload();
    void rowTextIsNotStored();
};

// Pins how the progress number maps to words: 0 to 729 is a running download, exactly 730 is a
// finished one, and the values tried above that read as not downloaded. A retry number other than
// 0 takes the place of whatever the bar would say.
void TestAccessibility::rowText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("artists");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<uint>("progress");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("retry"); // the attempt the row waits to start, 0 for none

    const QStringList one{QStringLiteral("林晓雨")};
    // Each field ends with its own separator, so the state words can be appended directly.
    const QString full = QStringLiteral("你好世界，歌手：林晓雨，专辑：晨光，时长：04:05，");
    QTest::newRow("new row") << "你好世界" << one << "晨光" << "04:05" << 740u << full + "未下载" << 0;
    // Zero means a download that has begun, not the absence of one; a row never downloaded carries
    // 740 instead.
    QTest::newRow("first bytes") << "你好世界" << one << "晨光" << "04:05" << 0u << full + "正在下载 0%" << 0;
    // 365 * 100 / 730 = 50.
    QTest::newRow("half") << "你好世界" << one << "晨光" << "04:05" << 365u << full + "正在下载 50%" << 0;
    // 72900 / 730 is 99.86, and the integer division cuts it to 99, so 100% is never read out
    // before the download is finished.
    QTest::newRow("last pixel") << "你好世界" << one << "晨光" << "04:05" << 729u << full + "正在下载 99%" << 0;
    QTest::newRow("finished") << "你好世界" << one << "晨光" << "04:05" << 730u << full + "已下载" << 0;
    QTest::newRow("just above the bar") << "你好世界" << one << "晨光" << "04:05" << 731u << full + "未下载" << 0;
    // Multiplied by 100 this would wrap around in 32-bit arithmetic, so a percentage must not be
    // taken before the range is checked.
    QTest::newRow("largest unsigned") << "你好世界" << one << "晨光" << "04:05" << 4294967295u << full + "未下载" << 0;
    // With no artists the whole clause goes, label and separator included, rather than leaving an
    // empty label.
    QTest::newRow("no artist") << "Solo" << QStringList() << "Quiet" << "00:07" << 740u << "Solo，专辑：Quiet，时长：00:07，未下载" << 0;
    // Several artists are joined with a spaced slash. The empty album drops out, and a duration
    // with hours passes through unchanged.
    QTest::newRow("two artists") << "Duet" << QStringList({"周星河", "林晓雨"}) << "" << "1:05:00" << 740u
                                 << "Duet，歌手：周星河 / 林晓雨，时长：1:05:00，未下载" << 0;
    // A title may hold text that looks like a QString::arg placeholder. It must come out verbatim,
    // which chained arg() calls would not ensure. The artist "A/B" is one name and keeps its
    // unspaced slash.
    QTest::newRow("placeholders in a title") << "100% %1 Song" << QStringList({"A/B"}) << "" << "" << 730u
                                            << "100% %1 Song，歌手：A/B，已下载" << 0;
    // With every field empty only the state is left, with no separator in front.
    QTest::newRow("empty record") << "" << QStringList() << "" << "" << 740u << "未下载" << 0;
    // Without the retry number the bar at 365 would read as 50% downloading; the waiting attempt,
    // 2 of 4, wins.
    QTest::newRow("waits to try again, bar kept") << "你好世界" << one << "晨光" << "04:05" << 365u
                                                  << full + "等待重试 2/4" << 2;
    QTest::newRow("waits for the last attempt") << "你好世界" << one << "晨光" << "04:05" << 0u
                                                << full + "等待重试 4/4" << 4;
}

void TestAccessibility::rowText()
{
    QFETCH(QString, name);
    QFETCH(QStringList, artists);
    QFETCH(QString, album);
    QFETCH(QString, duration);
    QFETCH(uint, progress);
    QFETCH(QString, expected);
    QFETCH(int, retry);
    ItemData record;
    record.name = name;
    // File names are made of the record's artists text; a screen reader hears the names.
    record.artists = QStringLiteral("unused");
    record.album = album;
    record.duration = duration;
    QCOMPARE(songRowText(record, artists, progress, retry), expected);
}

// Fixes the order in which states win: a failure text comes before a waiting retry, a retry before
// the queued flag, and the queued flag before the bar. A new state in songRowText has to find its
// place in this order.
void TestAccessibility::queuedRowText()
{
    ItemData record;
    record.name = QStringLiteral("你好世界");
    // A song saved in the other quality keeps its green bar while it waits in the queue.
    for (const uint progress : {uint(ProgressNone), uint(ProgressBarWidth)})
        QCOMPARE(songRowText(record, QStringList(), progress, 0, QString(), true), QStringLiteral("你好世界，等待下载"));
    // The row is queued as well, yet the retry is what gets read, and the half-full bar is
    // ignored.
    QCOMPARE(songRowText(record, QStringList(), 365, 2, QString(), true), QStringLiteral("你好世界，等待重试 2/4"));
    QCOMPARE(songRowText(record, QStringList(), ProgressNone, 0, QStringLiteral("服务器出错"), true),
             QStringLiteral("你好世界，下载失败：服务器出错"));
}

void TestAccessibility::failedRowText()
{
    ItemData record;
    record.name = QStringLiteral("你好世界");
    record.album = QStringLiteral("晨光");
    // The failure stands for the state, whatever bar the row was left with.
    for (const uint progress : {uint(ProgressNone), 365u}) {
        QCOMPARE(songRowText(record, QStringList(), progress, 0, QStringLiteral("服务器无响应")),
                 QStringLiteral("你好世界，专辑：晨光，下载失败：服务器无响应"));
    }
    // A full bar on a failed row is the song saved in the other quality.
    QCOMPARE(songRowText(record, QStringList(), ProgressBarWidth, 0, QStringLiteral("没有高品质版本")),
             QStringLiteral("你好世界，专辑：晨光，下载失败：没有高品质版本，已下载另一品质"));
    // An empty failure text means no failure, so the row falls back to what its progress says.
    QCOMPARE(songRowText(record, QStringList(), 740u, 0, QString()), QStringLiteral("你好世界，专辑：晨光，未下载"));
    // The same failure clause on its own, without the song's fields in front.
    QCOMPARE(failedDownloadText(QStringLiteral("磁盘已满")), QStringLiteral("下载失败：磁盘已满"));
}

// Each row is keyed by the widget's objectName, so renaming a widget in the window means changing
// it here too.
void TestAccessibility::namesAndDescriptions_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("role");

    QTest::newRow("search line") << "lineEdit" << "搜索框" << "搜索音乐，歌单链接，歌手，歌词" << int(QAccessible::EditableText);
    QTest::newRow("search button") << "setRedBtn" << "搜索" << "搜索输入框里的关键词或歌单链接" << int(QAccessible::Button);
    QTest::newRow("quality box") << "checkBox" << "高品质" << "下载高品质音乐" << int(QAccessible::CheckBox);
    QTest::newRow("download") << "pushButton" << "下载" << "下载列表里选中的歌曲；下载时显示已完成的首数和总数"
                              << int(QAccessible::Button);
    QTest::newRow("play") << "btn_play" << "播放" << "播放或暂停当前歌曲" << int(QAccessible::Button);
    QTest::newRow("list") << "listView" << "歌曲列表"
                          << "回车播放当前歌曲；Shift 或 Ctrl 加方向键选择多首，再按 Tab 到“下载”按钮下载"
                          << int(QAccessible::List);
    QTest::newRow("position") << "Slider" << "播放位置" << "已播放的百分比" << int(QAccessible::Slider);
    QTest::newRow("volume") << "verticalSlider" << "音量" << "音量，0 到 100" << int(QAccessible::Slider);
    // Labels are named by their own texts, empty until a song plays.
    QTest::newRow("time played") << "label_current" << "" << "已播放的时间" << int(QAccessible::StaticText);
    QTest::newRow("length") << "label_total" << "" << "歌曲的总时长" << int(QAccessible::StaticText);
    QTest::newRow("song playing") << "currentPlayName" << "" << "正在播放的歌曲" << int(QAccessible::StaticText);
    QTest::newRow("message line") << "label_errorTip" << "" << "搜索、播放和下载的提示" << int(QAccessible::StaticText);
}

void TestAccessibility::namesAndDescriptions()
{
    QFETCH(QString, widget);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(int, role);
    AppFixture fx;
    auto window = fx.makeWindow();
    // The pointer from qPrintable lives only until the end of this statement, which is enough
    // because the lookup is done by then.
    QAccessibleInterface *iface = accessible(window.get(), qPrintable(widget));
    QVERIFY(iface && iface->isValid());
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
    QCOMPARE(int(iface->role()), role);
    // A screen reader walks the window's tree down to the widget.
    QAccessibleInterface *top = QAccessible::queryAccessibleInterface(window.get());
    QAccessibleInterface *parent = iface->parent();
    // Compares the underlying objects, not the interface pointers. If the chain of parents never
    // meets the window, the climb ends at null and the check below fails.
    while (parent && parent->object() != top->object())
        parent = parent->parent();
    QVERIFY(parent);
}

// Follows one clip through start, pause, resume and its natural end. The same interface is kept
// throughout, because the name is worked out again at each call.
void TestAccessibility::playButtonNameFollowsState()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    QAccessibleInterface *button = accessible(window.get(), "btn_play");
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("播放"));

    doubleClickShortSong(window.get());
    QCOMPARE(button->text(QAccessible::Name), QStringLiteral("暂停"));
    // Paused before the first status change while playing, the song would go unwatched to its end.
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QMediaPlayer *>()->position() > 0, TimeoutMs);

    // The button's own action, as a screen reader triggers it: an animated click, so it lands later.
    QVERIFY(button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(button->text(QAccessible::Name), QStringLiteral("播放"), TimeoutMs);
    // The second press resumes the clip. Less than its 2.56 s remains, so the playing state has to
    // be seen before the song runs out.
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE_WITH_TIMEOUT(button->text(QAccessible::Name), QStringLiteral("暂停"), TimeoutMs);

    // The song's end stops the player, and the button offers to play again.
    QTRY_COMPARE_WITH_TIMEOUT(button->text(QAccessible::Name), QStringLiteral("播放"), TimeoutMs);
}

void TestAccessibility::slidersTellTheirValues()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    QAccessibleInterface *volume = accessible(window.get(), "verticalSlider");
    QAccessibleInterface *position = accessible(window.get(), "Slider");
    QVERIFY(volume->valueInterface() && position->valueInterface());
    QCOMPARE(volume->valueInterface()->currentValue().toInt(), 50);
    QCOMPARE(volume->valueInterface()->minimumValue().toInt(), 0);
    QCOMPARE(volume->valueInterface()->maximumValue().toInt(), 100);
    QCOMPARE(volume->text(QAccessible::Value), QStringLiteral("50"));
    QCOMPARE(position->valueInterface()->currentValue().toInt(), 0);
    // The position runs from 0 to 99, so a percentage shown on this slider stops short of 100.
    QCOMPARE(position->valueInterface()->maximumValue().toInt(), 99);

    auto *volumeSlider = AppFixture::widget<QSlider>(window.get(), "verticalSlider");
    // One arrow key moves the slider a single step, 50 to 51, and End jumps to the maximum.
    QTest::keyClick(volumeSlider, Qt::Key_Right);
    QCOMPARE(volume->text(QAccessible::Value), QStringLiteral("51"));
    QTest::keyClick(volumeSlider, Qt::Key_End);
    QCOMPARE(volume->valueInterface()->currentValue().toInt(), 100);

    // The position follows the song as it plays.
    doubleClickShortSong(window.get());
    QTRY_VERIFY_WITH_TIMEOUT(position->valueInterface()->currentValue().toInt() > 0, TimeoutMs);
    // Both sides are read without going back to the event loop, so the playing song cannot move
    // the slider between them.
    QCOMPARE(position->text(QAccessible::Value),
             QString::number(AppFixture::widget<QSlider>(window.get(), "Slider")->value()));
}

void TestAccessibility::rowTextThroughDownload()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    // Its audio arrives 256 bytes every 20 ms, slow enough to be read half done.
    const QString dripping = QString::number(standin::faultId(standin::AudioFaultBase, Fault::Drip));
    searchFor(window.get(), QStringLiteral("song-") + dripping);
    const ItemData song = itemDataFromVariant(listView(window.get())->model()->index(0, 0).data(SongRole));
    // Makes sure the search listed the slow song asked for, since the rest relies on its pace.
    QCOMPARE(song.id, dripping);
    const QStringList artists = listView(window.get())->model()->index(0, 0).data(ArtistNamesRole).toStringList();
    // songRowText leaves out empty fields, while the text built below contains every clause, so
    // each field must have a value.
    QVERIFY(!song.name.isEmpty() && !artists.isEmpty() && !song.album.isEmpty() && !song.duration.isEmpty());
    const QString fields = song.name + QStringLiteral("，歌手：") + artists.join(QStringLiteral(" / ")) + QStringLiteral("，专辑：") + song.album
        + QStringLiteral("，时长：") + song.duration + QStringLiteral("，");

    QCOMPARE(readRow(window.get(), 0), fields + QStringLiteral("未下载"));

    // The download button works on the selected rows, so the selection has to come before the
    // click.
    listView(window.get())->selectionModel()->select(listView(window.get())->model()->index(0, 0),
                                                     QItemSelectionModel::Select);
    QTest::mouseClick(AppFixture::widget<QPushButton>(window.get(), "pushButton"), Qt::LeftButton);
    // Strictly between 0 and 730 leaves out both the finished row and the untouched one, whose
    // value lies above the bar.
    QTRY_VERIFY_WITH_TIMEOUT(rowProgress(window.get(), 0) > 0 && rowProgress(window.get(), 0) < 730u, TimeoutMs);
    const uint during = rowProgress(window.get(), 0);
    // No events run between reading the progress and reading the row, so both describe the same
    // moment. At 146, for example, the row must say 20%.
    QCOMPARE(readRow(window.get(), 0), fields + QStringLiteral("正在下载 %1%").arg(during * 100 / 730));

    QTRY_COMPARE_WITH_TIMEOUT(rowProgress(window.get(), 0), 730u, TimeoutMs);
    QCOMPARE(readRow(window.get(), 0), fields + QStringLiteral("已下载"));
}

void TestAccessibility::rowTextIsNotStored()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    searchFor(window.get(), QString());
    // The view shows a proxy; the roles to check are those of the song list beneath it.
    auto *filter = qobject_cast<QSortFilterProxyModel *>(listView(window.get())->model());
    QVERIFY(filter);
    auto *songs = qobject_cast<SongListModel *>(filter->sourceModel());
    QVERIFY(songs);
    for (int row = 0; row < songs->rowCount(); ++row) {
        // Only the song list's own roles: no display or screen-reader text beside the record.
        const QList<int> roles = songs->itemData(songs->index(row, 0)).keys();
        QVERIFY(roles.contains(SongRole) && roles.contains(ProgressRole));
        for (int role : roles)
            QVERIFY2(role >= Qt::UserRole, qPrintable(QString::number(role)));
        const ItemData song = itemDataFromVariant(songs->index(row, 0).data(SongRole));
        // The source's row number is used for the view as well, which holds only while the proxy
        // keeps every song in its original order.
        QVERIFY(readRow(window.get(), row).startsWith(song.name + QStringLiteral("，")));
    }
}

// Creates the QApplication that widgets need and runs the slots. The include after it brings in
// the moc output, needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
