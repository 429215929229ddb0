// SPDX-License-Identifier: MIT
#include "player/afterfirstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void()> work)
        : QObject(window)
        , m_work(std::move(work))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            // A zero timer started while the frame is painted fires once it is flushed.
            QTimer::singleShot(0, parent(), m_work);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_work;
};
} // namespace

void runAfterFirstPaint(QWidget *window, std::function<void()> work)
{
    new FirstPaintWatch(window, std::move(work));
}
