// SPDX-License-Identifier: MIT
#include "songlist/itemdelegate.h"

#include "songlist/itemdata.h"
#include "songlist/rowlayout.h"
#include "songlist/songrowtext.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <utility>

namespace {
constexpr qreal CornerRadius = 3;
constexpr qreal FocusInset = 2;
// The title of the row that plays: dark orange, which stands out on white, on the selected
// row's blue and on the download bar.
const QColor NowPlayingTitle(196, 78, 0);
// Light enough that the black title and grey texts stay readable over it.
const QColor FailedBarColor(255, 170, 170);
const QColor BarColor(53, 159, 188);
// The grey of the artists, album and duration reads at about 1.2:1 on the bar; where the bar is
// under them they take a dark shade of its teal, at 5:1.
const QColor SecondaryText(Qt::gray);
const QColor SecondaryTextOnBar(10, 40, 50);

// A rounded rectangle drawn from lines and quadratic curves, so a zero-width bar still has an outline.
QPainterPath roundedOutline(qreal left, qreal top, qreal right, qreal bottom)
{
    QPainterPath path;
    path.moveTo(right - CornerRadius, top);
    path.lineTo(left + CornerRadius, top);
    path.quadTo(left, top, left, top + CornerRadius);
    path.lineTo(left, bottom - CornerRadius);
    path.quadTo(left, bottom, left + CornerRadius, bottom);
    path.lineTo(right - CornerRadius, bottom);
    path.quadTo(right, bottom, right, bottom - CornerRadius);
    path.lineTo(right, top + CornerRadius);
    path.quadTo(right, top, right - CornerRadius, top);
    return path;
}

QColor sourceColor(int source)
{
    switch (source) {
    case 1:
        return Qt::blue;
    case 2:
        return Qt::gray;
    default:
        return Qt::red;
    }
}

void drawFittedText(QPainter *painter, const QRect &rect, const QString &text)
{
    painter->drawText(rect, Qt::AlignLeft, fittedText(text, painter->fontMetrics(), rect.width()));
}

// Cut at the bar's right end, a text is drawn in two colours: the part over the bar dark.
void drawSecondaryText(QPainter *painter, const QRect &rect, const QString &text, int barEnd)
{
    const QString fitted = fittedText(text, painter->fontMetrics(), rect.width());
    const QRect overBar(rect.left(), rect.top(), qBound(0, barEnd - rect.left(), rect.width()), rect.height());
    const QRect beside(overBar.right() + 1, rect.top(), rect.width() - overBar.width(), rect.height());
    const std::pair<QRect, QColor> parts[] = {{overBar, SecondaryTextOnBar}, {beside, SecondaryText}};
    for (const auto &[part, color] : parts) {
        if (part.isEmpty())
            continue;
        painter->save();
        painter->setClipRect(part, Qt::IntersectClip);
        painter->setPen(QPen(color));
        painter->drawText(rect, Qt::AlignLeft, fitted);
        painter->restore();
    }
}

void setFrameLook(QPainter *painter, QStyle::State state)
{
    if (state & QStyle::State_Selected) {
        painter->setPen(QPen(Qt::blue));
        painter->setBrush(QColor(229, 241, 255));
    } else if (state & QStyle::State_MouseOver) {
        painter->setPen(QPen(Qt::green));
        painter->setBrush(Qt::NoBrush);
    } else {
        painter->setPen(QPen(Qt::gray));
        painter->setBrush(Qt::NoBrush);
    }
}
} // namespace

QString fittedText(const QString &text, const QFontMetrics &metrics, int width)
{
    return metrics.elidedText(text, Qt::ElideRight, width);
}

ItemDelegate::ItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ItemDelegate::setRowWidth(int width)
{
    m_rowWidth = width;
}

void ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    painter->save();

    const int source = index.data(SourceRole).toInt();
    const ItemData record = itemDataFromVariant(index.data(SongRole));
    const uint progress = index.data(ProgressRole).toUInt();
    const QString failure = index.data(FailureRole).toString();
    const SourceMark mark = sourceMark(progress, failure, index.data(QueuedRole).toBool());

    const QRectF row(option.rect);
    const qreal left = row.x();
    const qreal top = row.y();
    const qreal right = row.x() + row.width() - 1;
    const qreal bottom = row.y() + row.height() - 1;

    setFrameLook(painter, option.state);
    painter->drawPath(roundedOutline(left, top, right, bottom));
    // The row the arrow keys reached, shown only once the keyboard moved the focus, as the
    // style shows it on buttons; a click leaves the look as it was.
    constexpr QStyle::State keyboardFocus = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    if ((option.state & keyboardFocus) == keyboardFocus) {
        QPen dotted = painter->pen();
        dotted.setStyle(Qt::DotLine);
        painter->setPen(dotted);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(roundedOutline(left + FocusInset, top + FocusInset, right - FocusInset, bottom - FocusInset));
    }

    const SongRowRects rects = songRowRects(option.rect);
    const QRect &dotRect = rects.dot;

    const QColor dotColor = sourceColor(source);
    painter->setBrush(dotColor);
    painter->setPen(QPen(dotColor));
    painter->drawEllipse(dotRect);

    // The x just past the teal fill, left of the texts when no bar is drawn.
    int barEnd = int(left);
    // A failed row is seen at a glance: its bar in red over the whole row, under the texts.
    if (!failure.isEmpty()) {
        painter->setPen(QPen(FailedBarColor));
        painter->setBrush(FailedBarColor);
        painter->drawPath(roundedOutline(left, top, right, bottom));
    } else if (mark == SourceMark::Queued) {
        // Waiting its turn: the box that the saved mark will fill, drawn empty around the dot.
        painter->setPen(QPen(BarColor));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(dotRect.adjusted(-2, -2, 2, 2));
    } else if (progress < uint(ProgressBarWidth)) {
        painter->setPen(QPen(Qt::gray));
        painter->setBrush(BarColor);
        painter->drawPath(roundedOutline(left, top, barRight(option.rect, progress), bottom));
        barEnd = int(barRight(option.rect, progress));
    }
    // Also over a failed row's red: the song is saved in the other quality.
    if (mark == SourceMark::Saved) {
        painter->setBrush(Qt::green);
        painter->setPen(QPen(Qt::green));
        painter->drawRect(dotRect);
    }

    painter->setPen(QPen(index.data(NowPlayingRole).toBool() ? NowPlayingTitle : QColor(Qt::black)));
    painter->setFont(QFont(QStringLiteral("Times"), 10, QFont::Bold, false));
    drawFittedText(painter, rects.title, record.name);
    painter->setFont(QFont(QStringLiteral("Times"), 10, -1, false));
    drawSecondaryText(painter, rects.artists, artistsText(index.data(ArtistNamesRole).toStringList()), barEnd);
    drawSecondaryText(painter, rects.album, record.album, barEnd);
    drawSecondaryText(painter, rects.duration, record.duration, barEnd);

    painter->restore();
}

bool ItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                             const QModelIndex &index)
{
    // The row's tool tip is about the song; the dot, and the box the queued mark draws around
    // it, say what they mean.
    const QRect dotArea = songRowRects(option.rect).dot.adjusted(-2, -2, 2, 2);
    if (event->type() != QEvent::ToolTip || !index.isValid() || !dotArea.contains(event->pos()))
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const SourceMark mark = sourceMark(index.data(ProgressRole).toUInt(), index.data(FailureRole).toString(),
                                       index.data(QueuedRole).toBool());
    QToolTip::showText(event->globalPos(), sourceDotToolTip(index.data(SourceRole).toInt(), mark), view->viewport(),
                       dotArea);
    return true;
}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(m_rowWidth, 30);
}
