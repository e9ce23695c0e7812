#pragma once

#include "OmborBase.h"

#include <QVariantList>

// The warehouse page's frame: which tabs the company sees and which one is shown.
class OmborController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    // {value, key (of the label), label} of the tabs shown, in order.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    // The shown tab: the chosen one when the company has it, else "products".
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabsChanged)

public:
    explicit OmborController(QObject *parent = nullptr);

    [[nodiscard]] static QStringList tabIds(bool producer);
    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] QString tab() const;
    void setTab(const QString &tab);

Q_SIGNALS:
    void tabsChanged();

private:
    QString tab_ = QStringLiteral("products");
};
