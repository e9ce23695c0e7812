#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AuthProvider;
class UpdateService;

// Decides which screen is shown: the login screen, the update-required screen or a page of the
// home shell, by sign-in state, update state and role.
class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created once by the application root")

    // The current location, e.g. "/login", "/kassa", "/tarix/shifts".
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    // The first segment of the location ("" for "/").
    Q_PROPERTY(QString page READ page NOTIFY locationChanged)
    // The rest after the page, e.g. "shifts".
    Q_PROPERTY(QString sub READ sub NOTIFY locationChanged)
    // The page's index in the page table, or -1 (login, update, unknown).
    Q_PROPERTY(int branch READ branch NOTIFY locationChanged)
    // The pages the signed-in user may open, each {"key", "icon", "label", "branch"}.
    Q_PROPERTY(QVariantList visiblePages READ visiblePages NOTIFY pagesChanged)
    // Every page of the table, same members; the shell keeps one branch per page.
    Q_PROPERTY(QVariantList allPages READ allPages CONSTANT)

public:
    AppRouter(AuthProvider &auth, UpdateService &update, QObject *parent = nullptr);

    // Where path p must go instead, if anywhere.
    [[nodiscard]] std::optional<QString> redirect(const QString &path) const;

    // Goes to the path after applying the redirects.
    Q_INVOKABLE void go(const QString &path);

    [[nodiscard]] QString location() const { return location_; }
    [[nodiscard]] QString page() const;
    [[nodiscard]] QString sub() const;
    [[nodiscard]] int branch() const;
    [[nodiscard]] QVariantList visiblePages() const;
    [[nodiscard]] QVariantList allPages() const;

Q_SIGNALS:
    void locationChanged();
    void pagesChanged();

private:
    void reevaluate();
    [[nodiscard]] static QString firstSegment(const QString &path);

    AuthProvider &auth_;
    UpdateService &update_;
    QString location_ = QStringLiteral("/");
};
