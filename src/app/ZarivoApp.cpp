#include "app/ZarivoApp.h"

#include "app/AppContext.h"
#include "core/api/ApiCache.h"
#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/cart/CartProvider.h"
#include "core/db/AppDb.h"
#include "core/l10n/StringTranslator.h"
#include "core/platform/PackageInfo.h"
#include "core/platform/PreferencesStore.h"
#include "core/platform/PluginRegistry.h"
#include "core/printer/PrinterService.h"
#include "core/router/AppRouter.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/sync/SyncService.h"
#include "core/theme/AppTheme.h"
#include "core/update/UpdateService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlEngine>
#include <QUrl>

ZarivoApp::ZarivoApp(QQmlEngine &engine, PluginRegistry &plugins, AppStorage &storage, QObject *parent)
    : QObject(parent), engine_(engine), plugins_(plugins)
{
    settings_ = std::make_unique<SettingsController>(storage);
    // The read cache sits beside the preferences it belongs to (each test platform has its own).
    const QString prefsFile = storage.prefs().filePath();
    const QString cachePath = prefsFile.isEmpty()
                                  ? ApiCache::defaultPath()
                                  : QFileInfo(prefsFile).dir().filePath(QStringLiteral("api-cache.json"));
    api_ = std::make_unique<ApiClient>(settings_->apiBase(), storage.prefs(), nullptr, cachePath);
    api_->setLanguage(settings_->lang());
    auth_ = std::make_unique<AuthProvider>(*api_, storage.prefs(), storage, plugins_.packageInfo());
    update_ = std::make_unique<UpdateService>(*api_, auth_->platformWord(), plugins_.urlLauncher());
    router_ = std::make_unique<AppRouter>(*auth_, *update_);
    // Nothing is read until the first use, on the database worker.
    db_ = std::make_unique<AppDb>(AppDb::defaultPath());
    sync_ = std::make_unique<SyncService>(*api_, *auth_, *db_, storage.prefs(), plugins_.connectivity());
    printer_ = std::make_unique<PrinterService>(storage.prefs(), plugins_.bleCentral());
    cart_ = std::make_unique<CartProvider>(*auth_, *db_, *settings_, *sync_, *api_, storage.prefs());

    theme_ = std::make_unique<AppTheme>(*settings_);
    translator_ = std::make_unique<StringTranslator>();
    applyLanguage();
    connect(settings_.get(), &SettingsController::changed, this, &ZarivoApp::applyLanguage);

    QString version;
    if (const PackageInfo *info = plugins_.packageInfo())
        version = info->version();
    if (version.isEmpty())
        version = QStringLiteral("1.0.0");
    context_ = std::make_unique<AppContext>(
        AppContext::Services{*settings_, *api_, *auth_, *update_, *router_, *sync_, *printer_, *theme_, *cart_}, version);
    context_->setCameraScanner(plugins_.cameraScanner());
    context_->setDb(db_.get());
    connect(auth_.get(), &AuthProvider::changed, context_.get(), [this] { context_->setReady(auth_->ready()); });
    // Every change of the signed-in state (re)starts synchronisation while signed in.
    connect(auth_.get(), &AuthProvider::changed, this, &ZarivoApp::startSyncWhenSignedIn);

    start();
}

ZarivoApp::~ZarivoApp()
{
    QCoreApplication::removeTranslator(translator_.get());
    // The services live as long as the program; when the root goes earlier (tests, a closed
    // window), let a running synchronisation finish so that none of its steps outlives them.
    disconnect(auth_.get(), nullptr, this, nullptr);
    QElapsedTimer waited;
    waited.start();
    while (sync_->busy() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void ZarivoApp::start()
{
    // The saved printer comes back in the background; nothing waits for it.
    printer_->requestReconnect();
    auto run = [](ZarivoApp *self) -> QCoro::Task<> {
        co_await self->auth_->init();
        self->update_->setCurrent(self->auth_->appVersion().value_or(QStringLiteral("1.0.0")));
        auto check = self->update_->check();
        Q_UNUSED(check);
        self->startSyncWhenSignedIn();
    };
    QCoro::connect(run(this), this, [] {});
}

void ZarivoApp::startSyncWhenSignedIn()
{
    if (auth_->ready() && auth_->signedIn())
        QCoro::connect(sync_->start(), this, [] {});
}

QUrl ZarivoApp::rootUrl()
{
    return QUrl(QStringLiteral("qrc:/Zarivo/App/Main.qml"));
}

void ZarivoApp::applyLanguage()
{
    const QString lang = settings_->lang();
    if (api_)
        api_->setLanguage(lang);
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
