#pragma once

#include "SettingsBase.h"

#include <QVariantList>

// The stores tab: every store of the company the user may see, the current one marked;
// tapping another active store makes it current.
class StoresTabController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // Each {id, name, subtitle, current, active, link, record}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)

public:
    using SettingsBase::SettingsBase;

    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();
    // Makes an active store that is not the current one current; anything else does nothing.
    Q_INVOKABLE void choose(qint64 id);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QVariantList rows() const;

Q_SIGNALS:
    void stateChanged();
    void loaded();

protected:
    void servicesNotified() override { Q_EMIT stateChanged(); }

private:
    bool loading_ = true;
    QString error_;
    QVariantList stores_;
    quint64 generation_ = 0;
};
