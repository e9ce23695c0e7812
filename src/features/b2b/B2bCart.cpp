/*
 * Keeps a cart in memory and mirrors its changes into one preference as compact JSON, which the
 * constructor reads back. Producer and lines stand or fall together: loading drops lines that come
 * without a numeric producer id, and clearing drops both. Adding, removing and clearing change
 * memory first and save last, so when the store throws, the object already holds the new state.
 */
#include "B2bCart.h"

#include "core/platform/PreferencesStore.h"
#include "core/storage/PrefKeys.h"
#include "core/utils/Fmt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

B2bCart::B2bCart(PreferencesStore &prefs)
    : prefs_(prefs)
{
    const QJsonDocument doc = QJsonDocument::fromJson(prefs_.value(PrefKeys::b2bCart).toString().toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject o = doc.object();
    for (const QJsonValue &v : o.value(QStringLiteral("lines")).toArray())
        if (v.isObject())
            lines_ << v.toObject().toVariantMap();
    // A stored cart whose lines are gone has no producer either.
    if (!lines_.isEmpty() && o.value(QStringLiteral("producer_id")).isDouble()) {
        // JSON numbers are read as doubles, which hold whole ids exactly up to 2^53.
        producerId_ = static_cast<qint64>(o.value(QStringLiteral("producer_id")).toDouble());
        producerName_ = o.value(QStringLiteral("producer_name")).toString();
    } else {
        lines_.clear();
    }
}

double B2bCart::total() const
{
    double sum = 0;
    for (const QVariant &v : lines_) {
        const QVariantMap l = v.toMap();
        // Two at 1500 and half a unit at 4000 give 3000 + 2000 = 5000.
        sum += Fmt::toDouble(l.value(QStringLiteral("qty"))) * Fmt::toDouble(l.value(QStringLiteral("price")));
    }
    return sum;
}

bool B2bCart::accepts(qint64 producer) const
{
    return !producerId_ || lines_.isEmpty() || *producerId_ == producer;
}

void B2bCart::add(qint64 producer, const QString &producerName, qint64 offerId, const QString &name, double price,
                  double qty, const QString &unit)
{
    // The producer is replaced without a check, so callers ask accepts() first; otherwise lines of
    // two producers would mix under one name.
    producerId_ = producer;
    producerName_ = producerName;
    for (QVariant &v : lines_) {
        // This is a copy of the line; without the assignment back to v the new quantity would be
        // lost.
        QVariantMap l = v.toMap();
        if (l.value(QStringLiteral("offer_id")).toLongLong() == offerId) {
            // The line keeps its first name, price and unit: with 3 in the cart, adding 2 makes 5
            // at the old price.
            l[QStringLiteral("qty")] = Fmt::toDouble(l.value(QStringLiteral("qty"))) + qty;
            v = l;
            save();
            return;
        }
    }
    lines_ << QVariantMap{{QStringLiteral("offer_id"), offerId},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("price"), price},
                          {QStringLiteral("qty"), qty},
                          {QStringLiteral("unit"), unit.isEmpty() ? QStringLiteral("DONA") : unit}};
    save();
}

void B2bCart::removeAt(int index)
{
    if (index < 0 || index >= lines_.size())
        return;
    lines_.removeAt(index);
    // clear() saves by itself, so either branch writes the preference once.
    if (lines_.isEmpty())
        clear();
    else
        save();
}

void B2bCart::save()
{
    QJsonObject o;
    // A cart without a producer writes null, which the constructor's isDouble test turns down.
    o.insert(QStringLiteral("producer_id"), producerId_ ? QJsonValue(static_cast<double>(*producerId_)) : QJsonValue());
    o.insert(QStringLiteral("producer_name"), producerName_);
    o.insert(QStringLiteral("lines"), QJsonArray::fromVariantList(lines_));
    prefs_.setValue(PrefKeys::b2bCart, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

void B2bCart::clear()
{
    producerId_.reset();
    producerName_.clear();
    lines_.clear();
    save();
}
