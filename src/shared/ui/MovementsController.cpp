#include "MovementsController.h"

#include "core/utils/Fmt.h"

const QStringList &MovementsController::knownTypes()
{
    static const QStringList types{QStringLiteral("KIRIM"), QStringLiteral("SOTUV"), QStringLiteral("QAYTARISH"),
                                   QStringLiteral("KORREKSIYA")};
    return types;
}

MovementsController::MovementsController(QObject *parent)
    : QObject(parent)
{
}

void MovementsController::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    if (auth_)
        disconnect(auth_, nullptr, this, nullptr);
    auth_ = auth;
    if (auth_)
        connect(auth_, &AuthProvider::changed, this, &MovementsController::changed);
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

void MovementsController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    if (settings_)
        disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (settings_)
        connect(settings_, &SettingsController::changed, this, &MovementsController::changed);
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

bool MovementsController::hasStore() const
{
    return auth_ && auth_->storeIdOrZero() > 0;
}

QVariantMap MovementsController::query() const
{
    QVariantMap q;
    if (hasStore())
        q.insert(QStringLiteral("store"), auth_->storeIdOrZero());
    if (!type_.isEmpty())
        q.insert(QStringLiteral("type"), type_);
    return q;
}

QVariantList MovementsController::chips() const
{
    const S s = strings();
    QVariantList out{QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("label"), s.t(QStringLiteral("allTypes"))}}};
    for (const QString &t : knownTypes())
        out.append(QVariantMap{{QStringLiteral("value"), t}, {QStringLiteral("label"), typeLabel(t)}});
    return out;
}

void MovementsController::chooseType(const QString &type)
{
    if (type == type_)
        return;
    type_ = type;
    Q_EMIT changed();
}

QString MovementsController::deltaText(const QVariant &qtyDelta)
{
    const double d = Fmt::toDouble(qtyDelta);
    return d > 0 ? QStringLiteral("+") + Fmt::qty(d) : Fmt::qty(d);
}

QString MovementsController::deltaTone(const QVariant &qtyDelta)
{
    return Fmt::toDouble(qtyDelta) >= 0 ? QStringLiteral("ok") : QStringLiteral("err");
}

QString MovementsController::pillKind(const QString &type)
{
    if (type == QLatin1String("KIRIM"))
        return QStringLiteral("easy");
    if (type == QLatin1String("SOTUV"))
        return QStringLiteral("medium");
    if (type == QLatin1String("QAYTARISH"))
        return QStringLiteral("hard");
    return {};
}

QString MovementsController::typeLabel(const QString &type) const
{
    return strings().t(QStringLiteral("movement") + type);
}

QString MovementsController::subtitle(const QVariantMap &movement) const
{
    const S s = strings();
    QString text = Fmt::dateTime(movement.value(QStringLiteral("created_at"))) + QStringLiteral(" · ")
                   + s.t(QStringLiteral("unitCost")) + QStringLiteral(": ")
                   + Fmt::n(movement.value(QStringLiteral("unit_cost")));
    const QString note = movement.value(QStringLiteral("note")).toString();
    if (!note.isEmpty())
        text += QStringLiteral(" · ") + note;
    const QString user = movement.value(QStringLiteral("user_name")).toString();
    if (!user.isEmpty())
        text += QStringLiteral(" · ") + user;
    return text;
}

S MovementsController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}
