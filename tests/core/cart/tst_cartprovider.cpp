/*
 * Runs one CartProvider through its whole cart and lookup behaviour against a real database. Each
 * test gets a fresh fixture from init() and drops it in cleanup(), so no cart, setting or row
 * carries over, not even between rows of a data table. A test seeds JSON rows, changes the
 * provider through cart(), and compares its getters with worked figures or with rows read straight
 * from the database. Database work is awaited before anything is checked, except where overlapping
 * tasks are the point.
 */
#include "CartFixture.h"

#include <QSignalSpy>

// The till's model on a real database: lines, carts, search, barcodes, customers and stock.
class TstCartProvider : public QObject {
    Q_OBJECT

    std::unique_ptr<CartFixture> f_;

    // Being const does not make the provider const, because a unique_ptr does not pass constness
    // on to what it points at. The reference is valid only between init() and cleanup().
    CartProvider &cart() const { return *f_->cart; }

    // Products by name: "Banan" is sold by weight, "Non" has a stock row, "Olma" has none.
    void seedShop()
    {
        // The barcodes are picked for scan(): "00123", "124" and "2200456" are the three ways an
        // item on a scale label can be matched. Only products 1 and 4 get stock rows, so the
        // others serve as untracked goods. Changing a price, quantity or cost here changes worked
        // figures in many tests.
        f_->seed(Json::array({CartFixture::product(1, "Non", "4780000000017", 4000),
                              CartFixture::product(2, "Banan", "00123", 25000, "KG"),
                              CartFixture::product(3, "Olma", "2200456", 18000, "KG"),
                              CartFixture::product(4, "Sut 1L", "124", 12300),
                              CartFixture::product(5, "Choy", "", 9000)}),
                 Json::array({CartFixture::stock(1, 10, 3000), CartFixture::stock(4, 2, 10000)}));
    }

    // Keeps the order the provider shows, so a single comparison checks both the filter and the
    // sorting.
    QStringList visibleNames() const
    {
        QStringList names;
        for (const Product &p : cart().visibleProducts())
            names << p.name;
        return names;
    }

    // Quantities in line order, which shows at once whether an add joined an existing line or made
    // a new one.
    QList<double> quantities() const
    {
        QList<double> out;
        for (const CartLine &l : cart().activeCart().lines)
            out << l.qty;
        return out;
    }

private Q_SLOTS:
    // Test mode moves the standard writable folders to separate test locations, so a run leaves
    // the user's own settings and data alone. It has to be on before the first fixture is built.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before every test function and again for every data row, and calls
    // cleanup() after each of them, even a failed one.
    void init() { f_ = std::make_unique<CartFixture>(); }
    void cleanup() { f_.reset(); }

    void loadReadsProductsStocksAndActiveCustomers()
    {
        // "Arpa" is sent second but expected first, which shows that products are held in name
        // order rather than in order of arrival or id. The customer with is_active false must not
        // be loaded at all.
        f_->seed(Json::array({CartFixture::product(1, "Non", "1", 4000), CartFixture::product(2, "Arpa", "2", 1000)}),
                 Json::array({CartFixture::stock(1, 3, 100)}),
                 Json::array({Json{{"id", 1}, {"name", "Ali"}, {"is_active", true}},
                              Json{{"id", 2}, {"name", "Vali"}, {"is_active", false}}}));
        QCOMPARE(cart().productCount(), 2);
        QCOMPARE(cart().products().front().name, QStringLiteral("Arpa"));
        QCOMPARE(cart().stocks().size(), 1);
        QCOMPARE(cart().customers().size(), size_t(1));
        QCOMPARE(cart().customers().front().name, QStringLiteral("Ali"));
    }

    void heldProductsAreTheStoredOnes_data()
    {
        // Names the single change the test makes to its base rows. "plain" and "shared" match no
        // branch there and leave the rows as built.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("barcode"); // looked up after the load
        QTest::addColumn<qint64>("found");    // -1: none

        QTest::newRow("plain product") << "plain" << "4781" << qint64(1);
        QTest::newRow("no barcode at all") << "nullBarcode" << "" << qint64(-1);
        QTest::newRow("an empty barcode finds nothing") << "emptyBarcode" << "" << qint64(-1);
        QTest::newRow("picture kept for its row only") << "image" << "4782" << qint64(2);
        QTest::newRow("quick slot kept") << "quickSlot" << "4783" << qint64(3);
        QTest::newRow("category and supplier shared by rows") << "shared" << "4784" << qint64(4);
        QTest::newRow("non-Latin name") << "cyrillic" << "4785" << qint64(5);
        QTest::newRow("unknown barcode") << "plain" << "4789" << qint64(-1);
        QTest::newRow("a barcode's prefix is not the barcode") << "plain" << "478" << qint64(-1);
    }

    // What the till holds, packed, gives back every field as the file holds it, whatever the row
    // carries, and finds each barcode.
    void heldProductsAreTheStoredOnes()
    {
        QFETCH(QString, field);
        QFETCH(QString, barcode);
        QFETCH(qint64, found);
        Json products = Json::array();
        // Products 1 to 5 get the barcodes 4781 to 4785. Units and categories alternate between
        // two values and the supplier is the same throughout, so several rows carry equal strings
        // and a mix-up between rows would show.
        for (int i = 1; i <= 5; ++i) {
            Json p = CartFixture::product(i, "Mahsulot " + std::to_string(i), "478" + std::to_string(i), 1000 * i,
                                          i % 2 ? "DONA" : "KG");
            p["category"] = i % 2 ? "Ichimlik" : "Non";
            p["supplier"] = "Baraka";
            products.push_back(p);
        }
        // The sixth product is the one without a usable barcode. The two barcode variants alter
        // it, while the other variants alter one of the first five by position: products[1] is id
        // 2, products[2] is id 3 and products[4] is id 5.
        Json extra = CartFixture::product(6, "Oddiy", "", 500);
        if (field == QLatin1String("nullBarcode"))
            extra["barcode"] = nullptr;
        else if (field == QLatin1String("emptyBarcode"))
            extra["barcode"] = "";
        else if (field == QLatin1String("image"))
            products[1]["image_data"] = "data:image/png;base64,iVBORw0KGgo=";
        else if (field == QLatin1String("quickSlot"))
            products[2]["quick_slot"] = 7;
        else if (field == QLatin1String("cyrillic"))
            products[4]["name"] = "Ёгурт «Шоколад»";
        products.push_back(extra);
        f_->seed(products, Json::array({CartFixture::stock(2, 4.5, 3000)}));

        // Read directly from the database as the reference. The comparison covers order as well as
        // content, since both sides are matched position by position.
        const std::vector<Product> stored = awaitTask(f_->db->activeProducts());
        QCOMPARE(cart().products().size(), stored.size());
        QCOMPARE(cart().products().toVector() == stored, true);
        // Checks the accessors that return one field by position, apart from the whole rows
        // compared above.
        for (size_t i = 0; i < stored.size(); ++i) {
            QCOMPARE(cart().products().id(i), stored[i].id);
            QCOMPARE(cart().products().name(i), stored[i].name);
            QCOMPARE(cart().products().sellPrice(i), stored[i].sellPrice);
            QCOMPARE(cart().products().unit(i), stored[i].unit);
            QCOMPARE(cart().products().imageData(i), stored[i].imageData);
        }
        // byBarcode() gives a position in the held products, or a negative number for none. The
        // position depends on name order, so it is turned into an id before comparing, and the
        // sign is tested first because a negative position would become a huge size_t.
        const int at = cart().catalogue().byBarcode(barcode);
        QCOMPARE(at < 0 ? qint64(-1) : cart().products().id(size_t(at)), found);

        const QHash<qint64, Stock> stocks = awaitTask(f_->db->stockMap(CartFixture::store));
        Stock held = cart().stocks().value(2);
        held.updatedAt = stocks.value(2).updatedAt; // never read at the till
        QCOMPARE(held == stocks.value(2), true);
        // Product 1 was seeded without a stock row. It must be absent from the map, and asking for
        // its value must give a default with quantity 0 instead of another row's figures.
        QVERIFY(!cart().stocks().contains(1));
        QCOMPARE(cart().stocks().value(1).qty, 0.0);
    }

    void concurrentLoadsJoinAndEndWithTheLatestData()
    {
        f_->seed(Json::array({CartFixture::product(1, "Non", "1", 4000)}));
        // Puts the database ahead of what the provider holds. Without a change since the last
        // load, the first load below would have nothing to read and no signal would be counted.
        awaitTask(f_->db->upsertProducts(Json::array({CartFixture::product(2, "Arpa", "2", 1000)})));
        // Created after seeding, so the reload caused by the seed is not counted.
        QSignalSpy reloads(&cart(), &CartProvider::productsChanged);
        auto first = cart().load();
        auto second = cart().load();
        // Lands while the first load reads.
        auto write = f_->db->upsertProducts(Json::array({CartFixture::product(3, "Olma", "3", 2000)}));
        auto third = cart().load();
        // The newest request is awaited first and the oldest last, so the result must not depend
        // on the order of waiting. All the tasks are finished before the count is taken, so no
        // read can still be under way.
        awaitTask(std::move(third));
        awaitTask(std::move(write));
        awaitTask(std::move(second));
        awaitTask(std::move(first));
        // Product 3 was written after the first load had begun. It can be relied on only because
        // the second and third requests share one further read that starts after the running one.
        QCOMPARE(cart().productCount(), 3);
        // Three requests while one runs cost two reads, not three.
        QCOMPARE(reloads.count(), 2);
    }

    void loadReadsAgainOnlyAfterAChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reads");
        QTest::newRow("nothing changed") << "none" << false;
        // Queueing an operation writes to the database too, but to no table the provider holds, so
        // it must not cost a reload.
        QTest::newRow("only the outbox changed") << "outbox" << false;
        QTest::newRow("a pulled product") << "product" << true;
        QTest::newRow("a pulled stock row") << "stock" << true;
        QTest::newRow("a stock adjustment") << "adjust" << true;
        QTest::newRow("a pulled customer") << "customer" << true;
        QTest::newRow("everything cleared") << "clear" << true;
    }

    void loadReadsAgainOnlyAfterAChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, reads);
        seedShop();
        QSignalSpy reloads(&cart(), &CartProvider::productsChanged);
        // The change goes to the database behind the provider's back. What the provider holds
        // stays as it was until load() is called below.
        if (change == QLatin1String("outbox"))
            awaitTask(f_->sync->queueOp(QStringLiteral("expense.create"), Json{{"amount", "1000"}}));
        else if (change == QLatin1String("product"))
            awaitTask(f_->db->upsertProducts(Json::array({CartFixture::product(9, "Uzum", "9", 9000)})));
        else if (change == QLatin1String("stock"))
            awaitTask(f_->db->upsertStocks(Json::array({CartFixture::stock(1, 42, 100)})));
        else if (change == QLatin1String("adjust"))
            awaitTask(f_->db->adjustStock(CartFixture::store, 1, -2));
        else if (change == QLatin1String("customer"))
            awaitTask(f_->db->upsertCustomers(Json::array({Json{{"id", 5}, {"name", "Olim"}, {"is_active", true}}})));
        else if (change == QLatin1String("clear"))
            awaitTask(f_->db->clearAll());
        const std::vector<Product> before = cart().products().toVector();
        // Taken before the load, so it is still the seeded figure, 10. The cart is empty, so
        // nothing is subtracted from it.
        const std::optional<double> stockBefore = cart().stockLeft(1);
        awaitTask(cart().load());
        // productsChanged stands for a real read here: one signal when the tables changed, none
        // when load() found nothing new.
        QCOMPARE(reloads.count(), reads ? 1 : 0);
        // What the till holds is what the file holds, read again or not.
        const std::vector<Product> stored = awaitTask(f_->db->activeProducts());
        QCOMPARE(cart().products().toVector() == stored, true);
        if (!reads) {
            QCOMPARE(cart().products().toVector() == before, true);
            QCOMPARE(cart().stockLeft(1), stockBefore);
        }
        // The adjustment of -2 turns the seeded 10 into 8, and the pulled row below replaces the
        // figure with 42 outright.
        if (change == QLatin1String("adjust"))
            QCOMPARE(cart().stockLeft(1), std::optional<double>(*stockBefore - 2));
        if (change == QLatin1String("stock"))
            QCOMPARE(cart().stockLeft(1), std::optional<double>(42));
    }

    void addingRoundsToThreeDecimals()
    {
        seedShop();
        const Product &banan = f_->productById(2);
        const Product &non = f_->productById(1);
        // Adding the same product twice gives one line with quantity 2. For "Banan", 0.1 + 0.2 is
        // 0.30000000000000004 in binary floating point, and rounding to three decimals brings it
        // back to 0.3.
        cart().add(non);
        cart().add(non);
        cart().add(banan, 0.1);
        cart().add(banan, 0.2);
        QCOMPARE(cart().activeCart().lines.size(), 2);
        QCOMPARE(quantities(), (QList<double>{2.0, 0.3}));
        QCOMPARE(cart().activeCart().lines[1].price, 25000.0);
        QCOMPARE(cart().activeCart().lines[1].unit, QStringLiteral("KG"));

        // 0.12345 is cut to grams, 0.123, so setQty() rounds just as add() does.
        cart().setQty(1, 0.12345);
        QCOMPARE(cart().activeCart().lines[1].qty, 0.123);
        // A quantity of zero removes the line. "Banan" then moves from index 1 to index 0, which
        // is why the negative quantity below is also aimed at index 0.
        cart().setQty(0, 0);
        QCOMPARE(cart().activeCart().lines.size(), 1);
        cart().setQty(0, -1);
        QVERIFY(!cart().hasLines());
    }

    void discountsAreClampedAndTotalsNeverNegative()
    {
        seedShop();
        cart().add(f_->productById(1), 2); // 8000
        cart().add(f_->productById(4));    // 12300
        // The line is worth 2 × 4000 = 8000, so a discount of 10000 is held down to 8000, and -5
        // is raised to 0.
        cart().setLineDiscount(0, 10000);
        QCOMPARE(cart().activeCart().lines[0].discount, 8000.0);
        QCOMPARE(cart().activeCart().lines[0].amount(), 0.0);
        cart().setLineDiscount(0, -5);
        QCOMPARE(cart().activeCart().lines[0].discount, 0.0);
        // With the line discounts back at 0 the lines sum to 8000 + 12300 = 20300, and the cart
        // discount cannot exceed that.
        cart().setCartDiscount(50000, QStringLiteral("do'st"));
        QCOMPARE(cart().discount(), 20300.0);
        QCOMPARE(cart().total(), 0.0);
        QCOMPARE(cart().discountNote(), QStringLiteral("do'st"));
        // A later price change does not re-clamp the line discount.
        cart().setLineDiscount(1, 300);
        // The line now sums to 100 against a stored discount of 300. The amount stops at 0 instead
        // of going to -200, while the stored discount stays 300.
        cart().setPrice(1, 100);
        QCOMPARE(cart().activeCart().lines[1].discount, 300.0);
        QCOMPARE(cart().activeCart().lines[1].amount(), 0.0);

        cart().clear();
        QVERIFY(!cart().hasLines());
        QCOMPARE(cart().discount(), 0.0);
        QCOMPARE(cart().discountNote(), QString());
    }

    void linesOutOfRangeAreIgnored()
    {
        seedShop();
        cart().add(f_->productById(1));
        // Index 0 is the only valid one. The calls try an index far past the end, a negative one
        // and one just past the end, and each must leave the line as it is.
        cart().setQty(5, 3);
        cart().setPrice(-1, 3);
        cart().remove(1);
        QCOMPARE(quantities(), (QList<double>{1.0}));
    }

    void closingCarts_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("activeBefore");
        QTest::addColumn<int>("countAfter");
        QTest::addColumn<int>("activeAfter");
        QTest::addColumn<int>("markerAfter"); // lines in the active cart afterwards = its old index + 1

        // Closing the only cart keeps it with its goods. Otherwise the cart before the closed one
        // becomes active, and closing index 0 leaves index 0 active, which by then is the next
        // cart.
        QTest::newRow("only cart stays") << 1 << 0 << 1 << 0 << 1;
        QTest::newRow("index 2 of 3 activates 1") << 3 << 2 << 2 << 1 << 2;
        QTest::newRow("index 0 of 2 keeps 0, the former second") << 2 << 0 << 1 << 0 << 2;
        QTest::newRow("index 1 of 3 activates 0") << 3 << 1 << 2 << 0 << 1;
    }

    void closingCarts()
    {
        QFETCH(int, open);
        QFETCH(int, activeBefore);
        seedShop();
        // Cart i holds i + 1 lines, so that each cart can be recognised.
        for (int i = 0; i < open; ++i) {
            // The provider starts with one open cart, so newCart() is needed only from the second
            // on. It also makes the new cart active, so the adds below go into it.
            if (i > 0)
                cart().newCart();
            // Takes different products, because adding one twice would only raise a quantity and
            // the line count would no longer identify the cart.
            for (int n = 0; n <= i; ++n)
                cart().add(cart().products()[size_t(n)]);
        }
        QCOMPARE(cart().active(), open - 1);
        cart().switchCart(activeBefore);
        cart().closeCart();
        QTEST(cart().cartCount(), "countAfter");
        QTEST(cart().active(), "activeAfter");
        QTEST(int(cart().activeCart().lines.size()), "markerAfter");
    }

    void newCartsStartEmptyAndKeepTheirOwnCustomer()
    {
        seedShop();
        // A second seed adds to the first, so the products stay available. The customer has no
        // is_active field and still counts as active.
        f_->seed(Json::array(), Json::array(), Json::array({Json{{"id", 11}, {"name", "Ali"}}}));
        cart().add(f_->productById(1));
        cart().setCustomer(cart().customers().front());
        cart().newCart();
        QVERIFY(!cart().hasLines());
        QVERIFY(!cart().hasCustomer());
        cart().switchCart(0);
        QCOMPARE(cart().customerName(), QStringLiteral("Ali"));
        // cartSizes() counts lines per cart, so the second cart shows 0.
        QCOMPARE(cart().cartSizes(), (QList<int>{1, 0}));
        cart().switchCart(7); // no such cart
        QCOMPARE(cart().active(), 0);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("favOnly");
        QTest::addColumn<QStringList>("expected");

        // Favourites: Sut 1L (4) and Choy (5).
        QTest::newRow("everything, favourites first, name order within")
            << "" << false << QStringList{"Choy", "Sut 1L", "Banan", "Non", "Olma", "Ёгурт"};
        QTest::newRow("favourites only") << "" << true << QStringList{"Choy", "Sut 1L"};
        // Three names contain "o". The filter would leave only "Choy", but a typed search covers
        // the whole shop, and the favourite merely comes first.
        QTest::newRow("a search ignores the favourites filter") << "o" << true << QStringList{"Choy", "Non", "Olma"};
        QTest::newRow("name, any case, trimmed") << "  NO " << false << QStringList{"Non"};
        QTest::newRow("barcode prefix") << "478" << false << QStringList{"Non"};
        QTest::newRow("barcode must be a prefix") << "0000017" << false << QStringList{};
        // The filter gives way to any text that is not empty, even a space. That space trims to
        // nothing and so matches every product, which leaves the full list.
        QTest::newRow("a blank text is no filter, and not empty for favOnly")
            << " " << true << QStringList{"Choy", "Sut 1L", "Banan", "Non", "Olma", "Ёгурт"};
        QTest::newRow("Cyrillic lower-casing") << "ЁГ" << false << QStringList{"Ёгурт"};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(bool, favOnly);
        seedShop();
        f_->seed(Json::array({CartFixture::product(6, "Ёгурт", "", 7000)}));
        // The ids are stored as strings, and 999 belongs to no product, so a stale favourite must
        // be skipped. No load follows, so the list has to pick up the setting by itself.
        f_->settings->set(PrefKeys::favorites, QStringList{"5", "4", "999"});
        cart().setQuery(query);
        // toggleFav() flips the filter, which is off in a fresh fixture, so one call turns it on.
        if (favOnly)
            cart().toggleFav();
        QTEST(visibleNames(), "expected");
    }

    void searchShowsAtMost200()
    {
        Json many = Json::array();
        // Ids run from 100 to 549 and names from "Mahsulot 1000" to "Mahsulot 1449". All the
        // numbers have four digits, so name order and id order are the same.
        for (int i = 0; i < 450; ++i)
            many.push_back(CartFixture::product(100 + i, "Mahsulot " + std::to_string(1000 + i), "", 10));
        f_->seed(many);
        f_->settings->set(PrefKeys::favorites, QStringList{"549"}); // the last by name
        cart().setQuery(QStringLiteral("mahsulot"));
        const QList<Product> shown = cart().visibleProducts();
        // The favourite must be moved to the front before the list is cut, or the last product by
        // name would be lost. It takes one of the 200 places, leaving 199 for ids 100 to 298.
        QCOMPARE(shown.size(), CartProvider::maxVisible);
        QCOMPARE(shown.front().id, qint64(549));
        QCOMPARE(shown[1].id, qint64(100));
        QCOMPARE(shown.back().id, qint64(298));
    }

    void scan_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("product"); // 0: nothing found
        QTest::addColumn<double>("qty");

        // 22 | 00123 item | 01234 value | check digit
        QTest::newRow("weight: item code as written") << "weight" << "2" << "2200123012345" << qint64(2) << 1.234;
        // The same label read as a price: 1234 / 25000 = 0.04936, rounded to 0.049.
        QTest::newRow("price: value over the selling price") << "price" << "2" << "2200123012345" << qint64(2) << 0.049;
        // No barcode equals "00124", so the zeros are dropped and "124" finds "Sut 1L". The value
        // 00500 gives 0.5.
        QTest::newRow("weight: item code without leading zeros") << "weight" << "2" << "2200124005001" << qint64(4) << 0.5;
        // Here the product's own barcode holds the leading 22 as well: "2200456" is the first
        // seven characters of the label, and 00750 gives 0.75.
        QTest::newRow("weight: first seven characters") << "weight" << "2" << "2200456007501" << qint64(3) << 0.75;
        QTest::newRow("the check digit is not examined") << "weight" << "2" << "2200123012340" << qint64(2) << 1.234;
        // The prefix decides only whether a code is a scale label. The item still starts at the
        // third character, so 00123 and 00200 give product 2 and 0.2.
        QTest::newRow("a longer prefix still reads from position 3") << "weight" << "22" << "2200123002000" << qint64(2) << 0.2;
        QTest::newRow("off: only whole barcodes") << "off" << "2" << "2200123012345" << qint64(0) << 0.0;
        QTest::newRow("zero value falls through to the whole barcode")
            << "weight" << "2" << "2200123000009" << qint64(7) << 1.0;
        QTest::newRow("unknown item falls through to the whole barcode")
            << "weight" << "2" << "2299999000019" << qint64(8) << 1.0;
        QTest::newRow("another prefix is a plain barcode") << "weight" << "2" << "4780000000017" << qint64(1) << 1.0;
        QTest::newRow("twelve digits are a plain barcode") << "weight" << "2" << "220012301234" << qint64(0) << 0.0;
        QTest::newRow("unknown code") << "weight" << "2" << "nope" << qint64(0) << 0.0;
    }

    void scan()
    {
        QFETCH(QString, mode);
        QFETCH(QString, prefix);
        QFETCH(QString, code);
        QFETCH(qint64, product);
        seedShop();
        // Both barcodes look like scale labels but cannot be sold as such: one carries the value
        // 00000, the other an item that does not exist. They are found only when the whole code is
        // tried afterwards, with quantity 1.
        f_->seed(Json::array({CartFixture::product(7, "Zero", "2200123000009", 500),
                              CartFixture::product(8, "Whole", "2299999000019", 700)}));
        f_->settings->set(PrefKeys::scaleMode, mode);
        f_->settings->set(PrefKeys::scalePrefix, prefix);
        const auto found = cart().scan(code);
        if (product == 0) {
            // A failed scan must leave the cart untouched as well as return nothing.
            QVERIFY(!found);
            QVERIFY(!cart().hasLines());
            return;
        }
        QVERIFY(found);
        // scan() both returns the product and puts it into the active cart, so the two are checked
        // against each other.
        QCOMPARE(found->id, product);
        QCOMPARE(cart().activeCart().lines.size(), 1);
        QCOMPARE(cart().activeCart().lines[0].productId, product);
        QTEST(cart().activeCart().lines[0].qty, "qty");
    }

    void scanPicksTheFirstProductInNameOrder()
    {
        // Two products share a barcode. "Ayron" comes before "Yogurt" by name and wins, although
        // its id is higher and it was sent later.
        f_->seed(Json::array({CartFixture::product(1, "Yogurt", "555", 1), CartFixture::product(2, "Ayron", "555", 1)}));
        QCOMPARE(cart().scan(QStringLiteral("555"))->id, qint64(2));
    }

    void customers()
    {
        f_->seed(Json::array(), Json::array(),
                 Json::array({Json{{"id", 11}, {"client_ref", "r-11"}, {"name", "Ali"}},
                              Json{{"id", 12}, {"name", "Vali"}}}));
        QVERIFY(!cart().currentCustomer());
        QVERIFY(!cart().customerRef());

        // A customer without a client reference is keyed by server id, and the reference sent with
        // a sale names that id.
        cart().setCustomer(cart().customers()[1]);
        QCOMPARE(cart().activeCart().customerKey, QStringLiteral("id:12"));
        QCOMPARE_JSON(*cart().customerRef(), Json({{"id", 12}}));

        // Offline: a customer only this device knows, attached by its client reference.
        const Customer created = awaitTask(cart().createCustomer(QStringLiteral("Gulnora"), QStringLiteral("+998901112233")));
        QVERIFY(!created.id);
        QVERIFY(created.localId > 0);
        cart().setCustomer(created);
        QCOMPARE(cart().activeCart().customerKey, QStringLiteral("ref:") + *created.clientRef);
        QCOMPARE_JSON(*cart().customerRef(), Json({{"client_ref", created.clientRef->toStdString()}}));
        // The new customer joins the held list at once, without a load.
        QCOMPARE(cart().customers().size(), size_t(3));

        const auto ops = f_->outbox(QStringLiteral("customer.create"));
        QCOMPARE(ops.size(), size_t(1));
        QCOMPARE_JSON(Json::parse(ops[0].payload.toStdString()),
                 Json({{"client_ref", created.clientRef->toStdString()}, {"name", "Gulnora"}, {"phone", "+998901112233"}}));

        // The pull gives it a server id; the cart keeps it by its reference.
        awaitTask(f_->db->customers().update(
            [&] {
                // Only the server id is set. The name and the client reference must survive, since
                // the cart finds the customer by that reference.
                CustomersCompanion c;
                c.id = std::optional<qint64>(40);
                return c;
            }(),
            Query::matching(R"("local_id" = ?)", {created.localId})));
        awaitTask(cart().load());
        QCOMPARE(cart().customerName(), QStringLiteral("Gulnora"));
        // The cart's key is still the client reference, but customerRef() prefers a server id as
        // soon as the customer has one.
        QCOMPARE_JSON(*cart().customerRef(), Json({{"id", 40}}));

        // A customer who is no longer loaded reads as none; the key stays.
        awaitTask(f_->db->customers().update(
            [] {
                CustomersCompanion c;
                c.isActive = false;
                return c;
            }(),
            Query::matching(R"("id" = ?)", {qint64(40)})));
        awaitTask(cart().load());
        QVERIFY(!cart().hasCustomer());
        QVERIFY(!cart().activeCart().customerKey.isEmpty());

        // No customer has the local id -1, and choosing it clears the key, unlike the inactive
        // customer above, whose key was kept.
        cart().setCustomerByLocalId(-1);
        QVERIFY(cart().activeCart().customerKey.isEmpty());
    }

    void stockFiguresAndExpectedProfit()
    {
        seedShop();
        cart().add(f_->productById(1), 3); // 3 × 4000, cost 3000
        cart().add(f_->productById(5), 2); // 2 × 9000, no stock row
        QCOMPARE(cart().inCart(1), 3.0);
        // What is left is the stock less what the active cart holds: 10 - 3 = 7. A product without
        // a stock row has no figure at all, which differs from having 0.
        QCOMPARE(*cart().stockLeft(1), 7.0);
        QVERIFY(!cart().stockLeft(5));
        QCOMPARE(*cart().costOf(1), 3000.0);
        QVERIFY(!cart().costOf(5));
        // This lowers the expected profit, while the cart discount set next does not. "Choy" has
        // no known cost, so its full 18000 counts as profit.
        cart().setLineDiscount(0, 1000);
        cart().setCartDiscount(500, QString());
        // (12000 − 1000 − 9000) + 18000; the cart discount is not subtracted.
        QCOMPARE(cart().expectedProfit(), 20000.0);
        const QVariantMap first = cart().lineMaps().front().toMap();
        QCOMPARE(first.value("stockLeft").toDouble(), 7.0);
        // The key is left out for untracked goods, so a reader of the map has to test for it
        // rather than take a missing figure as 0.
        QVERIFY(!cart().lineMaps()[1].toMap().contains("stockLeft"));
        // The cart now holds 13 against a stock of 10. Selling more than the stock is allowed and
        // shows as a negative figure.
        cart().add(f_->productById(1), 10);
        QCOMPARE(*cart().stockLeft(1), -3.0);
    }

    void everyChangeNotifies()
    {
        seedShop();
        QSignalSpy spy(&cart(), &CartProvider::changed);
        // Six calls follow and exactly six signals are expected, so a call that stays silent or
        // notifies twice fails the test.
        cart().add(f_->productById(1));
        cart().setQty(0, 2);
        cart().setQuery(QStringLiteral("n"));
        cart().toggleFav();
        cart().newCart();
        cart().closeCart();
        QCOMPARE(spy.count(), 6);
    }
};

// Runs the class with an event loop but without a GUI. The .moc include after it is needed because
// a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstCartProvider)
#include "tst_cartprovider.moc"
