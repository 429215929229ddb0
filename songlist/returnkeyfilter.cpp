// SPDX-License-Identifier: MIT
#include "songlist/returnkeyfilter.h"

#include <QAbstractItemView>
#include <QKeyEvent>

ReturnKeyFilter::ReturnKeyFilter(QAbstractItemView *view)
    : QObject(view)
    , m_view(view)
{
    view->installEventFilter(this);
}

bool ReturnKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Enter on the keypad carries the keypad modifier; any other modifier makes another key.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !plain)
        return false;
    const QModelIndex row = m_view->currentIndex();
    if (!row.isValid())
        return false;
    emit returnPressed(row);
    return true;
}
