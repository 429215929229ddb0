// SPDX-License-Identifier: MIT
// What the window keeps across starts in ./window.ini: the volume, the quality box, its size and
// its place.
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/windowsettings.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSlider>

namespace {
// A place counts while the middle of the window's top edge lies on a screen, where its title
// bar can be grabbed; a screen unplugged since leaves the window where the desktop puts it.
bool reachable(const QPoint &place, const QSize &size)
{
    return QGuiApplication::screenAt(place + QPoint(size.width() / 2, 10)) != nullptr;
}
} // namespace

void MainWindow::restoreWindowSettings()
{
    m_windowSettings = new QSettings(windowSettingsPath(), QSettings::IniFormat, this);
    const WindowSettings settings = readWindowSettings(*m_windowSettings);
    ui->verticalSlider->setValue(settings.volume);
    ui->checkBox->setChecked(settings.highQuality);
    if (settings.size)
        resize(*settings.size);
    if (settings.place && reachable(*settings.place, size()))
        move(*settings.place);
    if (settings.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);

    // QSettings writes the file on its own soon after, through a temporary file renamed over it.
    connect(ui->checkBox, &QCheckBox::toggled, this,
            [this](bool highQuality) { saveHighQuality(*m_windowSettings, highQuality); });
    // A drag changes the volume at every step; it is kept once the handle is let go.
    connect(ui->verticalSlider, &QSlider::valueChanged, this, [this](int volume) {
        if (!ui->verticalSlider->isSliderDown())
            saveVolume(*m_windowSettings, volume);
    });
    connect(ui->verticalSlider, &QSlider::sliderReleased, this,
            [this] { saveVolume(*m_windowSettings, ui->verticalSlider->value()); });
}

void MainWindow::saveWindowPlace()
{
    ::saveWindowPlace(*m_windowSettings, pos(), size(), isMaximized());
    // Now rather than once the window is gone, which comes after the event loop has ended.
    m_windowSettings->sync();
}
