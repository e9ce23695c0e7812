#include "app/AppContext.h"

#include <QQmlEngine>

AppContext::AppContext(Services services, QString version, QObject *parent)
    : QObject(parent), s_(services), version_(std::move(version))
{
    current_ = this;
}

AppContext::~AppContext()
{
    if (current_ == this)
        current_ = nullptr;
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(current_, "AppContext", "the application root must exist before QML asks for it");
    // The root owns the context; the engine must not delete it.
    QJSEngine::setObjectOwnership(current_, QJSEngine::CppOwnership);
    return current_;
}

void AppContext::setReady(bool ready)
{
    if (ready_ == ready)
        return;
    ready_ = ready;
    Q_EMIT readyChanged();
}
