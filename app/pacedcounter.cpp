// SPDX-License-Identifier: MIT
#include "app/pacedcounter.h"

#include <utility>

namespace {
// About a frame at 60 Hz: faster, nobody reads a count.
constexpr int FrameMs = 16;

QStringRef totalOf(const QString &count)
{
    const int slash = count.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringRef() : count.midRef(slash + 1);
}
} // namespace

PacedCounter::PacedCounter(const QString &idleText, QObject *parent)
    : QObject(parent), m_idleText(idleText)
{
    m_frame.setSingleShot(true);
    m_frame.setInterval(FrameMs);
    connect(&m_frame, &QTimer::timeout, this, &PacedCounter::frameOver);
}

void PacedCounter::show(const QString &text)
{
    // What a click or the batch's end changed is seen at once.
    if (text == m_idleText || totalOf(text) != totalOf(m_shown)) {
        m_pending.clear();
        showNow(text);
        return;
    }
    if (m_frame.isActive()) {
        m_pending = text;
        return;
    }
    showNow(text);
}

void PacedCounter::showNow(const QString &text)
{
    m_shown = text;
    emit shown(text);
    if (text == m_idleText)
        m_frame.stop();
    else
        m_frame.start();
}

void PacedCounter::frameOver()
{
    if (!m_pending.isEmpty())
        showNow(std::exchange(m_pending, QString()));
}
