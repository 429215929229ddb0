// SPDX-License-Identifier: MIT
#include "songlist/itemdelegate.h"

#include "songlist/itemdata.h"
#include "songlist/rowlayout.h"
#include "songlist/songrowtext.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal CornerRadius = 3;
constexpr qreal FocusInset = 2;
// The title of the row that plays: dark orange, which stands out on white, on the selected
// row's blue and on the download bar.
const QColor NowPlayingTitle(196, 78, 0);
// Light enough that the black title and grey texts stay readable over it.
const QColor FailedBarColor(255, 170, 170);
const QColor BarColor(53, 159, 188);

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
    const bool failed = !index.data(FailureRole).toString().isEmpty();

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

    // A failed row is seen at a glance: its bar in red over the whole row, under the texts.
    if (failed) {
        painter->setPen(QPen(FailedBarColor));
        painter->setBrush(FailedBarColor);
        painter->drawPath(roundedOutline(left, top, right, bottom));
    } else if (index.data(QueuedRole).toBool()) {
        // Waiting its turn: the box that the saved mark will fill, drawn empty around the dot.
        painter->setPen(QPen(BarColor));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(dotRect.adjusted(-2, -2, 2, 2));
    } else if (progress < uint(ProgressBarWidth)) {
        painter->setPen(QPen(Qt::gray));
        painter->setBrush(BarColor);
        painter->drawPath(roundedOutline(left, top, barRight(option.rect, progress), bottom));
    } else if (progress == uint(ProgressBarWidth)) {
        painter->setBrush(Qt::green);
        painter->setPen(QPen(Qt::green));
        painter->drawRect(dotRect);
    }

    painter->setPen(QPen(index.data(NowPlayingRole).toBool() ? NowPlayingTitle : QColor(Qt::black)));
    painter->setFont(QFont(QStringLiteral("Times"), 10, QFont::Bold, false));
    drawFittedText(painter, rects.title, record.name);
    painter->setPen(QPen(Qt::gray));
    painter->setFont(QFont(QStringLiteral("Times"), 10, -1, false));
    drawFittedText(painter, rects.artists, artistsText(index.data(ArtistNamesRole).toStringList()));
    drawFittedText(painter, rects.album, record.album);
    drawFittedText(painter, rects.duration, record.duration);

    painter->restore();
}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(m_rowWidth, 30);
}
