#pragma once

#include "core/l10n/S.h"

#include <QTranslator>

// Answers the qsTrId lookups of QML from the string table in the current language. Installed
// once on the application; after `setLang` the owner retranslates the engine so that bound texts
// follow. Ids that are not keys get no answer, so Qt shows the id itself.
class StringTranslator : public QTranslator {
    Q_OBJECT

public:
    explicit StringTranslator(QObject *parent = nullptr);

    [[nodiscard]] QString lang() const { return s_.lang(); }
    void setLang(const QString &lang);

    [[nodiscard]] QString translate(const char *context, const char *sourceText,
                                    const char *disambiguation = nullptr, int n = -1) const override;
    [[nodiscard]] bool isEmpty() const override { return false; }

private:
    S s_;
};
