// SPDX-License-Identifier: MIT
// The window without a mouse: the tab order, Space on every button, Return on a row, the
// search line's editing keys, a whole search, play and download by keys alone, and the sliders.
#include "app/mainwindow.h"
#include "player/playbackmath.h"
#include "songlist/itemdata.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/popups.h"
#include "support/urlcatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {
// Sends key events to the window as a user would and reads the outcome from outside: the requests
// the fixture recorded, the focused widget's name, the selected rows, labels and the player. Each
// test builds its own fixture and takes a window from activeWindow(), which asks for the focus on
// the search line. From there press() delivers to whichever widget has the focus, so a test
// reaches a widget by counted Tab steps or by setFocus(). Those counts rest on readingOrder, and a
// change of the tab order shifts them.
constexpr int TimeoutMs = 20000;

// Object names in tab order, from index 0. The step counts below follow from it: the list is at 6,
// so five steps back is "setRedBtn" at 1, three back is "pushButton" at 3 and two forward is
// "Slider" at 8.
const QStringList readingOrder = {
    QStringLiteral("lineEdit"),         QStringLiteral("setRedBtn"), QStringLiteral("checkBox"),
    QStringLiteral("pushButton"),       QStringLiteral("downloadPath"), QStringLiteral("btn_downloadOpen"),
    QStringLiteral("listView"),         QStringLiteral("btn_play"),  QStringLiteral("Slider"),
    QStringLiteral("verticalSlider"),
};

QListView *listView(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView");
}

// The row is counted in the view's own model, the same rows that the arrow keys walk through.
ItemData rowSong(MainWindow *window, int row)
{
    return itemDataFromVariant(listView(window)->model()->index(row, 0).data(SongRole));
}

// What the now-playing label shows for a row: the title, then the artists apart.
QString playingText(MainWindow *window, int row)
{
    const QModelIndex index = listView(window)->model()->index(row, 0);
    // A song "X" by A and B gives "X - A / B".
    return itemDataFromVariant(index.data(SongRole)).name + QStringLiteral(" - ")
        + index.data(ArtistNamesRole).toStringList().join(QStringLiteral(" / "));
}

// Gives an empty string when nothing has the focus, so a comparison fails with a readable message
// instead of reading through a null pointer.
QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

// A key as the user presses it: to whichever widget has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    // A failed check here marks the test as failed but returns from this helper only; the calling
    // test runs on to its next check.
    QVERIFY2(focus, "no widget has the focus");
    QTest::keyClick(focus, key, modifiers);
}

// The focus is looked up again for each press, which is what lets a run of Tabs walk from widget
// to widget. A count of zero or less presses nothing.
void pressTimes(int times, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (int i = 0; i < times; ++i)
        press(key, modifiers);
}

// Qt reports a focus widget only while a window of the application is active, so activation is
// awaited before the focus is set. Callers declare the fixture first, so the window is destroyed
// before it.
std::unique_ptr<MainWindow> activeWindow(AppFixture &fx)
{
    auto window = fx.makeWindow();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window did not become active");
    AppFixture::widget<QLineEdit>(window.get(), "lineEdit")->setFocus(Qt::OtherFocusReason);
    return window;
}

// Lists the whole catalogue's first page and waits until the view has laid it out.
void listSongs(MainWindow *window)
{
    AppFixture::search(window, QString());
    // Four rows are enough for the tests that call this: the highest row they use is 2.
    QTRY_VERIFY_WITH_TIMEOUT(listView(window)->model()->rowCount() >= 4, TimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(listView(window)->visualRect(listView(window)->model()->index(0, 0)).isValid(),
                             TimeoutMs);
}

// Gives method and target in recorded order, so comparing the whole list also catches a request
// too many or one with the wrong method.
QStringList redirectTargets(const AppFixture &fx)
{
    QStringList targets;
    for (const standin::RecordedRequest &request : fx.requests(QStringLiteral("/song/media/outer/url")))
        targets.append(QString::fromStdString(request.method + ' ' + request.target));
    return targets;
}

// For the id 42 this is "HEAD /song/media/outer/url?id=42.mp3", the form in which
// redirectTargets() lists a request.
QString headOf(const ItemData &song)
{
    return QStringLiteral("HEAD /song/media/outer/url?id=%1.mp3").arg(song.id);
}

QList<int> selectedRows(MainWindow *window)
{
    QList<int> rows;
    for (const QModelIndex &index : listView(window)->selectionModel()->selectedIndexes())
        rows.append(index.row());
    // The selection model promises no order for its indexes, so they are sorted to compare with a
    // fixed list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is no test
// itself: it fills the table for the test of the same name, which then runs once for each row,
// with a new fixture and window.
class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void tabFollowsReadingOrder();
    void spacePressesEveryButton_data();
    void spacePressesEveryButton();
    void returnOnCurrentRow_data();
    void returnOnCurrentRow();
    void editingKeysStayWithSearchLine();
    void searchPlayAndDownloadByKeys();
    void slidersSeekAndSetVolume();
    void menuKeyOpensRowMenu();
};

void TestKeyboard::tabFollowsReadingOrder()
{
    AppFixture fx;
    auto window = activeWindow(fx);
    QCOMPARE(focusName(), readingOrder.first());

    QStringList forward{focusName()};
    // Ten presses on ten widgets come back to the start, so the list holds eleven names and ends
    // with "lineEdit" again. A further widget in the tab chain would shift the names and fail the
    // comparison.
    for (int i = 0; i < readingOrder.size(); ++i) {
        press(Qt::Key_Tab);
        forward.append(focusName());
    }
    QCOMPARE(forward, readingOrder + QStringList{readingOrder.first()});

    QStringList backward{focusName()};
    for (int i = 0; i < readingOrder.size(); ++i) {
        // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier still set.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        // Each name goes in front, so the walk back reads forwards: the first step lands on
        // "verticalSlider", the last on "lineEdit", and the expected list is the same as above.
        backward.prepend(focusName());
    }
    QCOMPARE(backward, readingOrder + QStringList{readingOrder.first()});
}

void TestKeyboard::spacePressesEveryButton_data()
{
    QTest::addColumn<QString>("button");
    // These are the buttons of readingOrder. A new name here also needs a branch at the end of the
    // test, or its row stops at QFAIL.
    for (const char *name : {"setRedBtn", "checkBox", "pushButton", "downloadPath", "btn_downloadOpen", "btn_play"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestKeyboard::spacePressesEveryButton()
{
    QFETCH(QString, button);
    AppFixture fx;
    // Stands in for the desktop's file browser, so that "打开下载目录" opens nothing on this machine.
    UrlCatcher catcher(QStringLiteral("file"));
    auto window = activeWindow(fx);
    listSongs(window.get());
    // The download and play buttons act on the selection, so a row is selected for every button.
    // select() leaves the current row as it was.
    listView(window.get())->selectionModel()->select(listView(window.get())->model()->index(0, 0),
                                                     QItemSelectionModel::Select);

    // "设置下载路径" opens the folder chooser, which waits for an answer inside the key press.
    bool chooserShown = false;
    // The chooser exists only while press() is still running, so a repeating timer looks for it
    // from within the dialog's own event loop and turns it down. Without it that key press would
    // not return. For the other buttons it finds no chooser and does nothing.
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            chooserShown = true;
            dialog->reject();
        }
    });
    answer.start(10);

    auto *target = window->findChild<QAbstractButton *>(button);
    QVERIFY(target);
    target->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(target, &QAbstractButton::clicked);
    // A button clicks when Space is released; keyClick sends both the press and the release, which
    // makes one click.
    press(Qt::Key_Space);
    QCOMPARE(clicked.count(), 1);

    // What each press did, seen from outside the button.
    if (button == QLatin1String("setRedBtn"))
        QTRY_COMPARE_WITH_TIMEOUT(fx.requests(QStringLiteral("/api/search/")).size(), 2, TimeoutMs);
    else if (button == QLatin1String("checkBox"))
        QVERIFY(qobject_cast<QCheckBox *>(target)->isChecked());
    else if (button == QLatin1String("pushButton"))
        QTRY_COMPARE_WITH_TIMEOUT(redirectTargets(fx), QStringList{headOf(rowSong(window.get(), 0))}, TimeoutMs);
    else if (button == QLatin1String("downloadPath"))
        QVERIFY(chooserShown);
    else if (button == QLatin1String("btn_downloadOpen"))
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Miusc")))});
    else if (button == QLatin1String("btn_play")) {
        // Nothing was loaded: the selected row plays, as a double-click plays it.
        QTRY_COMPARE_WITH_TIMEOUT(redirectTargets(fx), QStringList{headOf(rowSong(window.get(), 0))}, TimeoutMs);
        // The button shows an icon and has no text, so its state is read from the accessible name.
        QTRY_COMPARE_WITH_TIMEOUT(target->accessibleName(), QStringLiteral("暂停"), TimeoutMs);
    }
    else
        QFAIL("a button without a check of its effect");
}

void TestKeyboard::returnOnCurrentRow_data()
{
    // Key and modifiers are stored as plain ints and turned back into Qt's types at the press.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("plays");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    // The keypad's Enter carries a modifier of its own, so a test for "no modifiers at all" in the
    // window would refuse it along with Ctrl and Shift.
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
}

void TestKeyboard::returnOnCurrentRow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, plays);
    AppFixture fx;
    auto window = activeWindow(fx);
    listSongs(window.get());

    listView(window.get())->setFocus(Qt::TabFocusReason);
    // The first row becomes current as the list gets the focus, so two Downs go from 0 to 2. A
    // play of row 0 by mistake would then show.
    pressTimes(2, Qt::Key_Down);
    QCOMPARE(listView(window.get())->currentIndex().row(), 2);
    press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Called in the refused cases too. The checks below compare once without a retry, and an empty
    // request list read straight after the key could simply be too early.
    AppFixture::awaitPlayStart(window.get());

    const ItemData song = rowSong(window.get(), 2);
    auto *playing = AppFixture::widget<QLabel>(window.get(), "currentPlayName");
    if (plays) {
        QCOMPARE(redirectTargets(fx), QStringList{headOf(song)});
        QCOMPARE(playing->toolTip(), playingText(window.get(), 2));
    } else {
        QCOMPARE(redirectTargets(fx), QStringList());
        QCOMPARE(playing->text(), QString());
    }
}

void TestKeyboard::editingKeysStayWithSearchLine()
{
    AppFixture fx;
    auto window = activeWindow(fx);
    // With rows in the list, a Ctrl+A that went astray would select them; on an empty list the
    // check for no selected rows would prove nothing.
    listSongs(window.get());
    auto *line = AppFixture::widget<QLineEdit>(window.get(), "lineEdit");
    line->setText(QStringLiteral("晚风 live"));
    line->setFocus(Qt::OtherFocusReason);
    // Between the second character and the blank, so neither Ctrl+A nor End finds its result
    // already in place.
    line->setCursorPosition(2);

    press(Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(line->selectedText(), QStringLiteral("晚风 live"));
    QCOMPARE(selectedRows(window.get()), QList<int>());
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("晚风 live"));
    // End drops the selection. Without it the paste would replace the selected text and leave one
    // copy, not two.
    press(Qt::Key_End);
    press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(line->text(), QStringLiteral("晚风 live晚风 live"));
    QCOMPARE(focusName(), QStringLiteral("lineEdit"));
}

void TestKeyboard::searchPlayAndDownloadByKeys()
{
    AppFixture fx;
    auto window = activeWindow(fx);

    // Return on the empty list has no row to play.
    pressTimes(readingOrder.indexOf(QStringLiteral("listView")), Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("listView"));
    press(Qt::Key_Return);
    QCOMPARE(redirectTargets(fx), QStringList());

    // From the list at 6 back to the search button at 1. The search line was never typed in, so
    // Space searches for the empty text.
    pressTimes(5, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QStringLiteral("setRedBtn"));
    press(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(listView(window.get())->model()->rowCount() >= 4, TimeoutMs);

    // Into the list: its first row becomes current, Down moves to the second, Return plays it.
    pressTimes(5, Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("listView"));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    AppFixture::awaitPlayStart(window.get());
    const ItemData played = rowSong(window.get(), 1);
    // One entry only, which also shows that the Return on the empty list asked for nothing later
    // on.
    QCOMPARE(redirectTargets(fx), QStringList{headOf(played)});
    QCOMPARE(AppFixture::widget<QLabel>(window.get(), "currentPlayName")->toolTip(), playingText(window.get(), 1));

    // Shift extends the selection; Ctrl moves on without it and Ctrl+Space adds a row.
    press(Qt::Key_Down, Qt::ShiftModifier);
    pressTimes(2, Qt::Key_Down, Qt::ControlModifier);
    press(Qt::Key_Space, Qt::ControlModifier);
    // Row 1 is current after the play. Shift+Down selects 1 and 2, two Ctrl+Downs go over 3 to 4,
    // and Ctrl+Space adds 4, so row 3 stays out.
    QCOMPARE(selectedRows(window.get()), (QList<int>{1, 2, 4}));

    // Back to "下载", three stops before the list, and Space downloads the three rows.
    pressTimes(3, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QStringLiteral("pushButton"));
    press(Qt::Key_Space);
    auto *download = AppFixture::widget<QPushButton>(window.get(), "pushButton");
    // The progress values and requests below are compared once, so they have to wait until the
    // button reads "下载".
    QTRY_COMPARE_WITH_TIMEOUT(download->text(), QStringLiteral("下载"), TimeoutMs);
    QStringList expected;
    for (int row : {1, 2, 4}) {
        expected.append(headOf(rowSong(window.get(), row)));
        QCOMPARE(listView(window.get())->model()->index(row, 0).data(ProgressRole).toInt(), ProgressBarWidth);
    }
    // The play's HEAD first; the three downloads run at the same time, their HEADs in any order.
    QStringList asked = redirectTargets(fx);
    // The played song is row 1, which is downloaded as well, so its HEAD appears twice among the
    // four. Taking the first entry off leaves the three downloads, sorted on both sides.
    QCOMPARE(asked.takeFirst(), headOf(played));
    asked.sort();
    expected.sort();
    QCOMPARE(asked, expected);
}

void TestKeyboard::slidersSeekAndSetVolume()
{
    AppFixture fx;
    auto window = activeWindow(fx);
    // The search has to give exactly one row, which becomes current with the focus and is the one
    // Return plays.
    AppFixture::search(window.get(), QStringLiteral("song-%1").arg(standin::BigSongBase + 1)); // over four minutes
    QTRY_COMPARE_WITH_TIMEOUT(listView(window.get())->model()->rowCount(), 1, TimeoutMs);
    listView(window.get())->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    auto *media = window->findChild<QMediaPlayer *>();
    // The seek target is worked out from the duration, so the keys have to wait until the player
    // knows it and is under way.
    QTRY_VERIFY_WITH_TIMEOUT(media->position() > 0 && media->duration() > 100000, TimeoutMs);

    pressTimes(2, Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("Slider"));
    auto *position = AppFixture::widget<QSlider>(window.get(), "Slider");
    // Qt's own slider emits sliderMoved for a drag, not for keys; here every key step has to emit
    // it too, once per press.
    QSignalSpy seeks(position, &QSlider::sliderMoved);
    press(Qt::Key_PageUp);
    press(Qt::Key_PageUp);
    QCOMPARE(seeks.count(), 2);
    const int reached = seeks.last().first().toInt();
    // Two pages of ten make 20 from the left end. Playback may have moved the slider before the
    // first press, hence "at least".
    QVERIFY2(reached >= 20, qPrintable(QString::number(reached)));
    const qint64 target = seekTargetMs(media->duration(), reached);
    // The song plays on after the seek, so the position may be up to two seconds past the target.
    QTRY_VERIFY_WITH_TIMEOUT(media->position() >= target && media->position() < target + 2000, TimeoutMs);

    press(Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("verticalSlider"));
    // The volume opens at 50, so one step makes 51.
    press(Qt::Key_Right);
    QCOMPARE(media->volume(), 51);
    press(Qt::Key_End);
    QCOMPARE(media->volume(), 100);
    // Already at the top, so this End changes nothing, and the page down after it still counts
    // from 100 to 90.
    press(Qt::Key_End);
    press(Qt::Key_PageDown);
    QCOMPARE(media->volume(), 90);

    // The mouse keeps its ways: a click on the groove moves the slider alone.
    auto *volume = AppFixture::widget<QSlider>(window.get(), "verticalSlider");
    // Two pixels from the left edge at half height. The slider's value has to drop while the
    // player keeps its 90.
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(2, volume->height() / 2));
    QVERIFY(volume->value() < 90);
    QCOMPARE(media->volume(), 90);
}

void TestKeyboard::menuKeyOpensRowMenu()
{
    AppFixture fx;
    auto window = activeWindow(fx);
    listSongs(window.get());
    listView(window.get())->setFocus(Qt::TabFocusReason);
    // Row 2, so that a menu acting on the first row would ask for a different song.
    pressTimes(2, Qt::Key_Down);
    // Opened at the current row, whose song "下载普通品质" then downloads.
    QVERIFY(menuKey(listView(window.get()), [](QMenu *menu) { chooseEntry(menu, 0); }));
    QTRY_COMPARE_WITH_TIMEOUT(redirectTargets(fx), QStringList{headOf(rowSong(window.get(), 2))}, TimeoutMs);
}

// The class with Q_OBJECT is defined in a .cpp, so moc's code for it has to be included at the
// end.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
