#include "shared/ui/DocumentPrinter.h"

#include "core/auth/AuthProvider.h"
#include "core/printer/EscPos.h"
#include "core/printer/PrinterService.h"
#include "core/settings/SettingsController.h"
#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/Toaster.h"

#include <QFontDatabase>
#include <QJSValue>

namespace {

QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

DocumentPrinter::DocumentPrinter(QObject *parent) : QObject(parent) {}

DocumentPrinter::~DocumentPrinter() = default;

void DocumentPrinter::setPrinter(PrinterService *printer)
{
    if (printer_ == printer)
        return;
    printer_ = printer;
    Q_EMIT servicesChanged();
}

void DocumentPrinter::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
}

void DocumentPrinter::setAuth(AuthProvider *auth)
{
    if (auth_ == auth)
        return;
    auth_ = auth;
    Q_EMIT servicesChanged();
}

QString DocumentPrinter::monoFamily()
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : {QStringLiteral("Menlo"), QStringLiteral("Courier")})
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

ReportLayouts::Facts DocumentPrinter::facts() const
{
    if (settings_ && auth_)
        return ReportLayouts::Facts::from(*settings_, *auth_);
    ReportLayouts::Facts facts;
    facts.s = S(settings_ ? settings_->lang() : QStringLiteral("uz"));
    facts.header = facts.company = QStringLiteral("Zarivo");
    facts.now = QDateTime::currentDateTime();
    return facts;
}

std::optional<double> DocumentPrinter::countedCashOf(const QVariant &input)
{
    QVariant value = input;
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    if (!value.isValid() || value.isNull() || value.metaType() == QMetaType::fromType<std::nullptr_t>())
        return std::nullopt;
    if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return std::nullopt;
    return Fmt::toDouble(value);
}

QString DocumentPrinter::t(const char *key) const
{
    return facts().s.t(QString::fromLatin1(key));
}

void DocumentPrinter::toast(const QString &message, const QString &kind)
{
    if (Toaster *toaster = Toaster::of(this))
        toaster->show(message, kind);
}

void DocumentPrinter::run(QCoro::Task<> task)
{
    QCoro::connect(quietly(std::move(task)), this, [] {});
}

void DocumentPrinter::done()
{
    busy_ = false;
    Q_EMIT changed();
    Q_EMIT finished();
}

QCoro::Task<> DocumentPrinter::printOrShow(RLines lines, QString title)
{
    QPointer<DocumentPrinter> self(this);
    QPointer<PrinterService> printer(printer_);
    const int width = settings_ ? settings_->receiptWidth() : 58;
    const S s = facts().s;
    busy_ = true;
    Q_EMIT changed();

    if (printer && printer->isConnected()) {
        bool printed = false;
        std::optional<QString> failure;
        try {
            printed = co_await printer->printLines(lines, width);
        } catch (const std::exception &e) {
            failure = describeError(e, s);
        } catch (...) {
            failure = s.t(QStringLiteral("error"));
        }
        if (!self)
            co_return;
        if (printed) {
            toast(s.t(QStringLiteral("print")), QStringLiteral("ok"));
            done();
            co_return;
        }
        // The document is never lost: the preview follows the failure.
        if (failure)
            toast(*failure, QStringLiteral("err"));
    }
    previewTitle_ = title;
    previewText_ = EscPos::plain(lines, width);
    previewShown_ = true;
    Q_EMIT changed();
}

QCoro::Task<bool> DocumentPrinter::testPage()
{
    QPointer<PrinterService> printer(printer_);
    if (!printer || !printer->isConnected())
        co_return false;
    const RLines lines = ReportLayouts::testPage(facts());
    const int width = settings_ ? settings_->receiptWidth() : 58;
    co_return co_await printer->printLines(lines, width);
}

void DocumentPrinter::printNote(const QString &text)
{
    const RLines lines = ReportLayouts::note(facts(), text);
    if (lines.isEmpty())
        return;
    run(printOrShow(lines, t("printNote")));
}

void DocumentPrinter::printZReport(const QVariantMap &report, const QVariantList &expenses, const QVariant &countedCash,
                                   const QString &reportDate, const QString &note, bool isZ)
{
    const RLines lines =
        ReportLayouts::shiftReport(facts(), report, expenses, countedCashOf(countedCash), reportDate, note, isZ);
    run(printOrShow(lines, t(isZ ? "zReport" : "xReport")));
}

void DocumentPrinter::printTestPage()
{
    auto job = [](DocumentPrinter *self) -> QCoro::Task<> {
        QPointer<DocumentPrinter> guard(self);
        self->busy_ = true;
        Q_EMIT self->changed();
        bool printed = false;
        bool failed = false;
        try {
            printed = co_await self->testPage();
        } catch (...) {
            // The printer tab shows the failure on its error line.
            failed = true;
        }
        if (!guard)
            co_return;
        if (!failed) {
            if (printed) {
                guard->toast(guard->t("print"), QStringLiteral("ok"));
            } else {
                const QString error = guard->printer_ ? guard->printer_->lastErrorText() : QString();
                guard->toast(error.isEmpty() ? guard->t("printerFallback") : error, QStringLiteral("warn"));
            }
        }
        guard->done();
    };
    run(job(this));
}

void DocumentPrinter::closePreview()
{
    if (!previewShown_)
        return;
    previewShown_ = false;
    done();
}
