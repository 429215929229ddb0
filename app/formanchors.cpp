// SPDX-License-Identifier: MIT
#include "app/formanchors.h"

#include "app/formgrowth.h"

#include <QEvent>
#include <QWidget>

// Keeps a list of widgets with their places at the form's first size and lays them out again
// whenever the form is resized. anchor() fills the list, and the event filter installed here works
// out each place from the stored one, never from the current one, so repeated resizes add up no
// error. The list holds plain pointers, so an anchored widget must outlive the form's last resize.
FormAnchors::FormAnchors(QWidget *form, const QSize &firstSize)
    : QObject(form)
    , m_form(form)
    , m_firstSize(firstSize)
{
    form->installEventFilter(this);
}

void FormAnchors::anchor(QWidget *widget, Qt::Edges edges)
{
    m_widgets.append({widget, widget->geometry(), edges});
}

QRect FormAnchors::firstGeometry(QWidget *widget) const
{
    for (const Anchored &anchored : m_widgets) {
        if (anchored.widget == widget)
            return anchored.first;
    }
    // A widget that was never anchored has no stored place, so its current one is the answer.
    return widget->geometry();
}

void FormAnchors::setFirstGeometry(QWidget *widget, const QRect &first)
{
    const QSize growth = (m_form->size() - m_firstSize).expandedTo(QSize(0, 0));
    for (Anchored &anchored : m_widgets) {
        if (anchored.widget == widget) {
            anchored.first = first;
            widget->setGeometry(anchoredGeometry(first, anchored.edges, growth));
        }
    }
}

bool FormAnchors::eventFilter(QObject *watched, QEvent *event)
{
    // The form already has its new size when this event arrives.
    if (watched == m_form && event->type() == QEvent::Resize) {
        // Before the window is laid out the form has some size of its own; it counts as none grown.
        const QSize growth = (m_form->size() - m_firstSize).expandedTo(QSize(0, 0));
        for (const Anchored &anchored : qAsConst(m_widgets))
            anchored.widget->setGeometry(anchoredGeometry(anchored.first, anchored.edges, growth));
        emit grown(growth);
    }
    return QObject::eventFilter(watched, event);
}
