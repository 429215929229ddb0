// SPDX-License-Identifier: MIT
#include "player/sliderkeys.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

// Turns key presses and, if asked, groove clicks into sliderMoved signals. The constructor
// installs the object as the slider's event filter, so eventFilter sees each event before the
// slider does; it returns false for those it leaves to the slider and hands mouse presses to
// jumpToClick. Both paths set the value before they emit, so a listener that reads value() gets
// the new one.
SliderKeys::SliderKeys(QAbstractSlider *slider, GrooveClick grooveClick)
    : QObject(slider)
    , m_slider(slider)
    , m_grooveClick(grooveClick)
{
    slider->installEventFilter(this);
}

bool SliderKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_slider)
        return false;
    if (event->type() == QEvent::MouseButtonPress && m_grooveClick == GrooveClickJumps) {
        if (auto *slider = qobject_cast<QSlider *>(m_slider))
            return jumpToClick(slider, static_cast<QMouseEvent *>(event));
    }
    if (event->type() != QEvent::KeyPress)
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
    // event() is protected in the slider class but public in QObject, hence the cast. The direct
    // call goes around event filters, so this one is not entered again.
    static_cast<QObject *>(m_slider)->event(event);
    // A key pressed at the end of the range changes nothing, so no move is announced.
    if (m_slider->value() != before)
        emit m_slider->sliderMoved(m_slider->value());
    // The slider has already had the key; returning false would deliver it a second time.
    return true;
}

bool SliderKeys::jumpToClick(QSlider *slider, const QMouseEvent *press)
{
    if (press->button() != Qt::LeftButton)
        return false;
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    // Pixels count downward while a vertical slider's maximum is at the top, so it is upside down
    // unless its appearance is inverted.
    option.upsideDown = slider->invertedAppearance() != (slider->orientation() == Qt::Vertical);
    option.subControls = QStyle::SC_All;
    QStyle *style = slider->style();
    if (style->hitTestComplexControl(QStyle::CC_Slider, &option, press->pos(), slider) == QStyle::SC_SliderHandle)
        return false;
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    // The handle's centre goes where the click was, so the span is the groove less one handle.
    const bool horizontal = slider->orientation() == Qt::Horizontal;
    const int length = horizontal ? handle.width() : handle.height();
    const int start = (horizontal ? groove.x() : groove.y()) + length / 2;
    const int span = (horizontal ? groove.width() : groove.height()) - length;
    const int at = (horizontal ? press->pos().x() : press->pos().y()) - start;
    // With a 200 px groove at 0 and a 20 px handle, a click at 100 gives 90 of a span of 180, the
    // middle of the range. Clicks beyond either end of the span give the end value.
    const int value = QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), at, span, option.upsideDown);
    slider->setValue(value);
    emit slider->sliderMoved(value);
    // Passed on, the press would also be handled by the slider, which could then move again.
    return true;
}
