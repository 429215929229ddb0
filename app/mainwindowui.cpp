// SPDX-License-Identifier: MIT
#include "app/mainwindowui.h"

#include "app/deferredicon.h"
#include "app/formanchors.h"
#include "app/formgrowth.h"
#include "app/textfit.h"
#include "app/windowsettings.h"
#include "download/durablefile.h"
#include "player/playbackmath.h"
#include "songlist/itemdelegate.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>

#include <initializer_list>
#include <iterator>

namespace {

// The rules find the button by its object name, so setupUi must name it setRedBtn or the border
// and the hover picture are lost.
constexpr char SearchButtonSheet[] = "QPushButton#setRedBtn{\n"
                                 "\tborder:none;\n"
                                 "}\n"
                                 "\n"
                                 "QPushButton#setRedBtn:checked{\n"
                                 "\n"
                                 "}\n"
                                 "\n"
                                 "QPushButton#setRedBtn:hover{\n"
                                 "\t\n"
                                 "\timage: url(:/IMg/btn_search2.png);\n"
                                 "}";

constexpr char ListSheet[] = "QListView {\n"
                         "   background-color: transparent;\n"
                         "\tborder:1px solid #EFEFEF;\n"
                         "}";

// White outlined button in one colour that fills with a second colour when checked.
QString outlinedButtonSheet(const QString &name, const QString &border, const QString &text,
                            const QString &checked)
{
    // The four texts go in by one arg call, so a percent sign inside one of them is not taken for
    // a marker. %1 stands twice and gets the name both times.
    return QStringLiteral("QPushButton#%1{\n"
                          "background:white;\n"
                          "border:1px solid %2;\n"
                          "border-radius:5px;\n"
                          "padding:2px 4px;\n"
                          "color:%3;\n"
                          "}\n"
                          "\n"
                          "QPushButton#%1:checked{\n"
                          "background:%4;\n"
                          "color:white;\n"
                          "}")
        .arg(name, border, text, checked);
}

// The green action buttons also fill on hover.
QString greenButtonSheet(const QString &name)
{
    // One fill for checked and hover, so a button looks the same in both states.
    const QString fill = QStringLiteral("rgb(0, 226, 6)");
    return outlinedButtonSheet(name, QStringLiteral("rgb(123, 123, 6)"), QStringLiteral("rgb(121, 226, 6)"), fill)
        + QStringLiteral("\nQPushButton#%1:hover{\nbackground:%2;\ncolor:white;\n}").arg(name, fill);
}

// Under style sheets Qt stops passing the window's font down to child widgets, so
// each widget gets the window's font with the form's own attributes on top.
void setFormFont(QWidget *widget, const QString &family = QString(), int pointSize = 0)
{
    // window() climbs the parents, so the widget must already sit in the window's tree, and the
    // window's own font must be set before; setupUi does that ahead of the first widget.
    QFont font = widget->window()->font();
    if (!family.isEmpty())
        font.setFamily(family);
    // Zero keeps the window's size, 11 points in this form.
    if (pointSize > 0)
        font.setPointSize(pointSize);
    widget->setFont(font);
}

// Places one button of the filter row: they share top, width and height, and only x differs. With
// 110 px from one x to the next and 100 px of width, 10 px stay free between them.
QPushButton *filterButton(QWidget *parent, const char *name, int x, const QString &sheet)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(QRect(x, 120, 100, 23));
    setFormFont(button, QString(), 12);
    button->setStyleSheet(sheet);
    // Without this the :checked rule of its sheet would never apply.
    button->setCheckable(true);
    return button;
}

// The one name becomes both the object name and the selector in the sheet, so the two can't drift
// apart.
QPushButton *greenButton(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    setFormFont(button);
    button->setStyleSheet(greenButtonSheet(QLatin1String(name)));
    return button;
}

// Below this a text would be too small to read; it is then cut as before.
constexpr qreal SmallestPointSize = 6;
constexpr qreal PointSizeStep = 0.5;

// Measured with the face the platform actually draws for the family, which is a fallback
// wherever the form's fonts are not installed.
void fitTextToWidth(QPushButton *button)
{
    // The style sheet's font and padding take hold only when the widget is polished; measured
    // earlier, the room and the size could be those of the plain style.
    button->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The contents exclude the sheet's 1 px border and 4 px side padding: a button 81 px wide
    // leaves 81 - 2 * 5 = 71 px for its text.
    const qreal room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    QFont font = button->font();
    font.setPointSizeF(fittingPointSize(font.pointSizeF(), SmallestPointSize, PointSizeStep, room, [&](qreal size) {
        // Each size is tried on a copy, so the button keeps its font until the search has settled.
        QFont sized = font;
        sized.setPointSizeF(size);
        // The button is passed as the paint device, so the width is in the resolution it is drawn
        // with and can be compared with the room.
        return QFontMetricsF(sized, button).horizontalAdvance(button->text());
    }));
    button->setFont(font);
}

// Used for the two time labels; the other labels are built by hand because they keep the window's
// family or size.
QLabel *label(QWidget *parent, const char *name, const QRect &geometry, int pointSize)
{
    auto *result = new QLabel(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(geometry);
    setFormFont(result, QStringLiteral("微软雅黑"), pointSize);
    return result;
}

} // namespace

// The order matters: the window's font first, since each widget copies it, then the widgets with
// their names, then tab order and anchors, which need the widgets, and last the texts and the
// slots found by name.
void MainWindowUi::setupUi(QMainWindow *window)
{
    // A name given by the caller stays, since style sheets and lookups may go by it.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(FirstWindowSize);
    // The form is placed for this size; below it the widgets would overlap.
    window->setMinimumSize(FirstWindowSize);
    QFont windowFont = window->font();
    windowFont.setFamily(QStringLiteral("Source Code Pro"));
    windowFont.setPointSize(11);
    window->setFont(windowFont);
    window->setWindowIcon(deferredIcon({{QStringLiteral(":/IMg/btn_play2.png"), QIcon::Normal, QIcon::Off}}));
    // The shipped progress.css, built in: the sheet in force until ./progress.css replaces it.
    window->setStyleSheet(QString::fromUtf8(readWholeFile(QStringLiteral(":/progress.css"))));

    // The window owns this widget and it owns the others, so nothing here is deleted by hand.
    centralWidget = new QWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // Limited by name, because a bare background rule would pass down to the child widgets.
    centralWidget->setStyleSheet(QStringLiteral("QWidget#centralWidget{\nbackground-color: white;\n}"));

    redBtn = filterButton(centralWidget, "redBtn", 970,
                          outlinedButtonSheet(QStringLiteral("redBtn"), QStringLiteral("rgb(255, 84, 92)"),
                                              QStringLiteral("rgb(255, 84, 92)"), QStringLiteral("rgb(255, 84, 92)")));
    redBtn->setChecked(false);
    blueBtn = filterButton(centralWidget, "blueBtn", 1080,
                           outlinedButtonSheet(QStringLiteral("blueBtn"), QStringLiteral("#3288E8"),
                                               QStringLiteral("#3288E8"), QStringLiteral("#3288E8")));
    yellowBtn = filterButton(centralWidget, "yellowBtn", 1190,
                             outlinedButtonSheet(QStringLiteral("yellowBtn"), QStringLiteral("rgb(19, 15, 6)"),
                                                 QStringLiteral("rgb(255, 15, 6)"), QStringLiteral("rgb(49, 15, 196)")));
    allBtn = filterButton(centralWidget, "allBtn", 860,
                          outlinedButtonSheet(QStringLiteral("allBtn"), QStringLiteral("gray"), QStringLiteral("gray"),
                                              QStringLiteral("gray")));
    // Matches the start of the list, where no source filter is set and every row shows.
    allBtn->setChecked(true);

    setRedBtn = new QPushButton(centralWidget);
    setRedBtn->setObjectName(QStringLiteral("setRedBtn"));
    setRedBtn->setGeometry(QRect(430, 30, 35, 35));
    setFormFont(setRedBtn, QStringLiteral("微软雅黑"), 10);
    setRedBtn->setStyleSheet(QLatin1String(SearchButtonSheet));
    setRedBtn->setIcon(deferredIcon({{QStringLiteral(":/IMg/btn_search.png"), QIcon::Normal, QIcon::Off},
                                     {QStringLiteral(":/IMg/btn_search.png"), QIcon::Normal, QIcon::On},
                                     {QStringLiteral(":/IMg/btn_search2.png"), QIcon::Selected, QIcon::On}}));
    setRedBtn->setIconSize(QSize(30, 30));

    lineEdit = new QLineEdit(centralWidget);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setGeometry(QRect(40, 40, 351, 20));
    setFormFont(lineEdit, QStringLiteral("微软雅黑"), 11);
    lineEdit->setStyleSheet(QStringLiteral("border-radius:5px;"));
    // Longer text, typed or pasted, is cut at this many characters.
    lineEdit->setMaxLength(2048);

    pushButton = greenButton(centralWidget, "pushButton", QRect(590, 50, 75, 23));
    btn_downloadOpen = greenButton(centralWidget, "btn_downloadOpen", QRect(680, 50, 81, 23));

    btn_play = new QPushButton(centralWidget);
    btn_play->setObjectName(QStringLiteral("btn_play"));
    btn_play->setGeometry(QRect(10, 470, 51, 51));
    setFormFont(btn_play, QStringLiteral("宋体"), 10);
    btn_play->setStyleSheet(QStringLiteral("border:none"));
    btn_play->setIcon(deferredIcon({{QStringLiteral(":/IMg/btn_play2.png"), QIcon::Normal, QIcon::Off},
                                    {QStringLiteral(":/IMg/btn_stop.png"), QIcon::Normal, QIcon::On}}));
    btn_play->setIconSize(QSize(50, 50));
    // Playback swaps the icon itself when playing starts or stops. A checkable button would also
    // flip at each press, even one that starts nothing.
    btn_play->setCheckable(false);

    splitter = new QSplitter(centralWidget);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setGeometry(QRect(10, 90, 751, 371));
    splitter->setOrientation(Qt::Horizontal);
    listView = new QListView(splitter);
    listView->setObjectName(QStringLiteral("listView"));
    setFormFont(listView);
    listView->setStyleSheet(QLatin1String(ListSheet));
    listView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Double click and F2 open no editor, which leaves activation free for playing a song.
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Download and cancel work on all selected rows, so Shift and Ctrl must be able to gather
    // several.
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    splitter->addWidget(listView);

    label_errorTip = new QLabel(centralWidget);
    label_errorTip->setObjectName(QStringLiteral("label_errorTip"));
    label_errorTip->setGeometry(QRect(470, 470, 161, 21));
    setFormFont(label_errorTip, QStringLiteral("微软雅黑"));
    label_current = label(centralWidget, "label_current", QRect(81, 491, 51, 19), 10);
    label_total = label(centralWidget, "label_total", QRect(450, 490, 51, 19), 10);

    Slider = new QSlider(centralWidget);
    Slider->setObjectName(QStringLiteral("Slider"));
    setFormFont(Slider);
    Slider->setGeometry(QRect(160, 490, 261, 22));
    Slider->setOrientation(Qt::Horizontal);
    Slider->setInvertedAppearance(false);
    Slider->setInvertedControls(false);

    verticalSlider = new QSlider(centralWidget);
    verticalSlider->setObjectName(QStringLiteral("verticalSlider"));
    verticalSlider->setGeometry(QRect(510, 490, 81, 20));
    // Comes before the value, which a slider clamps to its range; a new slider ends at 99.
    verticalSlider->setMaximum(100);
    // Stands until restoreWindowSettings sets the stored volume.
    verticalSlider->setValue(DefaultVolume);
    verticalSlider->setSliderPosition(DefaultVolume);
    verticalSlider->setOrientation(Qt::Horizontal);

    checkBox = new QCheckBox(centralWidget);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    setFormFont(checkBox);
    checkBox->setGeometry(QRect(520, 50, 71, 16));

    currentPlayName = new QLabel(centralWidget);
    currentPlayName->setObjectName(QStringLiteral("currentPlayName"));
    setFormFont(currentPlayName);
    // The height is only a start: fitNowPlayingHeight enlarges it when the font in use needs more.
    currentPlayName->setGeometry(QRect(160, 470, 271, 16));

    downloadPath = greenButton(centralWidget, "downloadPath", QRect(680, 20, 81, 23));

    // Tab follows the reading order, not the order of creation. The filter buttons lie
    // outside the window, where the focus would vanish from sight.
    for (QPushButton *button : {redBtn, blueBtn, yellowBtn, allBtn})
        button->setFocusPolicy(Qt::NoFocus);
    QWidget *const readingOrder[] = {lineEdit,         setRedBtn, checkBox, pushButton, downloadPath,
                                     btn_downloadOpen, listView,  btn_play, Slider,     verticalSlider};
    // Each call puts one widget right after the one before it, so the pairs must run from front to
    // back. The ten widgets give nine pairs, the first being lineEdit and setRedBtn, which is why
    // the loop starts at the second entry.
    for (auto next = std::next(std::begin(readingOrder)); next != std::end(readingOrder); ++next)
        QWidget::setTabOrder(*std::prev(next), *next);

    // The room a larger window has goes to the list, the position slider and the playing song's
    // name. The filter buttons move with the right edge, so they stay out of view.
    anchors = new FormAnchors(centralWidget, FirstWindowSize);
    const auto anchor = [this](std::initializer_list<QWidget *> widgets, Qt::Edges edges) {
        for (QWidget *widget : widgets)
            anchors->anchor(widget, edges);
    };
    // Held at the top and right, these keep their size and only move: in a window 100 px wider,
    // pushButton goes from x 590 to 690.
    anchor({checkBox, pushButton, downloadPath, btn_downloadOpen, redBtn, blueBtn, yellowBtn, allBtn},
           Qt::TopEdge | Qt::RightEdge);
    // Held at all four sides, the splitter grows with the window: 100 px more width make its 751
    // px into 851.
    anchor({splitter}, Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge);
    anchor({btn_play, label_current}, Qt::BottomEdge | Qt::LeftEdge);
    // Both side edges, so these stretch between the time labels instead of moving.
    anchor({Slider, currentPlayName}, Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge);
    anchor({label_total, verticalSlider, label_errorTip}, Qt::BottomEdge | Qt::RightEdge);

    window->setCentralWidget(centralWidget);
    // Writes to nearly every widget made above, so it can't run sooner.
    retranslateUi(window);
    // Joins slots named on_object_signal to the children by object name, so on_setRedBtn_clicked
    // answers the clicked signal of setRedBtn. The children must exist and be named by now;
    // renaming a widget or its slot still compiles but breaks the link.
    QMetaObject::connectSlotsByName(window);
}

void MainWindowUi::retranslateUi(QMainWindow *window)
{
    // Texts are looked up in the context MainWindow, which translation files must use; a text
    // without a translation comes back as it is.
    const auto tr = [](const char *text) { return QCoreApplication::translate("MainWindow", text, nullptr); };
    window->setWindowTitle(tr("Quavel "));
    window->setToolTip(QString());
    redBtn->setText(tr("网易云"));
    blueBtn->setText(tr("酷狗"));
    yellowBtn->setText(tr("QQ"));
    allBtn->setText(tr("所有来源"));
    setRedBtn->setText(QString());
    lineEdit->setPlaceholderText(tr("搜索音乐，歌单链接，歌手，歌词"));
    // Only the idle text at the start; connectDownloads lets the counter write over it.
    pushButton->setText(tr("下载"));
    btn_downloadOpen->setText(tr("打开下载目录"));
    btn_play->setText(QString());
    label_errorTip->setText(QString());
    label_current->setText(QString());
    label_total->setText(QString());
    checkBox->setToolTip(tr("下载高品质音乐"));
    checkBox->setText(tr("高品质"));
    currentPlayName->setText(QString());
    downloadPath->setToolTip(tr("默认下载路径是当前目录下Miusc"));
    downloadPath->setText(tr("设置下载路径"));

    // For screen readers: the widgets that show no text of their own.
    lineEdit->setAccessibleName(tr("搜索框"));
    setRedBtn->setAccessibleName(tr("搜索"));
    setRedBtn->setAccessibleDescription(tr("搜索输入框里的关键词或歌单链接"));
    pushButton->setAccessibleDescription(tr("下载列表里选中的歌曲；下载时显示已完成的首数和总数"));
    // Nothing plays yet when setupUi gets here; from then on showPlayButton changes the name along
    // with the glyph.
    btn_play->setAccessibleName(playButtonName(false));
    btn_play->setAccessibleDescription(tr("播放或暂停当前歌曲"));
    listView->setAccessibleName(tr("歌曲列表"));
    listView->setAccessibleDescription(
        tr("回车播放当前歌曲；Shift 或 Ctrl 加方向键选择多首，再按 Tab 到“下载”按钮下载"));
    Slider->setAccessibleName(tr("播放位置"));
    Slider->setAccessibleDescription(tr("已播放的百分比"));
    verticalSlider->setAccessibleName(tr("音量"));
    verticalSlider->setAccessibleDescription(tr("音量，0 到 100"));
    // The time labels show bare "mm:ss" or "h:mm:ss" texts; the description says which time it is.
    label_current->setAccessibleDescription(tr("已播放的时间"));
    label_total->setAccessibleDescription(tr("歌曲的总时长"));
    // Only the description is fixed: the accessible name is the song itself, set by
    // showNowPlaying.
    currentPlayName->setAccessibleDescription(tr("正在播放的歌曲"));
    label_errorTip->setAccessibleDescription(tr("搜索、播放和下载的提示"));
}

// Measures the texts the buttons hold now, so it must run after retranslateUi and again if they
// change. Each call starts from the font size the last one left.
void MainWindowUi::fitFolderButtonTexts()
{
    fitTextToWidth(downloadPath);
    fitTextToWidth(btn_downloadOpen);
}

void MainWindowUi::fitNowPlayingHeight()
{
    // The form's 16 px cut the tops off accented capitals ("Ü"), whose marks may rise above
    // the font's ascent; the line is centred, so that rise is given below too, and a pixel more.
    currentPlayName->ensurePolished();
    const QFontMetrics metrics = currentPlayName->fontMetrics();
    // The top of the bounding box is negative above the baseline, so its negation is how far the
    // marks reach up. With a top of -16 and an ascent of 14 the rise is 2; a font whose marks stay
    // within the ascent gives 0.
    const int rise = qMax(0, -metrics.tightBoundingRect(QStringLiteral("ÅÉÜ")).top() - metrics.ascent());
    // The place in the first window size, not the present one, so the result doesn't depend on how
    // large the window is now.
    const QRect form = anchors->firstGeometry(currentPlayName);
    // With a line height of 18 and a rise of 2 this gives 18 + 2 * 3 = 24; it never falls below
    // the form's height.
    const int height = qMax(form.height(), metrics.height() + 2 * (rise + 1));
    // The bottom edge stays and the label grows upward, away from the slider below. A QRect's
    // bottom is top + height - 1, hence the 1: top 470 and height 16 give bottom 485, and a height
    // of 24 moves the top to 485 + 1 - 24 = 462.
    anchors->setFirstGeometry(currentPlayName, QRect(form.left(), form.bottom() + 1 - height, form.width(), height));
}

// The label gets a text fitted to its present width, while the tooltip and the accessible name
// keep the whole, so a long title can still be read in full.
void MainWindowUi::showNowPlaying(const QString &text)
{
    currentPlayName->setText(fittedText(text, currentPlayName->fontMetrics(), currentPlayName->contentsRect().width()));
    currentPlayName->setToolTip(text);
    currentPlayName->setAccessibleName(text);
}
