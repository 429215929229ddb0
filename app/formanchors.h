// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

// Keeps a form's widgets, placed for its first size, against the edges they are anchored to
// while the form grows (anchoredGeometry).
class FormAnchors : public QObject
{
    Q_OBJECT

public:
    FormAnchors(QWidget *form, const QSize &firstSize);

    // The widget's geometry now is its place at the first size.
    void anchor(QWidget *widget, Qt::Edges edges);
    // An anchored widget's place at the first size; a new one takes effect at once.
    QRect firstGeometry(QWidget *widget) const;
    void setFirstGeometry(QWidget *widget, const QRect &first);

signals:
    // After the widgets took their places: how far the form is past its first size.
    void grown(const QSize &growth);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Anchored
    {
        QWidget *widget;
        QRect first;
        Qt::Edges edges;
    };

    QWidget *m_form;
    QSize m_firstSize;
    QVector<Anchored> m_widgets;
};
