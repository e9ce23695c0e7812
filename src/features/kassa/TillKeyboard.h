#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class KassaController;
class QQuickWindow;

// Keeps the till's keyboard on the search field: a scanner burst that arrives while no text
// field holds the focus lands in the search field, "/" focuses it, F1–F6 press the pay tiles,
// and the field takes the focus back whenever the focus is left nowhere (a dialog closed).
// Keys for an open dialog or menu are never touched.
class TillKeyboard : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem *searchField READ searchField WRITE setSearchField NOTIFY searchFieldChanged)
    Q_PROPERTY(KassaController *controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    explicit TillKeyboard(QObject *parent = nullptr);
    ~TillKeyboard() override;

    [[nodiscard]] QQuickItem *searchField() const { return field_; }
    void setSearchField(QQuickItem *field);
    [[nodiscard]] KassaController *controller() const { return controller_; }
    void setController(KassaController *controller);

    // The search field takes the focus unless a dialog or menu is open.
    Q_INVOKABLE void refocus();

    // The pay tile's key: F1 cash … F6 print last receipt; 0 when the key presses no tile.
    [[nodiscard]] static int tileOfKey(int key);

Q_SIGNALS:
    void searchFieldChanged();
    void controllerChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);
    void focusLeft();
    [[nodiscard]] QList<QQuickItem *> openPopups() const;
    [[nodiscard]] bool popupOpen() const;
    [[nodiscard]] bool fieldShown() const;

    QPointer<QQuickItem> field_;
    QPointer<KassaController> controller_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection windowConnection_;
    QMetaObject::Connection focusConnection_;
};
