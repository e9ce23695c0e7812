#include "core/printer/WinPrinter.h"

#include "core/platform/PlatformError.h"
#include "core/platform/PreferencesStore.h"
#include "core/storage/PrefKeys.h"

#ifdef ZARIVO_HAVE_CUPS
#include <cups/cups.h>
#endif

#include <memory>

namespace {

#ifdef ZARIVO_HAVE_CUPS
struct DestFree {
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
struct InfoFree {
    void operator()(cups_dinfo_t *info) const { cupsFreeDestInfo(info); }
};

[[noreturn]] void fail(const QString &what)
{
    const QString why = QString::fromUtf8(cupsLastErrorString());
    throw PlatformError(why.isEmpty() ? what : what + QStringLiteral(": ") + why);
}

std::unique_ptr<cups_dest_t, DestFree> findQueue(const QString &name)
{
    if (name.trimmed().isEmpty())
        throw PlatformError(QStringLiteral("No printer queue chosen"));
    std::unique_ptr<cups_dest_t, DestFree> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.toUtf8().constData(), nullptr));
    if (!dest)
        fail(QStringLiteral("No printer queue %1").arg(name));
    return dest;
}
#endif

} // namespace

WinPrinter::WinPrinter(const PreferencesStore &prefs)
    : name_(prefs.value(PrefKeys::printerWinName).toString())
{
}

QStringList WinPrinter::queues()
{
    QStringList out;
#ifdef ZARIVO_HAVE_CUPS
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance)
            out << QString::fromUtf8(dests[i].name);
    cupsFreeDests(count, dests);
    out.sort();
    out.removeDuplicates();
#endif
    return out;
}

void WinPrinter::check(const QString &name)
{
#ifdef ZARIVO_HAVE_CUPS
    findQueue(name);
#else
    throw PlatformError(QStringLiteral("No print service on this platform (%1)").arg(name));
#endif
}

void WinPrinter::send(const QString &name, const QByteArray &bytes, const QString &title)
{
#ifdef ZARIVO_HAVE_CUPS
    const auto dest = findQueue(name);
    const std::unique_ptr<cups_dinfo_t, InfoFree> info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!info)
        fail(QStringLiteral("Printer queue %1 does not answer").arg(name));
    const QByteArray jobTitle = title.toUtf8();
    int job = 0;
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &job, jobTitle.constData(), 0, nullptr)
            >= IPP_STATUS_ERROR_BAD_REQUEST
        || job <= 0)
        fail(QStringLiteral("Printer queue %1 refused the job").arg(name));
    if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get(), job, jobTitle.constData(),
                              CUPS_FORMAT_RAW, 0, nullptr, 1)
        != HTTP_STATUS_CONTINUE)
        fail(QStringLiteral("Printer queue %1 refused the job").arg(name));
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
        cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get());
        fail(QStringLiteral("Printer queue %1 did not take the job").arg(name));
    }
    if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get()) >= IPP_STATUS_ERROR_BAD_REQUEST)
        fail(QStringLiteral("Printer queue %1 did not take the job").arg(name));
#else
    Q_UNUSED(bytes)
    Q_UNUSED(title)
    check(name);
#endif
}
