// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QAbstractItemView;
class QModelIndex;

// Return or Enter on a view's current row. The view's own activated() would not do: it
// also follows every double-click, which plays the row already.
class ReturnKeyFilter : public QObject
{
    Q_OBJECT

public:
    // Watches the view's key presses; the view is the filter's parent.
    explicit ReturnKeyFilter(QAbstractItemView *view);

signals:
    void returnPressed(const QModelIndex &row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *m_view;
};
