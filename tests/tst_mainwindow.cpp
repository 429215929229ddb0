// SPDX-License-Identifier: MIT
// The main window as it opens: form, texts, settings files and the filter model.
#include "app/mainwindow.h"
#include "app/mainwindowui.h"
#include "service/hostsettings.h"
#include "support/workdir.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Checks the main window as it opens, from its size, texts, fonts and control states to the files
// it reads from the working directory, along with the host settings, the song type in a QVariant
// and the source filter. A test that opens a MainWindow makes a WorkDir first and writes any file
// before the window is constructed, since the constructor already applies progress.css and
// config.ini. Being declared first, the WorkDir also outlives the window. Most widgets are found
// by object name, so renaming one in the form breaks the tests that look for it.
template<typename T>
T *child(QWidget *window, const char *name)
{
    // A widget of the right name but another type counts as missing. Callers use the result
    // directly, so the warning is what tells which name was not found.
    auto *widget = window->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no widget named %s", name);
    return widget;
}

// A menu is a window of its own, so it is sought among the application's top-level widgets. The
// first match wins, which is clear only while a single MainWindow exists.
QMenu *rowMenu()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("rowMenu"))
            return qobject_cast<QMenu *>(widget);
    }
    return nullptr;
}

} // namespace

// One QApplication serves all the slots, so a window must not outlive its test: each is a local or
// held by a local unique_ptr. rowMenu() and closingEndsEventLoop() would otherwise meet a window
// of an earlier test.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void firstSize();
    void texts_data();
    void texts();
    void fonts_data();
    void fonts();
    void folderButtonsFitTheirTexts_data();
    void folderButtonsFitTheirTexts();
    void initialState();
    void styleSheetFile_data();
    void styleSheetFile();
    void formSheetIsTheShippedFile();
    void configFile_data();
    void configFile();
    void serviceIni_data();
    void serviceIni();
    void itemDataInVariant();
    void sourceFilters_data();
    void sourceFilters();
    void closingEndsEventLoop();
};

// Opens at the form's size, its smallest; larger is up to the user (tst_windowsize).
void TestMainWindow::firstSize()
{
    WorkDir dir;
    MainWindow window;
    window.show();
    QCOMPARE(window.size(), QSize(779, 527));
    QCOMPARE(window.minimumSize(), QSize(779, 527));
    // QWIDGETSIZE_MAX is Qt's value for a widget without a maximum, so this shows that no upper
    // limit was set.
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window.resize(900, 700);
    QCOMPARE(window.size(), QSize(900, 700));
}

// The property is given by name, so one test covers titles, texts, placeholders and tool tips. A
// property the object lacks reads as an empty string, so the name needs care in rows that expect
// no text.
void TestMainWindow::texts_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("expected");

    // The blank at the end belongs to the title; the texts are compared exactly.
    QTest::newRow("title") << "MainWindow" << QByteArray("windowTitle") << "Quavel ";
    QTest::newRow("placeholder") << "lineEdit" << QByteArray("placeholderText") << "搜索音乐，歌单链接，歌手，歌词";
    QTest::newRow("download") << "pushButton" << QByteArray("text") << "下载";
    QTest::newRow("open folder") << "btn_downloadOpen" << QByteArray("text") << "打开下载目录";
    QTest::newRow("choose folder") << "downloadPath" << QByteArray("text") << "设置下载路径";
    QTest::newRow("folder tip") << "downloadPath" << QByteArray("toolTip") << "默认下载路径是当前目录下Miusc";
    QTest::newRow("quality") << "checkBox" << QByteArray("text") << "高品质";
    QTest::newRow("quality tip") << "checkBox" << QByteArray("toolTip") << "下载高品质音乐";
    QTest::newRow("search icon only") << "setRedBtn" << QByteArray("text") << "";
    QTest::newRow("play icon only") << "btn_play" << QByteArray("text") << "";
    QTest::newRow("error tip") << "label_errorTip" << QByteArray("text") << "";
    QTest::newRow("now playing") << "currentPlayName" << QByteArray("text") << "";
    QTest::newRow("all count") << "allBtn" << QByteArray("text") << "所有来源 0";
    QTest::newRow("service count") << "redBtn" << QByteArray("text") << "网易云 0";
    // Two blanks before the number, where the other counts have one.
    QTest::newRow("two blanks") << "blueBtn" << QByteArray("text") << "酷狗  0";
    QTest::newRow("third count") << "yellowBtn" << QByteArray("text") << "QQ音乐 0";
}

void TestMainWindow::texts()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QString, expected);

    WorkDir dir;
    MainWindow window;
    // findChild() looks through descendants only, so the window itself has to be picked by its
    // name.
    QObject *target = object == QLatin1String("MainWindow") ? &window : window.findChild<QObject *>(object);
    QVERIFY(target);
    QCOMPARE(target->property(property.constData()).toString(), expected);
}

void TestMainWindow::fonts_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");

    QTest::newRow("window") << "MainWindow" << "Source Code Pro" << 11;
    QTest::newRow("filter") << "redBtn" << "Source Code Pro" << 12;
    QTest::newRow("search button") << "setRedBtn" << "微软雅黑" << 10;
    QTest::newRow("search line") << "lineEdit" << "微软雅黑" << 11;
    QTest::newRow("play") << "btn_play" << "宋体" << 10;
    // The family is the label's own, the 11 points are the window's.
    QTest::newRow("error tip inherits size") << "label_errorTip" << "微软雅黑" << 11;
    QTest::newRow("time") << "label_total" << "微软雅黑" << 10;
    // Family and size both equal the window's row above, so a font set on this button alone would
    // show here.
    QTest::newRow("download inherits") << "pushButton" << "Source Code Pro" << 11;
}

void TestMainWindow::fonts()
{
    QFETCH(QString, object);
    QFETCH(QString, family);
    QFETCH(int, pointSize);

    WorkDir dir;
    MainWindow window;
    // Qt polishes a widget when it is first shown, and fonts that come from style sheets are
    // settled by then.
    window.show();
    QWidget *target = object == QLatin1String("MainWindow") ? &window : window.findChild<QWidget *>(object);
    QVERIFY(target);
    // font() gives the family that was asked for, not the one the system found in its place, so
    // the test also passes where these fonts are not installed.
    QCOMPARE(target->font().family(), family);
    QCOMPARE(target->font().pointSize(), pointSize);
}

void TestMainWindow::folderButtonsFitTheirTexts_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    // Position and size are in the parent's coordinates. Both buttons are 81 by 23 pixels, one 30
    // pixels below the other.
    QTest::newRow("choose folder") << "downloadPath" << "设置下载路径" << QRect(680, 20, 81, 23);
    QTest::newRow("open folder") << "btn_downloadOpen" << "打开下载目录" << QRect(680, 50, 81, 23);
}

// Measures the text against the room inside the button from both sides: it has to fit, and the
// font must not be smaller than it needs to be.
void TestMainWindow::folderButtonsFitTheirTexts()
{
    QFETCH(QString, object);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    WorkDir dir;
    MainWindow window;
    window.show();
    auto *button = window.findChild<QPushButton *>(object);
    QVERIFY(button);
    QCOMPARE(button->text(), text);
    QCOMPARE(button->geometry(), geometry);

    QStyleOptionButton option;
    // initFrom() takes over the rectangle, state and font metrics but not the text, which is set
    // by hand. The button's own style then works out the contents, so the sheet's border and
    // padding are counted.
    option.initFrom(button);
    option.text = text;
    const qreal room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    // The border and padding of the form's sheet take ten of the 81 pixels.
    QCOMPARE(room, 71.0);
    // Measured for the button as the paint device, so its resolution counts, and in fractions,
    // because rounding could hide a text slightly too wide.
    const qreal shown = QFontMetricsF(button->font(), button).horizontalAdvance(text);
    QVERIFY2(shown <= room, qPrintable(QStringLiteral("%1 of %2 px").arg(shown).arg(room)));
    // The largest size that fits: half a point more would not, unless it is the window's own.
    QFont larger = button->font();
    // A button at 8.5 points, for example, is measured again at 9.
    larger.setPointSizeF(larger.pointSizeF() + 0.5);
    QVERIFY(button->font().pointSizeF() == window.font().pointSizeF()
            || QFontMetricsF(larger, button).horizontalAdvance(text) > room);
    // Only the size may differ from the window's font; fitting the text by taking a narrower
    // family is not allowed.
    QCOMPARE(button->font().family(), window.font().family());
}

void TestMainWindow::initialState()
{
    WorkDir dir;
    MainWindow window;
    // Exactly one of the four source buttons is down at the start, the one for all sources.
    QVERIFY(child<QPushButton>(&window, "allBtn")->isChecked());
    for (const char *name : {"redBtn", "blueBtn", "yellowBtn"}) {
        auto *button = child<QPushButton>(&window, name);
        QVERIFY(button->isCheckable());
        QVERIFY(!button->isChecked());
    }
    QCOMPARE(child<QLineEdit>(&window, "lineEdit")->maxLength(), 2048);
    QVERIFY(!child<QCheckBox>(&window, "checkBox")->isChecked());
    // The keyboard tests count from this value: one step to the right has to give 51.
    QCOMPARE(child<QSlider>(&window, "verticalSlider")->value(), 50);
    QCOMPARE(child<QSlider>(&window, "verticalSlider")->maximum(), 100);
    // The position slider ends at 99 and the volume slider at 100, so the two scales must not be
    // mixed up.
    QCOMPARE(child<QSlider>(&window, "Slider")->maximum(), 99);
    QVERIFY(!child<QPushButton>(&window, "btn_play")->icon().isNull());
    QVERIFY(!child<QPushButton>(&window, "btn_play")->isCheckable());
    QVERIFY(!child<QPushButton>(&window, "setRedBtn")->icon().isNull());
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(child<QListView>(&window, "listView")->selectionMode(), QAbstractItemView::ExtendedSelection);

    // The menu is found without having been opened, so it exists as soon as the window does.
    QMenu *menu = rowMenu();
    QVERIFY(menu);
    QStringList entries;
    for (QAction *action : menu->actions()) {
        entries << action->text();
        // No song is listed yet, so there is nothing for an entry to act on.
        QVERIFY(!action->isEnabled());
    }
    // The order counts as well: the keyboard test picks the first entry by its index, 0, for the
    // normal quality.
    QCOMPARE(entries, QStringList({"下载普通品质", "下载高品质", "查看网页"}));
}

void TestMainWindow::styleSheetFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    // Without the file the window ends up with no sheet of its own, although the form sets one:
    // what was read replaces the form's text even when it is empty.
    QTest::newRow("missing") << false << QByteArray() << QString();
    QTest::newRow("present") << true << QByteArray("QListView { color: red; }\n") << "QListView { color: red; }\n";
    // The length is given because the text would otherwise end at the NUL: 23 bytes of sheet, the
    // NUL and four of "junk" make 28. Only the 23 may reach the window.
    QTest::newRow("NUL ends the text") << true << QByteArray("QLabel { color: blue; }\0junk", 28)
                                       << "QLabel { color: blue; }";
    // The bytes are decoded as UTF-8, whatever encoding the system uses.
    QTest::newRow("UTF-8") << true << QByteArray("/* 滚动条 */") << "/* 滚动条 */";
}

void TestMainWindow::styleSheetFile()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    WorkDir dir;
    if (present)
        QVERIFY(dir.write(QStringLiteral("progress.css"), content));
    MainWindow window;
    // Compared whole, so the line break at the end of the "present" row has to survive too.
    QCOMPARE(window.styleSheet(), expected);
    // The form's own sheets stay on their widgets whatever the file says.
    QVERIFY(child<QWidget>(&window, "centralWidget")->styleSheet().contains("background-color: white;"));
    QVERIFY(child<QPushButton>(&window, "pushButton")->styleSheet().contains("QPushButton#pushButton:hover{"));
}

// The scroll bars have one source: the form sets the shipped file, which later replaces it unchanged.
void TestMainWindow::formSheetIsTheShippedFile()
{
    // The path comes from the environment. Where the variable is unset it starts at /resources,
    // and the check on open() stops the test.
    QFile shipped(qEnvironmentVariable("QUAVEL_SOURCE_DIR") + QStringLiteral("/resources/progress.css"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(shipped.readAll());
    // Makes sure the file holds the scroll bar rules, so that the comparisons below cannot succeed
    // with two empty texts.
    QVERIFY(text.contains(QLatin1String("QScrollBar::handle:vertical")));

    // A plain QMainWindow filled by setupUi() alone shows the sheet as the form sets it, before
    // any code of MainWindow reads a file.
    QMainWindow bare;
    MainWindowUi form;
    form.setupUi(&bare);
    QCOMPARE(bare.styleSheet(), text);

    WorkDir dir;
    QVERIFY(dir.write(QStringLiteral("progress.css"), text.toUtf8()));
    MainWindow window;
    // The same text as from the bare form, so the look does not change when the file is read.
    QCOMPARE(window.styleSheet(), text);
}

void TestMainWindow::configFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("toolTip");

    // The tip set by the form, which stays as long as no folder was read.
    const QString formTip = QStringLiteral("默认下载路径是当前目录下Miusc");
    QTest::newRow("missing") << false << QByteArray() << formTip;
    // An empty file counts as no folder, just like a missing one.
    QTest::newRow("empty") << true << QByteArray() << formTip;
    QTest::newRow("folder") << true << QByteArray("D:/Music/") << "当前路径是 D:/Music/";
    // Nothing is trimmed: the line break stays part of the folder, and so of the tip.
    QTest::newRow("line break kept") << true << QByteArray("D:/Music/\n") << "当前路径是 D:/Music/\n";
    // The folder takes nine bytes, as 歌 is three in UTF-8, and the NUL is the tenth. The given
    // length carries the NUL and what follows into the file, and the reading has to stop before
    // it.
    QTest::newRow("NUL ends it") << true << QByteArray("/tmp/歌/\0rest", 13) << "当前路径是 /tmp/歌/";
}

void TestMainWindow::configFile()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, toolTip);

    WorkDir dir;
    if (present)
        QVERIFY(dir.write(QStringLiteral("config.ini"), content));
    MainWindow window;
    // The tool tip is where the folder taken from config.ini can be seen from outside.
    QCOMPARE(child<QPushButton>(&window, "downloadPath")->toolTip(), toolTip);
}

void TestMainWindow::serviceIni_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<int>("stallTimeoutMs");
    QTest::addColumn<bool>("writeTags");

    // These are the defaults. The rows below that set one value expect the defaults in the other
    // columns, so each key falls back by itself.
    QTest::newRow("missing") << false << QByteArray() << "127.0.0.1:18080" << "127.0.0.1:18081" << 30000 << true;
    // A host may come without a port, and then none is added.
    QTest::newRow("both") << true << QByteArray("[hosts]\nservice=music.test:8000\nproxy=proxy.test\n")
                          << "music.test:8000" << "proxy.test" << 30000 << true;
    QTest::newRow("service only") << true << QByteArray("[hosts]\nservice=127.0.0.2:9000\n") << "127.0.0.2:9000"
                                  << "127.0.0.1:18081" << 30000 << true;
    QTest::newRow("time-out") << true << QByteArray("[network]\nstallTimeoutMs=5000\n") << "127.0.0.1:18080"
                              << "127.0.0.1:18081" << 5000 << true;
    // A value that is no number gives the default of 30000, not the 0 that a failed conversion
    // yields in Qt.
    QTest::newRow("bad time-out") << true << QByteArray("[network]\nstallTimeoutMs=soon\n") << "127.0.0.1:18080"
                                  << "127.0.0.1:18081" << 30000 << true;
    QTest::newRow("tags off") << true << QByteArray("[download]\nwriteTags=false\n") << "127.0.0.1:18080"
                              << "127.0.0.1:18081" << 30000 << false;
}

void TestMainWindow::serviceIni()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, service);
    QFETCH(QString, proxy);
    QFETCH(int, stallTimeoutMs);
    QFETCH(bool, writeTags);

    WorkDir dir;
    if (present)
        QVERIFY(dir.write(QStringLiteral("service.ini"), content));
    // Read straight from the file, without a window. The path is relative, so the WorkDir has to
    // be in place.
    const HostSettings settings = HostSettings::fromFile(QStringLiteral("./service.ini"));
    QCOMPARE(settings.serviceHost, service);
    QCOMPARE(settings.proxyHost, proxy);
    QCOMPARE(settings.stallTimeoutMs, stallTimeoutMs);
    QCOMPARE(settings.writeTags, writeTags);
}

void TestMainWindow::itemDataInVariant()
{
    // The blank at the end of the artists has to survive the trip as well.
    const ItemData song{"名", "42", "A B ", "专辑", "http://h/m.mp3", "04:05", "https://h/#/song?id=42"};
    const ItemData back = itemDataFromVariant(QVariant::fromValue(song));
    QCOMPARE(back.name, song.name);
    QCOMPARE(back.id, song.id);
    QCOMPARE(back.artists, song.artists);
    QCOMPARE(back.album, song.album);
    QCOMPARE(back.mediaUrl, song.mediaUrl);
    QCOMPARE(back.duration, song.duration);
    QCOMPARE(back.pageUrl, song.pageUrl);
    // The type has to be registered under its plain name, without a namespace in front.
    QCOMPARE(QMetaType::typeName(qMetaTypeId<ItemData>()), "ItemData");

    // A variant that is empty or holds another type gives an empty song instead of failing, so
    // callers can pass on whatever a model returns.
    for (const QVariant &other : {QVariant(), QVariant(7), QVariant(QStringLiteral("text"))}) {
        const ItemData empty = itemDataFromVariant(other);
        QVERIFY(empty.name.isEmpty() && empty.id.isEmpty() && empty.pageUrl.isEmpty());
    }
}

void TestMainWindow::sourceFilters_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("visibleRows");

    // The three rows below all carry source 0, so "all" and the first source show them and the two
    // others show none.
    QTest::newRow("all") << "allBtn" << 3;
    QTest::newRow("service") << "redBtn" << 3;
    QTest::newRow("second source") << "blueBtn" << 0;
    QTest::newRow("third source") << "yellowBtn" << 0;
}

void TestMainWindow::sourceFilters()
{
    QFETCH(QString, button);
    QFETCH(int, visibleRows);

    WorkDir dir;
    MainWindow window;
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(child<QListView>(&window, "listView")->model());
    QVERIFY(proxy);
    // The proxy has to filter by the source, not by the text shown, which is Qt's default.
    QCOMPARE(proxy->filterRole(), int(SourceRole));
    // Items with nothing but a source are enough here, since the filter reads no other role.
    QStandardItemModel songs;
    for (int row = 0; row < 3; ++row) {
        auto *item = new QStandardItem;
        item->setData(0, SourceRole);
        songs.appendRow(item);
    }
    proxy->setSourceModel(&songs);
    // The other buttons first, so that each row of the table really changes the filter.
    child<QPushButton>(&window, button == QLatin1String("blueBtn") ? "redBtn" : "blueBtn")->click();
    // For "redBtn", for example, the click on "blueBtn" before this hides all three rows, and this
    // one has to bring them back.
    child<QPushButton>(&window, qPrintable(button))->click();
    QCOMPARE(proxy->rowCount(), visibleRows);
    QVERIFY(child<QPushButton>(&window, qPrintable(button))->isChecked());
    // The songs were declared after the window and are destroyed before it, so the proxy lets go
    // of them first.
    proxy->setSourceModel(nullptr);
}

void TestMainWindow::closingEndsEventLoop()
{
    WorkDir dir;
    auto window = std::make_unique<MainWindow>();
    window->show();
    // The close has to come from inside the running loop. Called before exec(), it would be over
    // by the time the loop starts, and nothing would end it.
    QTimer::singleShot(0, window.get(), &QWidget::close);
    // Qt quits when the last visible window closes, with exit code 0. Another window left open
    // would keep this call from returning.
    QCOMPARE(QApplication::exec(), 0);
    // Closing only hides the window; the unique_ptr still owns it, so it can be asked.
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
