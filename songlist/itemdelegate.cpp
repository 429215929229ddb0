// SPDX-License-Identifier: MIT
#include "songlist/itemdelegate.h"

#include <QPainter>

ItemDelegate::ItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ItemDelegate::paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &) const
{
}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(730, 30);
}
