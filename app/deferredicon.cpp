// SPDX-License-Identifier: MIT
#include "app/deferredicon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QVector>

#include <utility>

namespace {

class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::initializer_list<IconFile> files)
    {
        for (const IconFile &file : files)
            m_files.append({file.fileName, QSize(), file.mode, file.state});
    }

    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        m_files.append({fileName, size, mode, state});
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // As Qt's own engine paints: a pixmap at the screen's density, drawn into rect.
        painter->drawPixmap(rect, pixmap(rect.size() * pixmapRatio(), mode, state));
    }

    // size is in device pixels here, while QIcon::pixmap takes logical ones and scales them by
    // the application's ratio once more: it is handed the logical size back.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = pixmapRatio();
        return loaded(mode, state).pixmap(ratio > 1 ? size / ratio : size, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixmap(size, mode, state).size();
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return const_cast<DeferredIconEngine *>(this)->loaded(mode, state).availableSizes(mode, state);
    }

    QString key() const override { return QStringLiteral("DeferredIconEngine"); }

    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    // The ratio QIcon applies when it is given no window.
    static qreal pixmapRatio()
    {
        return QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps) ? qApp->devicePixelRatio() : 1.0;
    }

    // Qt's order of fallbacks when an icon has no file for the mode and state asked for.
    static QVector<std::pair<QIcon::Mode, QIcon::State>> searchOrder(QIcon::Mode mode, QIcon::State state)
    {
        const QIcon::State other = state == QIcon::On ? QIcon::Off : QIcon::On;
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            const QIcon::Mode opposite = mode == QIcon::Disabled ? QIcon::Selected : QIcon::Disabled;
            return {{mode, state},     {QIcon::Normal, state}, {QIcon::Active, state},
                    {mode, other},     {QIcon::Normal, other}, {QIcon::Active, other},
                    {opposite, state}, {opposite, other}};
        }
        const QIcon::Mode opposite = mode == QIcon::Normal ? QIcon::Active : QIcon::Normal;
        return {{mode, state},         {opposite, state},        {mode, other},
                {opposite, other},     {QIcon::Disabled, state}, {QIcon::Selected, state},
                {QIcon::Disabled, other}, {QIcon::Selected, other}};
    }

    // The icon with the files that Qt would pick for the request read into it.
    const QIcon &loaded(QIcon::Mode mode, QIcon::State state)
    {
        for (const auto &[tryMode, tryState] : searchOrder(mode, state)) {
            bool found = false;
            for (PendingFile &file : m_files) {
                if (file.mode != tryMode || file.state != tryState)
                    continue;
                found = true;
                if (!file.fileName.isEmpty())
                    m_icon.addFile(std::exchange(file.fileName, QString()), file.size, file.mode, file.state);
            }
            if (found)
                break;
        }
        return m_icon;
    }

    struct PendingFile
    {
        QString fileName; // cleared once the file is read into m_icon
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
    };

    QVector<PendingFile> m_files;
    QIcon m_icon;
};

} // namespace

QIcon deferredIcon(std::initializer_list<IconFile> files)
{
    return QIcon(new DeferredIconEngine(files));
}
