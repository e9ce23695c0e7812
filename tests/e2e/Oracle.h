#pragma once

#include "Ledger.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// What the till's database file holds.
struct TillData {
    struct Op {
        QString id;
        QString type;
        Json payload;
        QString status;
        QString error;
    };
    // In push order.
    std::vector<Op> outbox;
    // By local number: the stored receipt object.
    std::map<QString, Json> receipts;
    // Server ids of customers made at the till → their client reference.
    QHash<qint64, QString> refOfId;
    std::map<std::pair<qint64, qint64>, qint64> stock;
};

// What the server's database holds, for the demo company.
struct ServerData {
    struct Line {
        qint64 product = 0;
        qint64 qty = 0; // thousandths
        qint64 price = 0; // tiyin, like every amount below
        qint64 discount = 0;
        qint64 total = 0;
    };
    struct Receipt {
        qint64 id = 0;
        QString number;
        QString localNumber;
        QString cashier;
        QString customer;
        // The sale operation whose result names this receipt; empty for one no operation made.
        QString opId;
        qint64 total = 0;
        qint64 discount = 0;
        std::vector<Line> lines;
        std::vector<std::pair<QString, qint64>> payments;
    };
    struct Customer {
        QString clientRef;
        QString name;
        CustomerMoney money;
    };
    struct Product {
        qint64 id = 0;
        QString unit;
        QString barcode;
        double price = 0;
    };
    qint64 company = 0;
    qint64 store = 0;
    std::vector<Receipt> receipts;
    std::map<std::pair<qint64, qint64>, qint64> stock;
    std::map<qint64, Customer> customers;
    std::vector<Product> products;
    QHash<QString, qint64> userIds;
    QHash<QString, int> syncOps;
    // Expense title → how many, and the first one's amount and user.
    QHash<QString, std::pair<int, qint64>> expenses;
};

// Read-only looks at a till's file and at the server's database (a file or a postgresql:// address);
// they throw when it cannot be read.
TillData readTill(const QString &path);
ServerData readServer(const QString &database);
// How many operations the server has applied.
int appliedOperations(const QString &database);

// The comparison of both sides after every outbox was drained.
struct Verdict {
    int sales = 0;
    int operations = 0;
    int lost = 0;
    int doubled = 0;
    int mismatched = 0;
    int errors = 0;
    // One readable line per finding: which receipt, operation, customer or product, which
    // field, what was expected and what was found.
    QStringList findings;
    // Rejection texts of the operations in "error", with how often each came.
    std::map<QString, int> errorTexts;
    // Which fields disagreed, and how often.
    std::map<QString, int> mismatchedFields;
};

// `start` is the server before the first sale; `reportedSales` (one set per till) and `reportedOps`
// are what the tills answered as done (a receipt number, an operation id), which must all be on
// their disks. Receipt numbers are a till's own: two tills may use the same ones.
Verdict compare(const ServerData &start, const std::vector<TillData> &tills, const ServerData &server,
                const std::vector<QSet<QString>> &reportedSales, const QSet<QString> &reportedOps);

// The tills' view of every customer's debt and balance: the server's start plus the effects of
// everything in their outboxes. Tills that share no customer may be taken in any order.
Ledger expectedLedger(const ServerData &start, const std::vector<TillData> &tills, const ServerData *server);
