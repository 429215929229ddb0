// SPDX-License-Identifier: MIT
#include "player/sliderkeys.h"

#include <QAbstractSlider>
#include <QKeyEvent>

SliderKeys::SliderKeys(QAbstractSlider *slider)
    : QObject(slider)
    , m_slider(slider)
{
    slider->installEventFilter(this);
}

bool SliderKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_slider || event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        break;
    default:
        return false;
    }
    // The slider takes the key first, so the drag carries the value the key reached.
    const int before = m_slider->value();
    static_cast<QObject *>(m_slider)->event(event);
    if (m_slider->value() != before)
        emit m_slider->sliderMoved(m_slider->value());
    return true;
}
