#pragma once

#include "OmborBase.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <vector>

class ProductRowsModel;
class ShareSheet;

// The products tab: the catalogue with its stock in the selected store, search and filters,
// favourites, activation and the selection of price labels. Rows are the visible products.
class ProductsTabController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QAbstractListModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filterChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY filterChanged)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly WRITE setFavoritesOnly NOTIFY filterChanged)
    Q_PROPERTY(bool showInactive READ showInactive WRITE setShowInactive NOTIFY filterChanged)
    // {value, label}: "" for every category first, then the loaded categories in text order.
    Q_PROPERTY(QVariantList categories READ categories NOTIFY stateChanged)
    Q_PROPERTY(QString labelSize READ labelSize WRITE setLabelSize NOTIFY filterChanged)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY filterChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY stateChanged)
    // {value, label} of the label sizes, in the order offered.
    Q_PROPERTY(QVariantList labelSizes READ labelSizes CONSTANT)
    // A download of labels is running.
    Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)

public:
    static constexpr int maxLabels = 200;

    explicit ProductsTabController(QObject *parent = nullptr);
    ~ProductsTabController() override;

    [[nodiscard]] static QVariantList labelSizes();

    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();
    Q_INVOKABLE void toggleSelected(qint64 id);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void toggleFavorite(qint64 id);
    Q_INVOKABLE [[nodiscard]] bool isFavorite(qint64 id) const;
    // The product record as the server gave it, and its stock record in the store (null if none).
    Q_INVOKABLE [[nodiscard]] QVariantMap product(qint64 id) const;
    Q_INVOKABLE [[nodiscard]] QVariant stock(qint64 id) const;
    // The action sheet's second line: price, and stock with its average cost when there is some.
    Q_INVOKABLE [[nodiscard]] QString sheetLine(qint64 id) const;
    Q_INVOKABLE void setActive(qint64 id, bool active);
    QCoro::Task<> setActiveAsync(qint64 id, bool active);
    Q_INVOKABLE void labels();
    QCoro::Task<> labelsAsync();
    // The ids the labels are made for: the selection in its order, else every visible row.
    [[nodiscard]] QList<qint64> labelIds() const;
    // Given to saveAndOpen; the host's share sheet, when there is one.
    void setShareSheet(ShareSheet *sheet) { shareSheet_ = sheet; }

    [[nodiscard]] QAbstractListModel *rows() const;
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QString search() const { return search_; }
    void setSearch(const QString &text);
    [[nodiscard]] QString category() const { return category_; }
    void setCategory(const QString &category);
    [[nodiscard]] bool favoritesOnly() const { return favoritesOnly_; }
    void setFavoritesOnly(bool on);
    [[nodiscard]] bool showInactive() const { return showInactive_; }
    void setShowInactive(bool on);
    [[nodiscard]] QVariantList categories() const;
    [[nodiscard]] QString labelSize() const { return labelSize_; }
    void setLabelSize(const QString &size);
    [[nodiscard]] int selectionCount() const { return static_cast<int>(selection_.size()); }
    [[nodiscard]] int visibleCount() const { return static_cast<int>(visible_.size()); }
    [[nodiscard]] int totalCount() const { return static_cast<int>(products_.size()); }
    [[nodiscard]] bool downloading() const { return downloading_; }
    [[nodiscard]] bool isSelected(qint64 id) const { return selection_.contains(id); }

    struct Item {
        qint64 id = 0;
        QString name, barcode, category, unit, supplier, image;
        double price = 0;
        bool active = true;
        // name, barcode and category lower-cased, for the search.
        QString hay;
        Json raw;
    };
    struct StockInfo {
        qint64 id = 0;
        double qty = 0, low = 0, avg = 0;
        Json raw;
    };
    [[nodiscard]] const std::vector<Item> &items() const { return products_; }
    [[nodiscard]] const std::vector<int> &visible() const { return visible_; }
    [[nodiscard]] const StockInfo *stockOf(qint64 id) const;
    // Pill tone of a quantity against its level: "hard", "medium" or "easy".
    [[nodiscard]] static QString tone(double qty, double low);

Q_SIGNALS:
    void stateChanged();
    void filterChanged();
    void selectionChanged();
    // After every load, successful or not.
    void loaded();
    // The label file as it is handed to saveAndOpen.
    void labelsSaved(const QString &name, const QByteArray &bytes);

private:
    friend class ProductRowsModel;
    void refilter();
    [[nodiscard]] QString describeErrorText(const std::exception_ptr &e) const;

    ProductRowsModel *rows_;
    std::vector<Item> products_;
    QHash<qint64, int> byId_;
    QHash<qint64, StockInfo> stocks_;
    std::vector<int> visible_;
    QStringList categories_;
    bool loading_ = true;
    QString error_;
    QString search_;
    QString category_;
    bool favoritesOnly_ = false;
    bool showInactive_ = false;
    QString labelSize_ = QStringLiteral("A4-40");
    QList<qint64> selection_;
    bool downloading_ = false;
    quint64 generation_ = 0;
    ShareSheet *shareSheet_ = nullptr;
};
