// SPDX-License-Identifier: MIT
#pragma once

#include "songlist/rowlayout.h"

#include <QStyledItemDelegate>

class QFontMetrics;

// The text as a row shows it in width pixels: whole, or cut between characters and ended in "…".
QString fittedText(const QString &text, const QFontMetrics &metrics, int width);

// Paints one song row from its roles.
class ItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Over the source dot: what the dot and its mark mean, instead of the row's tool tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Rows follow the list's width; the view lays them out anew to take it.
    void setRowWidth(int width);
    int rowWidth() const { return m_rowWidth; }

private:
    int m_rowWidth = FirstRowWidth;
};
