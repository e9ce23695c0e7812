/*
 * Gives QML the current colours as read-only properties, all read from the one scheme in s_. The
 * getters only read; s_ is replaced as a whole in the constructor and on each animation step, and
 * one changed signal then makes bindings read every colour again. Status colours live in a
 * separate object with its own signal, reached through a pointer that stays the same.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include "core/theme/StatusColors.h"

class SettingsController;

// Light and dark colour schemes and shape choices of the program, following the setting
// `theme`. A change of brightness is animated over 200 ms.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created once by the application root")

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor seed READ seed CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(StatusColors *status READ status CONSTANT)
    Q_PROPERTY(int cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(int fieldRadius READ fieldRadius CONSTANT)
    Q_PROPERTY(int changeMs READ changeMs CONSTANT)

public:
    // Filled by position in lightScheme, darkScheme and lerp. All ten members have the same type,
    // so a swapped order still compiles: change all three together with this list.
    struct Scheme {
        QColor primary, onPrimary, surface, onSurface, onSurfaceVariant, surfaceContainer,
            surfaceContainerHigh, surfaceContainerHighest, outline, outlineVariant;
        friend bool operator==(const Scheme &, const Scheme &) = default;
    };

    static Scheme lightScheme();
    static Scheme darkScheme();
    static Scheme lerp(const Scheme &from, const Scheme &to, double t);

    // Keeps a reference to the settings, so they must outlive the theme.
    explicit AppTheme(SettingsController &settings, QObject *parent = nullptr);

    // Turns to the new value when a change begins, while the colours are still moving towards it.
    [[nodiscard]] bool dark() const { return dark_; }
    // The same value as the dark scheme's primary, but constant: it does not follow the
    // brightness.
    [[nodiscard]] QColor seed() const { return QColor::fromRgba(0xFFFFA116); }
    [[nodiscard]] QColor primary() const { return s_.primary; }
    [[nodiscard]] QColor onPrimary() const { return s_.onPrimary; }
    [[nodiscard]] QColor surface() const { return s_.surface; }
    [[nodiscard]] QColor onSurface() const { return s_.onSurface; }
    [[nodiscard]] QColor onSurfaceVariant() const { return s_.onSurfaceVariant; }
    [[nodiscard]] QColor surfaceContainer() const { return s_.surfaceContainer; }
    [[nodiscard]] QColor surfaceContainerHigh() const { return s_.surfaceContainerHigh; }
    [[nodiscard]] QColor surfaceContainerHighest() const { return s_.surfaceContainerHighest; }
    [[nodiscard]] QColor outline() const { return s_.outline; }
    [[nodiscard]] QColor outlineVariant() const { return s_.outlineVariant; }
    // Points to a member, so it is valid as long as the theme and must not be deleted by the
    // caller.
    [[nodiscard]] StatusColors *status() { return &status_; }
    [[nodiscard]] int cardRadius() const { return 14; }
    [[nodiscard]] int fieldRadius() const { return 12; }
    // Also sets the duration of the theme's own animation, so QML transitions that use it keep the
    // same pace.
    [[nodiscard]] int changeMs() const { return 200; }

    // Whether the settings ask for the dark scheme now (system mode follows the platform).
    [[nodiscard]] bool wantsDark() const;

Q_SIGNALS:
    void changed();

private:
    // Compares the wanted brightness with dark_ and starts a move only when they differ.
    void follow();
    // Takes the progress of the move, from 0 at from_ to 1 at to_.
    void apply(double t);

    SettingsController &settings_;
    bool dark_ = true;
    // The colours shown now; in the middle of a move they belong to neither scheme.
    Scheme s_;
    // The ends of the latest move, empty until the first one; follow sets them before it starts
    // the animation.
    Scheme from_, to_;
    StatusColors::Values statusFrom_, statusTo_;
    StatusColors status_;
    QVariantAnimation animation_;
};
