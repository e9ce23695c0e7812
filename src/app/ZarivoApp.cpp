#include "app/ZarivoApp.h"

#include "app/AppContext.h"
#include "core/l10n/StringTranslator.h"
#include "core/platform/PackageInfo.h"
#include "core/platform/PluginRegistry.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/theme/AppTheme.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QUrl>

ZarivoApp::ZarivoApp(QQmlEngine &engine, PluginRegistry &plugins, AppStorage &storage, QObject *parent)
    : QObject(parent), engine_(engine), plugins_(plugins)
{
    // 1. Settings; the later services join here, in their fixed order, as they are built.
    settings_ = std::make_unique<SettingsController>(storage);

    theme_ = std::make_unique<AppTheme>(*settings_);
    translator_ = std::make_unique<StringTranslator>();
    applyLanguage();
    connect(settings_.get(), &SettingsController::changed, this, &ZarivoApp::applyLanguage);

    QString version;
    if (const PackageInfo *info = plugins_.packageInfo())
        version = info->version();
    if (version.isEmpty())
        version = QStringLiteral("1.0.0");
    context_ = std::make_unique<AppContext>(*settings_, *theme_, version);
}

ZarivoApp::~ZarivoApp()
{
    QCoreApplication::removeTranslator(translator_.get());
}

QUrl ZarivoApp::rootUrl()
{
    return QUrl(QStringLiteral("qrc:/Zarivo/App/Main.qml"));
}

void ZarivoApp::applyLanguage()
{
    const QString lang = settings_->lang();
    if (lang == appliedLang_)
        return;
    appliedLang_ = lang;
    translator_->setLang(lang);
    // Re-installing sends the language change event; retranslate re-evaluates every
    // binding that looks a text up, so the whole screen follows at once.
    QCoreApplication::removeTranslator(translator_.get());
    QCoreApplication::installTranslator(translator_.get());
    engine_.setUiLanguage(lang);
    engine_.retranslate();
}
