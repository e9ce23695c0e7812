#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class PreferencesStore;

// The shop's wholesale cart: lines of one producer's offers, kept in the preferences under
// "b2bcart" and read back whenever a cart is made. A cart without lines has no producer.
class B2bCart {
public:
    explicit B2bCart(PreferencesStore &prefs);

    [[nodiscard]] std::optional<qint64> producerId() const { return producerId_; }
    [[nodiscard]] QString producerName() const { return producerName_; }
    // Each {"offer_id", "name", "price", "qty", "unit"}.
    [[nodiscard]] const QVariantList &lines() const { return lines_; }
    [[nodiscard]] double total() const;
    // Lines of another producer may not join while the cart has lines.
    [[nodiscard]] bool accepts(qint64 producer) const;

    // Sets the producer and adds the quantity to the line of that offer, or appends a line; saves.
    void add(qint64 producer, const QString &producerName, qint64 offerId, const QString &name, double price,
             double qty, const QString &unit);
    // Removing the last line clears the cart.
    void removeAt(int index);
    // Writes the preference; throws PlatformError when the store refuses it.
    void save();
    void clear();

private:
    PreferencesStore &prefs_;
    std::optional<qint64> producerId_;
    QString producerName_;
    QVariantList lines_;
};
