#pragma once

#include <QStringList>

// Every key the program keeps in the preferences store; nothing else writes a key.
namespace PrefKeys {
// User settings.
inline const QString lang = QStringLiteral("lang");
inline const QString theme = QStringLiteral("theme");
inline const QString apiBase = QStringLiteral("apiBase");
inline const QString receiptWidth = QStringLiteral("receiptWidth");
inline const QString receiptHeader = QStringLiteral("receiptHeader");
inline const QString receiptFooter = QStringLiteral("receiptFooter");
inline const QString autoPrint = QStringLiteral("autoPrint");
inline const QString currency = QStringLiteral("currency");
inline const QString showProfit = QStringLiteral("showProfit");
inline const QString askCash = QStringLiteral("askCash");
inline const QString displayRemote = QStringLiteral("displayRemote");
inline const QString scaleMode = QStringLiteral("scaleMode");
inline const QString scalePrefix = QStringLiteral("scalePrefix");
inline const QString favorites = QStringLiteral("favorites");
// Open the cash drawer before the receipt of a sale paid partly in cash.
inline const QString drawerOnCash = QStringLiteral("drawerOnCash");

// Technical state of the services.
inline const QString apiCache = QStringLiteral("api.cache");
inline const QString me = QStringLiteral("me");
inline const QString stores = QStringLiteral("stores");
inline const QString storeId = QStringLiteral("storeId");
inline const QString deviceFp = QStringLiteral("device.fp");
inline const QString localSeq = QStringLiteral("localSeq");
inline const QString warmAt = QStringLiteral("warm.at");
inline const QString printerBtId = QStringLiteral("printer.bt.id");
inline const QString printerBtName = QStringLiteral("printer.bt.name");
inline const QString printerUsbVid = QStringLiteral("printer.usb.vid");
inline const QString printerUsbPid = QStringLiteral("printer.usb.pid");
inline const QString printerWinName = QStringLiteral("printer.win.name");
// Which printer gets the documents: "bt" (the default), "net" or "usb".
inline const QString printerKind = QStringLiteral("printer.kind");
inline const QString printerNetHost = QStringLiteral("printer.net.host");
inline const QString printerNetPort = QStringLiteral("printer.net.port");
// The device node of a printer the kernel holds (/dev/usb/lp0).
inline const QString printerUsbPath = QStringLiteral("printer.usb.path");
inline const QString statsMonths = QStringLiteral("statsMonths");
inline const QString b2bCart = QStringLiteral("b2bcart");

inline QStringList all()
{
    return {lang,         theme,         apiBase,      receiptWidth,  receiptHeader,
            receiptFooter, autoPrint,    currency,     showProfit,    askCash,
            displayRemote, scaleMode,    scalePrefix,  favorites,     apiCache,
            me,            stores,       storeId,      deviceFp,      localSeq,
            warmAt,        printerBtId,  printerBtName, printerUsbVid, printerUsbPid,
            printerWinName, statsMonths, b2bCart,    drawerOnCash,  printerKind,
            printerNetHost, printerNetPort, printerUsbPath};
}
} // namespace PrefKeys

// The one secure-store entry: the server token.
namespace SecureKeys {
inline const QString token = QStringLiteral("token");
}
