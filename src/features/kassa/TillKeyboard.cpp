#include "TillKeyboard.h"

#include "KassaController.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>

namespace {

bool takesText(const QQuickItem *item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

} // namespace

TillKeyboard::TillKeyboard(QObject *parent) : QObject(parent) {}

TillKeyboard::~TillKeyboard()
{
    watch(nullptr);
}

void TillKeyboard::setSearchField(QQuickItem *field)
{
    if (field_ == field)
        return;
    QObject::disconnect(windowConnection_);
    field_ = field;
    if (field_)
        windowConnection_ = connect(field_, &QQuickItem::windowChanged, this, &TillKeyboard::watch);
    watch(field_ ? field_->window() : nullptr);
    Q_EMIT searchFieldChanged();
}

void TillKeyboard::setController(KassaController *controller)
{
    if (controller_ == controller)
        return;
    controller_ = controller;
    Q_EMIT controllerChanged();
}

void TillKeyboard::watch(QQuickWindow *window)
{
    if (window_ == window)
        return;
    if (window_) {
        window_->removeEventFilter(this);
        QObject::disconnect(focusConnection_);
    }
    window_ = window;
    if (window_) {
        window_->installEventFilter(this);
        focusConnection_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &TillKeyboard::focusLeft);
    }
}

bool TillKeyboard::fieldShown() const
{
    return field_ && window_ && field_->isVisible();
}

// The overlay holds every open popup. A dialog, sheet or menu keeps its keys; a tool tip that
// takes no focus does not count.
QList<QQuickItem *> TillKeyboard::openPopups() const
{
    QList<QQuickItem *> out;
    if (!window_)
        return out;
    for (QQuickItem *layer : window_->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay") || !layer->isVisible())
            continue;
        for (QQuickItem *item : layer->childItems()) {
            const QObject *popup = item->parent();
            if (item->isVisible() && item->inherits("QQuickPopupItem") && popup
                && (popup->property("focus").toBool() || popup->property("modal").toBool()))
                out << item;
        }
    }
    return out;
}

bool TillKeyboard::popupOpen() const
{
    return !openPopups().isEmpty();
}

void TillKeyboard::refocus()
{

    if (fieldShown() && !popupOpen())
        field_->forceActiveFocus(Qt::OtherFocusReason);
}

void TillKeyboard::focusLeft()
{
    // A closing popup hands the focus to the window's content, a container of the page and not
    // a control; a later look sees the popup fully closed.
    QTimer::singleShot(0, this, [this] {
        if (!window_ || !field_)
            return;
        const QQuickItem *focus = window_->activeFocusItem();
        if (focus && !focus->isAncestorOf(field_))
            return;
        // A popup gives the focus up when it starts to close and hides when its transition ends.
        const QList<QQuickItem *> closing = openPopups();
        for (QQuickItem *popup : closing)
            connect(popup, &QQuickItem::visibleChanged, this, &TillKeyboard::focusLeft, Qt::SingleShotConnection);
        if (closing.isEmpty())
            refocus();
    });
}

int TillKeyboard::tileOfKey(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F6 ? key - Qt::Key_F1 + 1 : 0;
}

bool TillKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_ || event->type() != QEvent::KeyPress || !fieldShown() || popupOpen())
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (const int tile = tileOfKey(key->key()); tile != 0 && !(key->modifiers() & ~Qt::KeypadModifier)) {
        if (!key->isAutoRepeat() && controller_)
            controller_->payTile(tile);
        return true;
    }
    const QQuickItem *focus = window_->activeFocusItem();
    if (focus == field_ || takesText(focus))
        return false;
    if (key->text() == QLatin1String("/")) {
        field_->forceActiveFocus(Qt::ShortcutFocusReason);
        return true;
    }
    // Scanner digits and typed letters: the field gets the focus and, from it, this key.
    if (key->text().size() == 1 && key->text().at(0).isLetterOrNumber()
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        field_->forceActiveFocus(Qt::OtherFocusReason);
    return false;
}
