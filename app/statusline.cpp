// SPDX-License-Identifier: MIT
#include "app/statusline.h"

// Remembers who set the line's text along with the text and tool tip, so a withdrawal clears only
// what still matches; every change, clearing included, goes out through the one signal.
void StatusLine::show(LineTopic topic, const QString &text, const QString &toolTip)
{
    m_topic = topic;
    m_empty = false;
    m_text = text;
    m_toolTip = toolTip;
    emit changed(m_text, m_toolTip);
}

void StatusLine::withdraw(LineTopic topic, const QString &text)
{
    if (!m_empty && m_topic == topic && m_text == text)
        clear();
}

void StatusLine::withdrawTopic(LineTopic topic)
{
    if (!m_empty && m_topic == topic)
        clear();
}

void StatusLine::clear()
{
    m_empty = true;
    m_text.clear();
    m_toolTip.clear();
    emit changed(m_text, m_toolTip);
}
