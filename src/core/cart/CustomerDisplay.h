#pragma once

#include "core/cart/Cart.h"

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class ApiClient;
class AuthProvider;
class QTimer;
class SettingsController;
class SyncService;

// The screen facing the customer: the till's cart as the server's display page shows it. A changing
// cart is sent once the cashier pauses; a paid sale at once. Never in the way of a sale.
class CustomerDisplay : public QObject {
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;

    static constexpr int delayMs = 400;

    CustomerDisplay(AuthProvider &auth, SettingsController &settings, SyncService &sync, ApiClient &api,
                    QObject *parent = nullptr);

    // Switched on in the till settings, for a store, while the server is reachable.
    [[nodiscard]] bool enabled() const;
    // What the display shows of a cart in a state ("idle", "cart", "paid").
    [[nodiscard]] Json payloadOf(const Cart &cart, const QString &state, std::optional<double> given = std::nullopt,
                                 std::optional<double> change = std::nullopt) const;
    // The cart as it now stands, sent after a pause.
    void show(const Cart &cart);
    // The sale of this cart was paid: sent at once, in place of anything still waiting.
    void showPaid(const Cart &cart, double given, double change);

Q_SIGNALS:
    // A state was sent; for tests and diagnostics.
    void sent(const QString &state);

private:
    void post(Json state);

    AuthProvider &auth_;
    SettingsController &settings_;
    SyncService &sync_;
    ApiClient &api_;
    QTimer *timer_ = nullptr;
    Json pending_;
};
