// SPDX-License-Identifier: MIT
#include "songlist/itemdata.h"
#include "songlist/itemdelegate.h"
#include "songlist/textcontrast.h"
#include "support/appfixture.h"

#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

namespace {
constexpr int RowTop = 5;
// A scan line above every text rectangle and below the rounded corners.
constexpr int BarLine = RowTop + 4;
// Pixels are compared with these colours exactly, so even one step of difference in a channel
// counts as another colour.
const QColor BarFill(53, 159, 188);
const QColor SelectedFill(229, 241, 255);
const QColor FailedFill(255, 170, 170);

struct RowLook
{
    int source = 0;
    QVariant progress = ProgressNone;
    QStyle::State state = QStyle::State_None;
    int left = 5;
    int width = 730;
    ItemData record;
    QStringList artistNames;
    bool nowPlaying = false;
    QString failure;
    bool queued = false;
};

QImage paintRow(const RowLook &look)
{
    QStandardItemModel model;
    auto *item = new QStandardItem;
    item->setData(look.source, SourceRole);
    item->setData(QVariant::fromValue(look.record), SongRole);
    item->setData(look.progress, ProgressRole);
    item->setData(look.artistNames, ArtistNamesRole);
    item->setData(look.nowPlaying, NowPlayingRole);
    item->setData(look.failure, FailureRole);
    item->setData(look.queued, QueuedRole);
    model.appendRow(item);

    QImage image(qMax(760, look.left + look.width + 30), RowTop + 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(look.left, RowTop, look.width, 30);
    option.state = look.state;
    ItemDelegate().paint(&painter, option, model.index(0, 0));
    return image;
}

// The coordinates must lie inside the image, since QImage answers a position outside it with an
// invalid colour that equals none of the expected ones.
QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The first and last x on line y that show the bar's fill; (-1, -1) when there is none.
QPair<int, int> barFillSpan(const QImage &image, int y, const QColor &fill = BarFill)
{
    // A negative first marks "not found yet" and is also the answer when no pixel matches.
    QPair<int, int> span(-1, -1);
    for (int x = 0; x < image.width(); ++x) {
        if (pixel(image, x, y) != fill)
            continue;
        // The first match fixes the left end, while the right end moves on with every match.
        // Pixels 6 to 369 in the fill colour give (6, 369).
        if (span.first < 0)
            span.first = x;
        span.second = x;
    }
    return span;
}

int darkestGray(const QImage &image, const QRect &area)
{
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    return darkest;
}
// The pixel of the area that stands out most from the ground, and by how much.
QPair<QRgb, double> mostContrasting(const QImage &image, const QRect &area, const QColor &ground)
{
    QPair<QRgb, double> most(ground.rgb(), 1.0);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double ratio = contrastRatio(image.pixel(x, y) & 0xFFFFFF, ground.rgb() & 0xFFFFFF);
            if (ratio > most.second)
                most = qMakePair(image.pixel(x, y), ratio);
        }
    }
    return most;
}
} // namespace

class TestDelegate : public QObject
{
    Q_OBJECT

private slots:
    void sourceDot_data();
    void sourceDot();
    void progress_data();
    void progress();
    void failedRow_data();
    void failedRow();
    void queuedRow();
    void frameLook_data();
    void frameLook();
    void textsStayInTheirRectangles();
    void textsOverTheBarReadable_data();
    void textsOverTheBarReadable();
    void sourceDotToolTip_data();
    void sourceDotToolTip();
    void fittedText_data();
    void fittedText();
    void longTextsArePaintedFitted();
    void nowPlayingTitle_data();
    void nowPlayingTitle();
    void invalidIndexPaintsNothing();
    void sizeIsFixed();
    void widerRow_data();
    void widerRow();
    void widerRowTexts();
    void sizeFollowsRowWidth();
};

void TestDelegate::sourceDot_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("left");
    QTest::addColumn<QColor>("color");
    QTest::newRow("source 0") << 0 << 5 << QColor(Qt::red);
    QTest::newRow("source 1") << 1 << 5 << QColor(Qt::blue);
    QTest::newRow("source 2") << 2 << 5 << QColor(Qt::gray);
    // A source outside 0 to 2 gets the same red as source 0.
    QTest::newRow("source 7") << 7 << 5 << QColor(Qt::red);
    // The dot's place is fixed in the view, so moving the row by 35 pixels must leave the sampled
    // pixels the same.
    QTest::newRow("row further right, dot stays") << 1 << 40 << QColor(Qt::blue);
    QTest::newRow("row at the view's edge, dot stays") << 2 << 0 << QColor(Qt::gray);
}

void TestDelegate::sourceDot()
{
    QFETCH(int, source);
    QFETCH(int, left);
    QFETCH(QColor, color);
    RowLook look;
    look.source = source;
    look.left = left;
    const QImage image = paintRow(look);
    // The dot's rectangle is (713, top + 10, 10, 10) in view coordinates whatever the row's x.
    QCOMPARE(pixel(image, 718, RowTop + 15), color);
    // 711 and 725 lie clear of the dot's columns 713 to 722, so a soft edge does not disturb the
    // check, while a shifted or larger dot does.
    QCOMPARE(pixel(image, 713 - 2, RowTop + 15), QColor(Qt::white));
    QCOMPARE(pixel(image, 723 + 2, RowTop + 15), QColor(Qt::white));
}

void TestDelegate::progress_data()
{
    QTest::addColumn<QVariant>("progress");
    QTest::addColumn<int>("barRight");     // x of the bar's right outline, -1 for no bar
    QTest::addColumn<QColor>("dotCentre"); // what covers the middle of the dot
    QTest::addColumn<QColor>("dotCorner"); // a corner of the dot's square, outside the round dot

    const QColor white(Qt::white);
    // With progress 0 the left and right outline fall on the same column, x = 5.
    QTest::newRow("0") << QVariant(0u) << 5 << QColor(Qt::red) << white;
    QTest::newRow("365") << QVariant(365u) << 5 + 365 << QColor(Qt::red) << white;
    // The widest bar: its right outline at 5 + 729 = 734 is the row's last column. It runs over
    // the dot, so centre and corner both show the bar's fill.
    QTest::newRow("729 over the dot") << QVariant(729u) << 5 + 729 << BarFill << BarFill;
    // At the full width the bar disappears and the dot's whole square turns green, corner
    // included.
    QTest::newRow("730 finished") << QVariant(730u) << -1 << QColor(Qt::green) << QColor(Qt::green);
    QTest::newRow("740 not downloading") << QVariant(ProgressNone) << -1 << QColor(Qt::red) << white;
    // As an unsigned number -1 becomes 4294967295, far beyond the full width of 730, so neither a
    // bar nor the finished mark is drawn.
    QTest::newRow("-1 read as unsigned") << QVariant(-1) << -1 << QColor(Qt::red) << white;
}

void TestDelegate::progress()
{
    QFETCH(QVariant, progress);
    QFETCH(int, barRight);
    QFETCH(QColor, dotCentre);
    QFETCH(QColor, dotCorner);
    RowLook look;
    look.progress = progress;
    const QImage image = paintRow(look);

    const int left = look.left;
    if (barRight < 0) {
        QCOMPARE(barFillSpan(image, BarLine), qMakePair(-1, -1));
        // A value read as signed -1 would draw an outline one pixel left of the row.
        QCOMPARE(pixel(image, left - 1, BarLine), QColor(Qt::white));
    } else {
        // Grey outline at both ends, fill in between; a zero-width bar has no fill.
        QCOMPARE(pixel(image, left, BarLine), QColor(Qt::gray));
        QCOMPARE(pixel(image, barRight, BarLine), QColor(Qt::gray));
        // For progress 365 the outlines are at 5 and 370, so the fill spans 6 to 369. For progress
        // 0 barRight is 5, not greater than 6, and no fill is expected.
        const QPair<int, int> fill = barRight > left + 1 ? qMakePair(left + 1, barRight - 1) : qMakePair(-1, -1);
        QCOMPARE(barFillSpan(image, BarLine), fill);
    }
    QCOMPARE(pixel(image, 718, RowTop + 15), dotCentre);
    // One pixel inside the dot's square: a round dot leaves it white, whereas a bar or the
    // finished square covers it.
    QCOMPARE(pixel(image, 714, RowTop + 11), dotCorner);
}

void TestDelegate::failedRow_data()
{
    QTest::addColumn<QVariant>("progress");
    QTest::addColumn<int>("state");
    QTest::newRow("after a bar") << QVariant(ProgressNone) << int(QStyle::State_None);
    QTest::newRow("with a bar left over") << QVariant(365u) << int(QStyle::State_None);
    QTest::newRow("selected") << QVariant(ProgressNone) << int(QStyle::State_Selected);
    QTest::newRow("the other quality saved") << QVariant(uint(ProgressBarWidth)) << int(QStyle::State_None);
}

void TestDelegate::failedRow()
{
    QFETCH(QVariant, progress);
    QFETCH(int, state);
    RowLook look;
    look.progress = progress;
    look.state = QStyle::State(state);
    look.failure = QStringLiteral("服务器无响应");
    look.record.name = QStringLiteral("WWW");
    const QImage image = paintRow(look);

    // Red over the whole row, outline included; no teal bar.
    QCOMPARE(barFillSpan(image, BarLine, FailedFill), qMakePair(look.left, look.left + 729));
    QCOMPARE(barFillSpan(image, BarLine), qMakePair(-1, -1));
    // The title is drawn over it.
    QVERIFY(darkestGray(image, QRect(look.left + 10, RowTop + 8, 230, 20)) < 60);
    // The saved mark of the other quality stays, over the red.
    const bool savedOther = progress.toUInt() == uint(ProgressBarWidth);
    QCOMPARE(pixel(image, 718, RowTop + 15), savedOther ? QColor(Qt::green) : FailedFill);
}

// A song waiting in the queue: an empty box in the bar's colour around the dot, which stays as it
// is; no bar yet.
void TestDelegate::queuedRow()
{
    RowLook look;
    look.queued = true;
    const QImage image = paintRow(look);
    for (const QPoint &edge : {QPoint(711, RowTop + 15), QPoint(725, RowTop + 15), QPoint(718, RowTop + 8), QPoint(718, RowTop + 22)})
        QCOMPARE(pixel(image, edge.x(), edge.y()), BarFill);
    QCOMPARE(pixel(image, 718, RowTop + 15), QColor(Qt::red));
    QCOMPARE(pixel(image, 714, RowTop + 11), QColor(Qt::white));
    QCOMPARE(barFillSpan(image, BarLine), qMakePair(-1, -1));

    look.queued = false;
    QCOMPARE(pixel(paintRow(look), 711, RowTop + 15), QColor(Qt::white));
}

void TestDelegate::frameLook_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("outline");
    QTest::addColumn<QColor>("inside");
    QTest::addColumn<bool>("focusMarked");
    QTest::newRow("plain") << int(QStyle::State_None) << QColor(Qt::gray) << QColor(Qt::white) << false;
    QTest::newRow("under the mouse") << int(QStyle::State_MouseOver) << QColor(Qt::green) << QColor(Qt::white) << false;
    QTest::newRow("selected") << int(QStyle::State_Selected) << QColor(Qt::blue) << SelectedFill << false;
    // Selection wins over the mouse: the outline is blue, not green.
    QTest::newRow("selected and under the mouse") << int(QStyle::State_Selected | QStyle::State_MouseOver)
                                                  << QColor(Qt::blue) << SelectedFill << false;
    // Both flags are needed for the focus marks. The last two rows set one without the other and
    // expect none.
    const int keyboard = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    QTest::newRow("current row, reached by keys") << keyboard << QColor(Qt::gray) << QColor(Qt::white) << true;
    QTest::newRow("selected current row, reached by keys") << (keyboard | QStyle::State_Selected) << QColor(Qt::blue)
                                                           << SelectedFill << true;
    QTest::newRow("current row after a click") << int(QStyle::State_HasFocus | QStyle::State_Selected)
                                               << QColor(Qt::blue) << SelectedFill << false;
    QTest::newRow("other rows while keys move") << int(QStyle::State_KeyboardFocusChange) << QColor(Qt::gray)
                                                << QColor(Qt::white) << false;
}

void TestDelegate::frameLook()
{
    QFETCH(int, state);
    QFETCH(QColor, outline);
    QFETCH(QColor, inside);
    QFETCH(bool, focusMarked);
    RowLook look;
    look.state = QStyle::State(state);
    const QImage image = paintRow(look);
    const int left = look.left;
    // The rectangle is 730 by 30, so its last column and line are at offsets 729 and 29.
    const int right = left + 729;
    const int bottom = RowTop + 29;
    QCOMPARE(pixel(image, left + 100, RowTop), outline);
    QCOMPARE(pixel(image, left + 100, bottom), outline);
    QCOMPARE(pixel(image, left, RowTop + 15), outline);
    QCOMPARE(pixel(image, right, RowTop + 15), outline);
    // The record is empty here, so what this line shows inside the frame is background, not text.
    QCOMPARE(pixel(image, left + 100, BarLine), inside);
    QCOMPARE(pixel(image, right + 1, RowTop + 15), QColor(Qt::white));
    // Rounded corners: the corner pixel itself stays outside the frame.
    QCOMPARE(pixel(image, left, RowTop), QColor(Qt::white));

    // The keyboard's current row: dots two pixels inside the frame, in the frame's colour.
    int dots = 0;
    // Columns 15 to 724 stay clear of the rounded corners and of the focus mark's vertical sides.
    for (int x = left + 10; x < left + 720; ++x) {
        const QColor seen = pixel(image, x, RowTop + 2);
        // A third colour would mean blended dots, which the count below could not tell from
        // background.
        QVERIFY2(seen == outline || seen == inside, qPrintable(seen.name()));
        dots += seen == outline;
    }
    // Bounds instead of an exact number, because the dot pattern's length is not the point: 710
    // columns are scanned, a solid line would count them all, and a missing one none.
    if (focusMarked)
        QVERIFY2(dots > 200 && dots < 600, qPrintable(QString::number(dots)));
    else
        QCOMPARE(dots, 0);
}

void TestDelegate::textsStayInTheirRectangles()
{
    RowLook look;
    look.record.name = QString(60, 'W');
    look.artistNames = QStringList{QString(20, 'M'), QString(20, 'M')};
    const QImage image = paintRow(look);
    const int left = look.left;
    // Title in black, cut at its rectangle's right edge (left + 240), nothing up to the artists at left + 260.
    QVERIFY(darkestGray(image, QRect(left + 200, RowTop + 8, 40, 20)) < 60);
    QCOMPARE(darkestGray(image, QRect(left + 240, RowTop + 1, 20, 28)), 255);
    // Artists in grey: ink present, none darker than the grey pen.
    const QRect artists(left + 260, RowTop + 9, 150, 20);
    QVERIFY(darkestGray(image, artists) < 255);
    // Qt::gray is (160, 160, 164), for which qGray gives 160. Smoothed glyph edges are lighter
    // than that; a black pen would be darker.
    QVERIFY(darkestGray(image, artists) >= qGray(QColor(Qt::gray).rgb()));
    QCOMPARE(darkestGray(image, QRect(left + 410, RowTop + 1, 20, 28)), 255);
}

void TestDelegate::textsOverTheBarReadable_data()
{
    QTest::addColumn<QVariant>("progress");
    QTest::newRow("no bar") << QVariant(ProgressNone);
    QTest::newRow("bar of width 0") << QVariant(0u);
    QTest::newRow("bar under part of the artists") << QVariant(300u);
    QTest::newRow("bar under the artists and part of the album") << QVariant(500u);
    QTest::newRow("bar under all three") << QVariant(729u);
}

// Where the teal bar lies under the artists, album and duration, their ink reads at 4.5:1 or
// better against it; right of the bar's end they stay grey.
void TestDelegate::textsOverTheBarReadable()
{
    QFETCH(QVariant, progress);
    RowLook look;
    look.progress = progress;
    look.artistNames = QStringList{QString(30, 'M')};
    look.record.album = QString(40, 'M');
    look.record.duration = QStringLiteral("1:05:00");
    const QImage image = paintRow(look);
    const int left = look.left;
    const uint width = progress.toUInt();
    // The x of the bar's right outline; left of the row when there is none.
    const int barRight = width < 730 ? left + int(width) : left - 1;
    const int grey = qGray(QColor(Qt::gray).rgb());

    // The texts' ink, below the bar's top outline and above its bottom one.
    for (const QRect &text : {QRect(left + 260, RowTop + 10, 150, 17), QRect(left + 430, RowTop + 10, 220, 17),
                              QRect(left + 660, RowTop + 10, 40, 17)}) {
        // A pixel either side of the outline is left out: the text's two colours meet there.
        const int split = qBound(text.left(), barRight, text.right() + 1);
        const QRect overBar(text.left(), text.top(), split - 1 - text.left(), text.height());
        const QRect beside(split + 2, text.top(), text.right() - split - 1, text.height());
        if (!overBar.isEmpty()) {
            const QPair<QRgb, double> ink = mostContrasting(image, overBar, BarFill);
            QVERIFY2(ink.second >= ReadableContrast, qPrintable(QStringLiteral("%1 on the bar at x %2: %3:1")
                                                                     .arg(QColor(ink.first).name())
                                                                     .arg(text.left())
                                                                     .arg(ink.second)));
        }
        if (beside.width() > 8) {
            QVERIFY(darkestGray(image, beside) < 255);
            QVERIFY(darkestGray(image, beside) >= grey);
        }
    }
}

void TestDelegate::sourceDotToolTip_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QVariant>("progress");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("toolTip");
    const QVariant none{ProgressNone};
    const QVariant saved{uint(ProgressBarWidth)};
    QTest::newRow("music service") << 0 << none << "" << false << "来源：网易云";
    QTest::newRow("source 1") << 1 << none << "" << false << "来源：酷狗";
    QTest::newRow("source 2") << 2 << none << "" << false << "来源：QQ音乐";
    QTest::newRow("green saved mark") << 0 << saved << "" << false << "来源：网易云，已下载";
    QTest::newRow("queued box") << 2 << none << "" << true << "来源：QQ音乐，等待下载";
    QTest::newRow("downloading") << 1 << QVariant(365u) << "" << false << "来源：酷狗";
    QTest::newRow("failed, the other quality saved") << 0 << saved << "传输中断" << false << "来源：网易云，已下载";
    QTest::newRow("failed") << 0 << none << "传输中断" << false << "来源：网易云";
}

// The rows in a real view: resting on a row's dot tells the dot's meaning, anywhere else the
// row's own tool tip.
void TestDelegate::sourceDotToolTip()
{
    QFETCH(int, source);
    QFETCH(QVariant, progress);
    QFETCH(QString, failure);
    QFETCH(bool, queued);
    QFETCH(QString, toolTip);
    QStandardItemModel model;
    for (int row = 0; row < 3; ++row) {
        auto *item = new QStandardItem;
        // The rows around the one asked about are downloaded songs of another source.
        item->setData(row == 1 ? source : 1 + source % 2, SourceRole);
        item->setData(row == 1 ? progress : QVariant(uint(ProgressBarWidth)), ProgressRole);
        item->setData(row == 1 ? failure : QString(), FailureRole);
        item->setData(row == 1 && queued, QueuedRole);
        item->setData(QStringLiteral("row %1").arg(row), Qt::ToolTipRole);
        model.appendRow(item);
    }
    ItemDelegate delegate;
    QListView view;
    // Laid out as the window lays out its list: rows of the delegate's width.
    view.setViewMode(QListView::IconMode);
    view.setSpacing(5);
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(780, 150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect row = view.visualRect(model.index(1, 0));
    QVERIFY(row.isValid());

    for (const QPoint &onDot : {QPoint(718, row.top() + 15), QPoint(713, row.top() + 10), QPoint(722, row.top() + 19)})
        QCOMPARE(AppFixture::shownToolTip(view.viewport(), onDot), toolTip);
    for (const QPoint &beside : {QPoint(400, row.top() + 15), QPoint(700, row.top() + 15), QPoint(718, row.top() + 2)})
        QCOMPARE(AppFixture::shownToolTip(view.viewport(), beside), QStringLiteral("row 1"));
}

void TestDelegate::fittedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short title") << "海阔天空" << true << 230 << false;
    // Empty text needs no ellipsis and has to come back empty.
    QTest::newRow("empty") << "" << false << 150 << false;
    QTest::newRow("long Latin title") << QString(60, 'W') << true << 230 << true;
    QTest::newRow("long Chinese album") << QString(40, QChar(0x4e50)) << false << 220 << true;
    QTest::newRow("artists apart") << "Élodie Moreau / Jürgen Weiß / 周星河 / 林晓雨" << false << 150 << true;
    // Characters outside the basic plane are two code units, an accent may follow its letter:
    // a cut never splits either.
    QTest::newRow("mathematical letters") << QString::fromUtf8("\xF0\x9D\x90\x80").repeated(40) << false << 150 << true;
    // 60 letters and 60 accents make 120 code units, so half of the possible cut positions would
    // part a letter from its accent.
    QTest::newRow("combining marks") << QString::fromUtf8("e\xCC\x81").repeated(60) << false << 150 << true;
    QTest::newRow("duration") << "1:05:00" << false << 680 << false;
}

void TestDelegate::fittedText()
{
    QFETCH(QString, text);
    QFETCH(bool, bold);
    QFETCH(int, width);
    QFETCH(bool, cut);
    // The same font as for the painted title (bold) and for the other texts (normal weight); a
    // width measured in another font would say nothing about the row.
    const QFontMetrics metrics(QFont(QStringLiteral("Times"), 10, bold ? QFont::Bold : -1, false));
    // The leading :: picks the delegate's free function. Without it the name would mean this test
    // slot.
    const QString fitted = ::fittedText(text, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(fitted) <= width, qPrintable(fitted));
    if (!cut) {
        QCOMPARE(fitted, text);
        return;
    }
    // A shortened text ends with the single ellipsis character U+2026, and its width counts
    // towards the limit checked above.
    QVERIFY2(fitted.endsWith(QChar(0x2026)), qPrintable(fitted));
    // Without the ellipsis, the rest must be an unchanged beginning of the text.
    const QString kept = fitted.chopped(1);
    QVERIFY(!kept.isEmpty());
    QVERIFY(text.startsWith(kept));
    QVERIFY(!kept.back().isHighSurrogate());
    // kept.size() is the position of the first dropped code unit. If that were a low surrogate, or
    // below an accent, the cut would have gone through a character.
    QVERIFY(!text.at(kept.size()).isLowSurrogate());
    QVERIFY(text.at(kept.size()).category() != QChar::Mark_NonSpacing);
}

void TestDelegate::longTextsArePaintedFitted()
{
    RowLook look;
    look.record.name = QString(60, 'W');
    look.record.album = QString(40, QChar(0x4e50));
    look.artistNames = QStringList{QStringLiteral("Élodie Moreau"), QStringLiteral("Jürgen Weiß"), QString(20, 'M')};
    RowLook fitted = look;
    fitted.record.name = ::fittedText(look.record.name, QFontMetrics(QFont(QStringLiteral("Times"), 10, QFont::Bold, false)), 230);
    const QFontMetrics plain(QFont(QStringLiteral("Times"), 10, -1, false));
    fitted.record.album = ::fittedText(look.record.album, plain, 220);
    // The names are joined first and fitted as one text. As a list of one entry the result gets no
    // further separator when painted.
    fitted.artistNames = QStringList{::fittedText(look.artistNames.join(QStringLiteral(" / ")), plain, 150)};
    // Guards the comparison below: if nothing had been shortened, the two images would be equal
    // without proving anything.
    QVERIFY(fitted.record.name != look.record.name && fitted.record.album != look.record.album);
    // What the row shows of the long texts is their fitted form, already short enough.
    QCOMPARE(paintRow(look), paintRow(fitted));
}

void TestDelegate::nowPlayingTitle_data()
{
    QTest::addColumn<bool>("nowPlaying");
    QTest::addColumn<QVariant>("progress");
    QTest::addColumn<int>("state");
    QTest::newRow("plain row") << false << QVariant(ProgressNone) << int(QStyle::State_None);
    QTest::newRow("playing") << true << QVariant(ProgressNone) << int(QStyle::State_None);
    QTest::newRow("playing, selected") << true << QVariant(ProgressNone) << int(QStyle::State_Selected);
    // The bar's right outline is at 5 + 300 = 305, so its fill lies behind the whole title, x 15
    // to 244, and the title's colour must survive on it.
    QTest::newRow("playing, downloading under the title") << true << QVariant(300) << int(QStyle::State_None);
}

void TestDelegate::nowPlayingTitle()
{
    QFETCH(bool, nowPlaying);
    QFETCH(QVariant, progress);
    QFETCH(int, state);
    RowLook look;
    look.record.name = QStringLiteral("WWWW MMMM");
    look.record.artists = QStringLiteral("Artist");
    look.nowPlaying = nowPlaying;
    look.progress = progress;
    look.state = QStyle::State(state);
    const QImage image = paintRow(look);
    // Ink in the title's rectangle: dark orange for the row that plays, black for any other.
    const QRect title(look.left + 10, RowTop + 8, 230, 20);
    int orange = 0;
    int black = 0;
    for (int y = title.top(); y <= title.bottom(); ++y) {
        for (int x = title.left(); x <= title.right(); ++x) {
            const QColor seen = pixel(image, x, y);
            // Just the pixels that a glyph covers fully have the exact pen colour; smoothed edges
            // are mixed with the background and count for neither.
            orange += seen == QColor(196, 78, 0);
            black += seen == QColor(Qt::black);
        }
    }
    // The two colours exclude each other: more than 20 pixels of the expected one and not a single
    // pixel of the other.
    QVERIFY2(nowPlaying ? orange > 20 && black == 0 : orange == 0 && black > 20,
             qPrintable(QStringLiteral("orange %1, black %2").arg(orange).arg(black)));
}

void TestDelegate::invalidIndexPaintsNothing()
{
    QImage image(760, 45, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage blank = image;
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(5, RowTop, 730, 30);
    // A selected row would change the image visibly with its blue outline and tinted background,
    // so painting by mistake cannot go unnoticed.
    option.state = QStyle::State_Selected;
    ItemDelegate().paint(&painter, option, QModelIndex());
    // Ends painting before the image is read for the comparison.
    painter.end();
    QCOMPARE(image, blank);
}

void TestDelegate::sizeIsFixed()
{
    QStandardItemModel model(1, 1);
    QStyleOptionViewItem option;
    // A rectangle unlike the row, 10 by 400, shows that the hint does not follow the option.
    option.rect = QRect(0, 0, 10, 400);
    const ItemDelegate delegate;
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(730, 30));
    QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(730, 30));
}

// A row 400 pixels wider than the first width, as in a grown window.
void TestDelegate::widerRow_data()
{
    QTest::addColumn<QVariant>("progress");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("barRight"); // x of the bar's right outline, -1 for no bar
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("dotCentre");
    QTest::newRow("plain") << QVariant(ProgressNone) << QString() << -1 << BarFill << QColor(Qt::red);
    QTest::newRow("half downloaded") << QVariant(365u) << QString() << 5 + 565 << BarFill << QColor(Qt::red);
    QTest::newRow("finished") << QVariant(730u) << QString() << -1 << BarFill << QColor(Qt::green);
    QTest::newRow("failed") << QVariant(ProgressNone) << QStringLiteral("服务器无响应") << 5 + 1129 << FailedFill
                            << FailedFill;
}

void TestDelegate::widerRow()
{
    QFETCH(QVariant, progress);
    QFETCH(QString, failure);
    QFETCH(int, barRight);
    QFETCH(QColor, fill);
    QFETCH(QColor, dotCentre);
    RowLook look;
    look.width = 1130;
    look.progress = progress;
    look.failure = failure;
    const QImage image = paintRow(look);
    // The frame around the whole row, the dot at its right end as in a row of the first width.
    QCOMPARE(pixel(image, look.left + 1129, RowTop + 15), failure.isEmpty() ? QColor(Qt::gray) : fill);
    QCOMPARE(pixel(image, look.left + 1130, RowTop + 15), QColor(Qt::white));
    QCOMPARE(pixel(image, 718 + 400, RowTop + 15), dotCentre);
    if (failure.isEmpty())
        QCOMPARE(pixel(image, 718, RowTop + 15), QColor(Qt::white));
    if (barRight < 0)
        QCOMPARE(barFillSpan(image, BarLine, fill), qMakePair(-1, -1));
    else
        QCOMPARE(barFillSpan(image, BarLine, fill).second, barRight - (failure.isEmpty() ? 1 : 0));
}

void TestDelegate::widerRowTexts()
{
    RowLook look;
    look.width = 1130;
    look.record.name = QString(60, 'W');
    look.record.album = QString(60, 'W');
    look.record.duration = QStringLiteral("04:05");
    const QImage image = paintRow(look);
    const int left = look.left;
    // The title reaches past its first end (left + 240) to its own (left + 400), then the gap.
    QVERIFY(darkestGray(image, QRect(left + 300, RowTop + 8, 90, 20)) < 60);
    QCOMPARE(darkestGray(image, QRect(left + 400, RowTop + 1, 20, 28)), 255);
    // The album runs from left + 670 to left + 1050, the duration starts at left + 1060.
    QCOMPARE(darkestGray(image, QRect(left + 652, RowTop + 1, 16, 28)), 255);
    QVERIFY(darkestGray(image, QRect(left + 900, RowTop + 9, 140, 20)) < 255);
    QCOMPARE(darkestGray(image, QRect(left + 1050, RowTop + 1, 10, 28)), 255);
    QVERIFY(darkestGray(image, QRect(left + 1060, RowTop + 9, 40, 20)) < 255);
}

void TestDelegate::sizeFollowsRowWidth()
{
    QStandardItemModel model(1, 1);
    ItemDelegate delegate;
    delegate.setRowWidth(1130);
    QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), model.index(0, 0)), QSize(1130, 30));
}

QTEST_MAIN(TestDelegate)
#include "tst_delegate.moc"
