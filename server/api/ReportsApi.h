#pragma once

#include "api/Api.h"
#include "outside/Telegram.h"

namespace zs {

// The owner's reports of one store (or of every store open to the caller): a period by days, the best and
// worst products, payments by day or month, and the statistics by month; each also as a workbook or a PDF.
Reply periodReport(DataStore &db, Request &req);
Reply productsReport(DataStore &db, Request &req);
Reply paymentsReport(DataStore &db, Request &req);
Reply paymentsReportSend(DataStore &db, Request &req, const TelegramSettings &telegram);
Reply statsReport(DataStore &db, Request &req);
// The workbook or PDF of the operations' daily report, when "export" is asked.
Reply dailyReportExport(DataStore &db, Request &req, const Json &report);

} // namespace zs
