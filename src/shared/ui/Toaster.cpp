/*
 * Keeps the state of one toast and takes it down again with a single-shot timer. `show` settles
 * the kind, stores the text, restarts the timer and signals; the timeout and an explicit call both
 * end in `hide`, which signals only when a toast was up.
 */
#include "shared/ui/Toaster.h"

#include <QQmlEngine>

Toaster::Toaster(QObject *parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    // A coarse timer may run 5 % long; the shown times are stated ones.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Toaster::hide);
}

Toaster *Toaster::of(const QObject *context)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return nullptr;
    // The id is negative until the QML type is registered, and such an id must not reach the
    // engine.
    const int id = qmlTypeId("Zarivo.Ui", 1, 0, "Toaster");
    return id < 0 ? nullptr : engine->singletonInstance<Toaster *>(id);
}

QString Toaster::kindOf(const QString &type)
{
    if (type == QLatin1String("warn") || type == QLatin1String("err") || type == QLatin1String("info"))
        return type;
    return QStringLiteral("ok");
}

QString Toaster::iconFor(const QString &type)
{
    const QString kind = kindOf(type);
    if (kind == QLatin1String("warn"))
        return QStringLiteral("warning_amber");
    if (kind == QLatin1String("err"))
        return QStringLiteral("error_outline");
    if (kind == QLatin1String("info"))
        return QStringLiteral("info_outline");
    return QStringLiteral("check_circle");
}

int Toaster::durationMsFor(const QString &type)
{
    return kindOf(type) == QLatin1String("err") ? 5000 : 3000;
}

void Toaster::show(const QString &message, const QString &type)
{
    shown_ = true;
    message_ = message;
    kind_ = kindOf(type);
    ++serial_;
    // Starting a running timer restarts it: an "err" that replaces an "ok" after 2 s stays its
    // full 5000 ms, not the 1000 ms left.
    timer_.start(durationMsFor(kind_));
    Q_EMIT changed();
}

void Toaster::hide()
{
    timer_.stop();
    if (!shown_)
        return;
    shown_ = false;
    Q_EMIT changed();
}
