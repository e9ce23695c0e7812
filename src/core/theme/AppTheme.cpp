/*
 * Holds the two colour schemes and moves the shown colours from one to the other. The constructor
 * takes the scheme that fits the settings at once, without animation. Later a settings change runs
 * follow, which fixes the two ends of the move and starts the animation; each animation value then
 * goes through apply, which blends the colours and signals the change.
 */
#include "core/theme/AppTheme.h"

#include "core/settings/SettingsController.h"

#include <QGuiApplication>
#include <QPalette>

namespace {
// Keeps the alpha byte, which QColor's plain QRgb constructor ignores; the half-transparent
// outline colours need it.
QColor rgb(QRgb c) { return QColor::fromRgba(c); }

QColor mix(const QColor &a, const QColor &b, double t) { return StatusColors::mix(a, b, t); }
} // namespace

AppTheme::Scheme AppTheme::lightScheme()
{
    return {rgb(0xFFD97A00), rgb(0xFFFFFFFF), rgb(0xFFF9F9F7), rgb(0xFF1C1B19), rgb(0xFF5C5850),
            rgb(0xFFFFFFFF), rgb(0xFFF1F1EE), rgb(0xFFE9E9E5), rgb(0x80857F74), rgb(0xFFD8D4CC)};
}

AppTheme::Scheme AppTheme::darkScheme()
{
    return {rgb(0xFFFFA116), rgb(0xFF1A1A1A), rgb(0xFF1A1A1A), rgb(0xFFEDEAE4), rgb(0xFFB5B0A6),
            rgb(0xFF262626), rgb(0xFF2E2E2E), rgb(0xFF363636), rgb(0x80A09A8F), rgb(0xFF45423C)};
}

AppTheme::Scheme AppTheme::lerp(const Scheme &a, const Scheme &b, double t)
{
    return {mix(a.primary, b.primary, t),
            mix(a.onPrimary, b.onPrimary, t),
            mix(a.surface, b.surface, t),
            mix(a.onSurface, b.onSurface, t),
            mix(a.onSurfaceVariant, b.onSurfaceVariant, t),
            mix(a.surfaceContainer, b.surfaceContainer, t),
            mix(a.surfaceContainerHigh, b.surfaceContainerHigh, t),
            mix(a.surfaceContainerHighest, b.surfaceContainerHighest, t),
            mix(a.outline, b.outline, t),
            mix(a.outlineVariant, b.outlineVariant, t)};
}

AppTheme::AppTheme(SettingsController &settings, QObject *parent)
    : QObject(parent), settings_(settings)
{
    dark_ = wantsDark();
    s_ = dark_ ? darkScheme() : lightScheme();
    status_.setValues(dark_ ? StatusColors::dark() : StatusColors::light());
    animation_.setDuration(changeMs());
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    // Connected after the end values are set, so that no value reported during set-up reaches
    // apply while from_ and to_ are still empty.
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { apply(v.toDouble()); });
    connect(&settings_, &SettingsController::changed, this, &AppTheme::follow);
}

bool AppTheme::wantsDark() const
{
    switch (settings_.themeMode()) {
    case SettingsController::ThemeMode::Light:
        return false;
    case SettingsController::ThemeMode::Dark:
        return true;
    case SettingsController::ThemeMode::System:
        break;
    }
    // Lightness runs from 0 to 255, so a window colour of 127 counts as dark and 128 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void AppTheme::follow()
{
    const bool target = wantsDark();
    // The settings signal may come without a change of brightness; nothing is restarted then.
    if (target == dark_)
        return;
    // Starts from the colours shown now, so a reversal half-way does not jump.
    from_ = s_;
    statusFrom_ = status_.values();
    to_ = target ? darkScheme() : lightScheme();
    statusTo_ = target ? StatusColors::dark() : StatusColors::light();
    dark_ = target;
    // start() does nothing on a running animation, so it is stopped first to begin again from 0.
    animation_.stop();
    animation_.start();
    Q_EMIT changed();
}

void AppTheme::apply(double t)
{
    s_ = lerp(from_, to_, t);
    status_.setValues(StatusColors::lerp(statusFrom_, statusTo_, t));
    Q_EMIT changed();
}
