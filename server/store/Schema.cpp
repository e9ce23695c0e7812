/*
 * Brings a database, empty or in use, to the newest schema version. SQLite begins with the tables
 * of version 1 and passes through every later step; PostgreSQL begins with the tables of version 8
 * and passes through its own forms of the steps after that. The version reached is kept in the
 * database, in SQLite's user_version or in a schema_version table, and decides where the next
 * start resumes. SQLite files from before the sales sums also get those sums filled. All of it
 * counts on running inside one write transaction of the caller, and a schema change means a new
 * entry at the end of both step lists.
 */
#include "store/Schema.h"

#include "domain/Secrets.h"
#include "store/SalesSummary.h"

#include <array>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zs {

namespace {

// Steps from one schema version to the next: entry i turns version i + 1 into version i + 2.
// Append only; a data file in use must reach the newest version through every step.
constexpr const char *kDropNarrowIndexes = R"SQL(
DROP INDEX IF EXISTS receipts_customer;
DROP INDEX IF EXISTS receipt_lines_receipt;
DROP INDEX IF EXISTS receipt_payments_receipt;
)SQL";

// A kept answer belongs to the user who sent its key, names the request it answered and the rights it was given
// under. The answers kept before knew none of that, so they go: they were kept for a day at most.
constexpr const char *kRepliesByUser = R"SQL(
DROP TABLE idempotent_replies;
CREATE TABLE idempotent_replies(
  company_id INTEGER NOT NULL REFERENCES companies(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  idem_key TEXT NOT NULL,
  target TEXT NOT NULL,
  request_digest TEXT NOT NULL,
  rights TEXT NOT NULL,
  status INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, user_id, idem_key));
CREATE INDEX idempotent_replies_created ON idempotent_replies(created_at);
)SQL";

// The PostgreSQL form of the step above, with the same columns in the same order. Whole numbers
// are BIGINT because PostgreSQL's INTEGER has 32 bits where SQLite's holds 64. Dropping the table
// drops its index as well, which frees the name idempotent_replies_created for the new one. The
// new NOT NULL columns need no defaults, as the table starts empty. With user_id in the primary
// key, two users of a company may use the same idem_key without meeting each other's row. A change
// to one form has to be made in the other too.
constexpr const char *kPgRepliesByUser = R"SQL(
DROP TABLE idempotent_replies;
CREATE TABLE idempotent_replies(
  company_id BIGINT NOT NULL REFERENCES companies(id),
  user_id BIGINT NOT NULL REFERENCES users(id),
  idem_key TEXT NOT NULL,
  target TEXT NOT NULL,
  request_digest TEXT NOT NULL,
  rights TEXT NOT NULL,
  status BIGINT NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, user_id, idem_key));
CREATE INDEX idempotent_replies_created ON idempotent_replies(created_at);
)SQL";

// One text serves both databases, since each accepts this ALTER as it stands. The default is
// required: a NOT NULL column added to a table with rows needs a value for them, so every user
// already stored starts at 0.
constexpr const char *kPinFailures = "ALTER TABLE users ADD COLUMN pin_failures INTEGER NOT NULL DEFAULT 0;";

// SQLite's steps, ten entries for versions 2 to 11. Step 2 makes store_id optional in receipts and
// shifts by copying each table, dropping the old one and renaming the copy. Its INSERTs name no
// target columns, so the SELECT must follow the new table's column order; ids are copied, so
// receipt_lines still point at their receipts. The receipts indexes go with the old table and are
// made again. Later steps build on earlier ones: step 9 may drop the narrow indexes only because
// steps 7 and 8 made the wider ones, and step 10 replaces the table of step 3.
const char *const kMigrations[] = {
    // 2: the company's time zone decides its days; a company without stores still sells.
    R"SQL(
ALTER TABLE companies ADD COLUMN timezone TEXT NOT NULL DEFAULT 'Asia/Tashkent';
ALTER TABLE sync_ops ADD COLUMN pushed_by INTEGER;
CREATE TABLE receipts_v2(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER REFERENCES stores(id),
  number TEXT NOT NULL,
  local_number TEXT NOT NULL DEFAULT '',
  sold_at TEXT NOT NULL,
  day TEXT NOT NULL,
  user_id INTEGER REFERENCES users(id),
  customer_id INTEGER REFERENCES customers(id),
  total REAL NOT NULL,
  total_cost REAL NOT NULL,
  discount REAL NOT NULL DEFAULT 0,
  discount_note TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  UNIQUE (company_id, number));
INSERT INTO receipts_v2 SELECT id, company_id, store_id, number, local_number, sold_at, day, user_id, customer_id,
  total, total_cost, discount, discount_note, created_at FROM receipts;
DROP TABLE receipts;
ALTER TABLE receipts_v2 RENAME TO receipts;
CREATE INDEX receipts_store_day ON receipts(store_id, day);
CREATE INDEX receipts_customer ON receipts(customer_id);
CREATE INDEX receipts_company_day ON receipts(company_id, day);
CREATE TABLE shifts_v2(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER REFERENCES stores(id),
  date TEXT NOT NULL,
  expected_cash REAL NOT NULL,
  counted_cash REAL NOT NULL,
  diff REAL NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  closed_by INTEGER,
  closed_at TEXT NOT NULL,
  reopened_at TEXT,
  UNIQUE (store_id, date));
INSERT INTO shifts_v2 SELECT id, company_id, store_id, date, expected_cash, counted_cash, diff, note, closed_by,
  closed_at, reopened_at FROM shifts;
DROP TABLE shifts;
ALTER TABLE shifts_v2 RENAME TO shifts;
)SQL",
    // 3: first answers of creations a client may send twice.
    R"SQL(
CREATE TABLE idempotent_replies(
  company_id INTEGER NOT NULL REFERENCES companies(id),
  idem_key TEXT NOT NULL,
  target TEXT NOT NULL,
  status INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, idem_key));
CREATE INDEX idempotent_replies_created ON idempotent_replies(created_at);
)SQL",
    // 4: goods received from a supplier name their product, quantity and cost in the supplier's ledger.
    R"SQL(
ALTER TABLE supplier_ledger ADD COLUMN product_id INTEGER REFERENCES products(id);
ALTER TABLE supplier_ledger ADD COLUMN qty REAL NOT NULL DEFAULT 0;
ALTER TABLE supplier_ledger ADD COLUMN unit_cost REAL NOT NULL DEFAULT 0;
CREATE INDEX suppliers_company ON suppliers(company_id);
)SQL",
    // 5: partial returns of receipts, numbered per company.
    R"SQL(
ALTER TABLE companies ADD COLUMN return_seq INTEGER NOT NULL DEFAULT 0;
CREATE TABLE returns(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER REFERENCES stores(id),
  receipt_id INTEGER NOT NULL REFERENCES receipts(id),
  number TEXT NOT NULL,
  returned_at TEXT NOT NULL,
  day TEXT NOT NULL,
  total REAL NOT NULL,
  total_cost REAL NOT NULL,
  cash_refund REAL NOT NULL,
  qarz_reversed REAL NOT NULL,
  balans_reversed REAL NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  user_id INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL,
  UNIQUE (company_id, number));
CREATE INDEX returns_receipt ON returns(receipt_id);
CREATE INDEX returns_company_day ON returns(company_id, day);
CREATE TABLE return_lines(
  id INTEGER PRIMARY KEY,
  return_id INTEGER NOT NULL REFERENCES returns(id),
  receipt_line_id INTEGER NOT NULL REFERENCES receipt_lines(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  name_snapshot TEXT NOT NULL,
  qty REAL NOT NULL,
  unit_price REAL NOT NULL,
  unit_cost REAL NOT NULL,
  amount REAL NOT NULL);
CREATE INDEX return_lines_return ON return_lines(return_id);
CREATE INDEX return_lines_line ON return_lines(receipt_line_id);
CREATE INDEX stock_movements_company ON stock_movements(company_id, created_at);
CREATE INDEX expenses_company_day ON expenses(company_id, day);
CREATE INDEX cash_moves_company_day ON cash_moves(company_id, day);
)SQL",
    // 6: wholesale trade between producers and shops.
    R"SQL(
CREATE TABLE b2b_offers(
  id INTEGER PRIMARY KEY,
  producer_id INTEGER NOT NULL REFERENCES companies(id),
  product_id INTEGER NOT NULL UNIQUE REFERENCES products(id),
  wholesale_price REAL NOT NULL,
  min_qty REAL NOT NULL DEFAULT 1,
  region TEXT NOT NULL DEFAULT '',
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE INDEX b2b_offers_producer ON b2b_offers(producer_id);
CREATE TABLE b2b_partners(
  id INTEGER PRIMARY KEY,
  producer_id INTEGER NOT NULL REFERENCES companies(id),
  store_company_id INTEGER NOT NULL REFERENCES companies(id),
  credit_limit REAL NOT NULL DEFAULT 0,
  payment_days INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  balance REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE (producer_id, store_company_id));
CREATE INDEX b2b_partners_shop ON b2b_partners(store_company_id);
CREATE TABLE b2b_orders(
  id INTEGER PRIMARY KEY,
  number TEXT NOT NULL,
  producer_id INTEGER NOT NULL REFERENCES companies(id),
  store_company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER NOT NULL REFERENCES stores(id),
  ship_store_id INTEGER REFERENCES stores(id),
  status TEXT NOT NULL CHECK (status IN ('DRAFT', 'SUBMITTED', 'CONFIRMED', 'SHIPPED', 'RECEIVED', 'CANCELLED')),
  note TEXT NOT NULL DEFAULT '',
  total REAL NOT NULL,
  created_by INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL,
  submitted_at TEXT,
  confirmed_at TEXT,
  shipped_at TEXT,
  received_at TEXT,
  cancelled_at TEXT,
  updated_at TEXT NOT NULL);
CREATE INDEX b2b_orders_producer ON b2b_orders(producer_id, status);
CREATE INDEX b2b_orders_shop ON b2b_orders(store_company_id, status);
CREATE TABLE b2b_order_lines(
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES b2b_orders(id),
  offer_id INTEGER REFERENCES b2b_offers(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  product_name TEXT NOT NULL,
  barcode TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT 'DONA',
  qty REAL NOT NULL,
  unit_price REAL NOT NULL,
  line_total REAL NOT NULL);
CREATE INDEX b2b_order_lines_order ON b2b_order_lines(order_id);
CREATE TABLE b2b_ledger(
  id INTEGER PRIMARY KEY,
  producer_id INTEGER NOT NULL REFERENCES companies(id),
  store_company_id INTEGER NOT NULL REFERENCES companies(id),
  type TEXT NOT NULL CHECK (type IN ('INVOICE', 'PAYMENT', 'KORREKSIYA')),
  amount REAL NOT NULL,
  order_id INTEGER REFERENCES b2b_orders(id),
  note TEXT NOT NULL DEFAULT '',
  user_id INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL);
CREATE INDEX b2b_ledger_producer ON b2b_ledger(producer_id);
CREATE INDEX b2b_ledger_shop ON b2b_ledger(store_company_id);
)SQL",
    // 7: the reports read a store's days of receipts, their lines and payments from the indexes alone.
    R"SQL(
CREATE INDEX receipts_reports ON receipts(company_id, store_id, day, total, total_cost, discount);
CREATE INDEX receipt_lines_reports ON receipt_lines(receipt_id, product_id, qty, line_total, unit_cost, discount);
CREATE INDEX receipt_payments_reports ON receipt_payments(receipt_id, method, amount);
CREATE INDEX supplier_ledger_company_time ON supplier_ledger(company_id, happened_at);
)SQL",
    // 8: running sums of the sales for the reports of months and years (filled from the receipts on upgrade), and
    // a customer's receipts of a period found from the customer.
    // A receipt of a company without stores is summed under store 0.
    R"SQL(
CREATE TABLE sales_days(
  company_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  receipts INTEGER NOT NULL DEFAULT 0,
  revenue INTEGER NOT NULL DEFAULT 0,
  sold_cost INTEGER NOT NULL DEFAULT 0,
  discount INTEGER NOT NULL DEFAULT 0,
  line_discount INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, store_id, day));
CREATE TABLE sales_day_methods(
  company_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  method TEXT NOT NULL,
  amount INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, store_id, day, method));
CREATE TABLE sales_hours(
  company_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  utc_hour TEXT NOT NULL,
  receipts INTEGER NOT NULL DEFAULT 0,
  revenue INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, store_id, day, utc_hour));
CREATE TABLE sales_month_products(
  company_id INTEGER NOT NULL,
  store_id INTEGER NOT NULL,
  month TEXT NOT NULL,
  product_id INTEGER NOT NULL,
  qty INTEGER NOT NULL DEFAULT 0,
  revenue INTEGER NOT NULL DEFAULT 0,
  cost INTEGER NOT NULL DEFAULT 0,
  receipts INTEGER NOT NULL DEFAULT 0,
  returned_qty INTEGER NOT NULL DEFAULT 0,
  returned_revenue INTEGER NOT NULL DEFAULT 0,
  returned_cost INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, store_id, month, product_id));
CREATE INDEX receipts_customer_day ON receipts(customer_id, day, company_id, store_id, total);
)SQL",
    // 9: indexes that a wider one beginning with the same columns serves, written with every sale for nothing.
    kDropNarrowIndexes,
    // 10: a kept answer is its user's and its request's.
    kRepliesByUser,
    // 11: wrong PINs are counted where every server process sees them.
    kPinFailures,
};

// The first schema version that keeps the running sums of the sales.
constexpr int kSalesSummaryVersion = 8;

// Derived from the list, so appending a step raises the version by itself: ten entries give 1 + 10
// = 11. The 1 is kSchema, which exists before any step has run. Removing or merging entries would
// lower the number, and databases already marked with the higher one would then be refused.
constexpr int kSchemaVersion = 1 + static_cast<int>(std::size(kMigrations));

// The tables of version 1, which every new SQLite file starts from before all the steps run over
// it. It must stay as it is: if timezone were added to companies here, step 2 would fail on a new
// file with a duplicate column, while files in use would never see the edit. So it differs from
// the final schema on purpose, for example receipts.store_id is still NOT NULL here. User names
// are unique over the whole database, not per company. The seq columns of products, stocks and
// customers hold change numbers drawn from companies.change_seq and are indexed behind company_id.
const char *const kSchema = R"SQL(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE companies(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('STORE_NETWORK', 'PRODUCER')),
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  is_public INTEGER NOT NULL DEFAULT 0 CHECK (is_public IN (0, 1)),
  telegram_chat_id TEXT NOT NULL DEFAULT '',
  notify TEXT NOT NULL DEFAULT '{}',
  change_seq INTEGER NOT NULL DEFAULT 0,
  receipt_seq INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE TABLE stores(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  display_token TEXT UNIQUE,
  created_at TEXT NOT NULL);
CREATE INDEX stores_company ON stores(company_id);
CREATE TABLE users(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  username TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  pin_hash TEXT,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL CHECK (role IN ('OWNER', 'MANAGER', 'KASSIR', 'OMBORCHI', 'AGENT')),
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at TEXT NOT NULL);
CREATE INDEX users_company ON users(company_id);
CREATE TABLE user_stores(
  user_id INTEGER NOT NULL REFERENCES users(id),
  store_id INTEGER NOT NULL REFERENCES stores(id),
  PRIMARY KEY (user_id, store_id));
CREATE TABLE devices(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  fingerprint TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  platform TEXT NOT NULL DEFAULT '',
  app_version TEXT NOT NULL DEFAULT '',
  first_seen_at TEXT NOT NULL,
  last_seen_at TEXT NOT NULL,
  UNIQUE (company_id, fingerprint));
CREATE TABLE tokens(
  id INTEGER PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  user_id INTEGER NOT NULL REFERENCES users(id),
  device_id INTEGER REFERENCES devices(id),
  created_at TEXT NOT NULL,
  revoked_at TEXT);
CREATE INDEX tokens_user ON tokens(user_id);
CREATE TABLE products(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  barcode TEXT,
  unit TEXT NOT NULL DEFAULT 'DONA',
  category TEXT NOT NULL DEFAULT '',
  supplier TEXT NOT NULL DEFAULT '',
  sell_price REAL NOT NULL DEFAULT 0,
  image_data TEXT NOT NULL DEFAULT '',
  quick_slot INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  updated_at TEXT NOT NULL,
  seq INTEGER NOT NULL);
CREATE INDEX products_seq ON products(company_id, seq);
CREATE INDEX products_barcode ON products(company_id, barcode);
CREATE TABLE stocks(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER NOT NULL REFERENCES stores(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  qty REAL NOT NULL DEFAULT 0,
  avg_cost REAL NOT NULL DEFAULT 0,
  low_stock REAL NOT NULL DEFAULT 5,
  updated_at TEXT NOT NULL,
  seq INTEGER NOT NULL,
  UNIQUE (store_id, product_id));
CREATE INDEX stocks_seq ON stocks(company_id, seq);
CREATE TABLE customers(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  client_ref TEXT,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  debt REAL NOT NULL DEFAULT 0,
  balance REAL NOT NULL DEFAULT 0,
  debt_since TEXT,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  seq INTEGER NOT NULL,
  UNIQUE (company_id, client_ref));
CREATE INDEX customers_seq ON customers(company_id, seq);
CREATE TABLE customer_ledger(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  type TEXT NOT NULL,
  amount REAL NOT NULL,
  receipt_id INTEGER,
  receipt_number TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  user_id INTEGER,
  store_id INTEGER,
  happened_at TEXT NOT NULL);
CREATE INDEX customer_ledger_customer ON customer_ledger(customer_id);
CREATE TABLE suppliers(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  balance REAL NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at TEXT NOT NULL);
CREATE TABLE supplier_ledger(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  supplier_id INTEGER NOT NULL REFERENCES suppliers(id),
  type TEXT NOT NULL CHECK (type IN ('INVOICE', 'PAYMENT', 'KORREKSIYA')),
  amount REAL NOT NULL,
  store_id INTEGER,
  from_cash INTEGER NOT NULL DEFAULT 0,
  note TEXT NOT NULL DEFAULT '',
  user_id INTEGER,
  happened_at TEXT NOT NULL);
CREATE INDEX supplier_ledger_supplier ON supplier_ledger(supplier_id);
CREATE TABLE receipts(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER NOT NULL REFERENCES stores(id),
  number TEXT NOT NULL,
  local_number TEXT NOT NULL DEFAULT '',
  sold_at TEXT NOT NULL,
  day TEXT NOT NULL,
  user_id INTEGER REFERENCES users(id),
  customer_id INTEGER REFERENCES customers(id),
  total REAL NOT NULL,
  total_cost REAL NOT NULL,
  discount REAL NOT NULL DEFAULT 0,
  discount_note TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  UNIQUE (company_id, number));
CREATE INDEX receipts_store_day ON receipts(store_id, day);
CREATE INDEX receipts_customer ON receipts(customer_id);
CREATE TABLE receipt_lines(
  id INTEGER PRIMARY KEY,
  receipt_id INTEGER NOT NULL REFERENCES receipts(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  name_snapshot TEXT NOT NULL,
  unit TEXT NOT NULL DEFAULT 'DONA',
  qty REAL NOT NULL,
  unit_price REAL NOT NULL,
  discount REAL NOT NULL DEFAULT 0,
  unit_cost REAL NOT NULL DEFAULT 0,
  line_total REAL NOT NULL);
CREATE INDEX receipt_lines_receipt ON receipt_lines(receipt_id);
CREATE TABLE receipt_payments(
  id INTEGER PRIMARY KEY,
  receipt_id INTEGER NOT NULL REFERENCES receipts(id),
  method TEXT NOT NULL,
  amount REAL NOT NULL);
CREATE INDEX receipt_payments_receipt ON receipt_payments(receipt_id);
CREATE TABLE stock_movements(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER NOT NULL REFERENCES stores(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  type TEXT NOT NULL,
  qty_delta REAL NOT NULL,
  unit_cost REAL NOT NULL DEFAULT 0,
  note TEXT NOT NULL DEFAULT '',
  user_id INTEGER,
  receipt_id INTEGER,
  created_at TEXT NOT NULL);
CREATE INDEX stock_movements_store ON stock_movements(store_id, created_at);
CREATE TABLE expenses(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER REFERENCES stores(id),
  title TEXT NOT NULL,
  amount REAL NOT NULL,
  spent_at TEXT NOT NULL,
  day TEXT NOT NULL,
  user_id INTEGER,
  created_at TEXT NOT NULL);
CREATE INDEX expenses_store_day ON expenses(store_id, day);
CREATE TABLE cash_moves(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER,
  day TEXT NOT NULL,
  kind TEXT NOT NULL,
  amount REAL NOT NULL,
  ref_id INTEGER,
  created_at TEXT NOT NULL);
CREATE INDEX cash_moves_store_day ON cash_moves(store_id, day);
CREATE TABLE shifts(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  store_id INTEGER NOT NULL REFERENCES stores(id),
  date TEXT NOT NULL,
  expected_cash REAL NOT NULL,
  counted_cash REAL NOT NULL,
  diff REAL NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  closed_by INTEGER,
  closed_at TEXT NOT NULL,
  reopened_at TEXT,
  UNIQUE (store_id, date));
CREATE TABLE sync_ops(
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id),
  client_op_id TEXT NOT NULL,
  type TEXT NOT NULL,
  user_id INTEGER,
  result TEXT NOT NULL,
  applied_at TEXT NOT NULL,
  UNIQUE (company_id, client_op_id));
CREATE TABLE display_states(
  store_id INTEGER PRIMARY KEY REFERENCES stores(id),
  payload TEXT NOT NULL,
  updated_at TEXT NOT NULL);
)SQL";

// PostgreSQL starts at the schema of this version, made in one step; its later steps go to kPgMigrations, one
// for each entry of kMigrations past it, written for PostgreSQL (identity ids, BIGINT, DOUBLE PRECISION).
constexpr int kPgBaseVersion = 8;

// Stands for kSchema and steps 2 to 8 together, so companies already has timezone and return_seq,
// and the sales sums exist. It also still has what later steps remove: the narrow indexes and the
// idempotent_replies table keyed without a user. Databases in use never run it again, so a change
// belongs in a new step, not here. Tables stand after those they reference, because PostgreSQL
// checks a reference when the table is made. The round function is needed since PostgreSQL's own
// round with a digit count takes only numeric. Creating the citext extension requires a database
// user allowed to do so.
const char *const kPgSchema = R"SQL(
-- User names compare without case, as SQLite's NOCASE does.
CREATE EXTENSION IF NOT EXISTS citext;
-- SQLite's round(x, digits) of a double, halves away from zero.
CREATE FUNCTION round(DOUBLE PRECISION, INTEGER) RETURNS DOUBLE PRECISION
  LANGUAGE SQL IMMUTABLE STRICT AS 'SELECT round($1::numeric, $2)::double precision';
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE companies(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('STORE_NETWORK', 'PRODUCER')),
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  is_public BIGINT NOT NULL DEFAULT 0 CHECK (is_public IN (0, 1)),
  telegram_chat_id TEXT NOT NULL DEFAULT '',
  notify TEXT NOT NULL DEFAULT '{}',
  change_seq BIGINT NOT NULL DEFAULT 0,
  receipt_seq BIGINT NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  timezone TEXT NOT NULL DEFAULT 'Asia/Tashkent',
  return_seq BIGINT NOT NULL DEFAULT 0);
CREATE TABLE stores(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  address TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  is_active BIGINT NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  display_token TEXT UNIQUE,
  created_at TEXT NOT NULL);
CREATE INDEX stores_company ON stores(company_id);
CREATE TABLE users(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  username CITEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  pin_hash TEXT,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL CHECK (role IN ('OWNER', 'MANAGER', 'KASSIR', 'OMBORCHI', 'AGENT')),
  is_active BIGINT NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at TEXT NOT NULL);
CREATE INDEX users_company ON users(company_id);
CREATE TABLE user_stores(
  user_id BIGINT NOT NULL REFERENCES users(id),
  store_id BIGINT NOT NULL REFERENCES stores(id),
  PRIMARY KEY (user_id, store_id));
CREATE TABLE devices(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  user_id BIGINT NOT NULL REFERENCES users(id),
  fingerprint TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  platform TEXT NOT NULL DEFAULT '',
  app_version TEXT NOT NULL DEFAULT '',
  first_seen_at TEXT NOT NULL,
  last_seen_at TEXT NOT NULL,
  UNIQUE (company_id, fingerprint));
CREATE TABLE tokens(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  user_id BIGINT NOT NULL REFERENCES users(id),
  device_id BIGINT REFERENCES devices(id),
  created_at TEXT NOT NULL,
  revoked_at TEXT);
CREATE INDEX tokens_user ON tokens(user_id);
CREATE TABLE products(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  barcode TEXT,
  unit TEXT NOT NULL DEFAULT 'DONA',
  category TEXT NOT NULL DEFAULT '',
  supplier TEXT NOT NULL DEFAULT '',
  sell_price DOUBLE PRECISION NOT NULL DEFAULT 0,
  image_data TEXT NOT NULL DEFAULT '',
  quick_slot BIGINT,
  is_active BIGINT NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  updated_at TEXT NOT NULL,
  seq BIGINT NOT NULL);
CREATE INDEX products_seq ON products(company_id, seq);
CREATE INDEX products_barcode ON products(company_id, barcode);
CREATE TABLE stocks(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  store_id BIGINT NOT NULL REFERENCES stores(id),
  product_id BIGINT NOT NULL REFERENCES products(id),
  qty DOUBLE PRECISION NOT NULL DEFAULT 0,
  avg_cost DOUBLE PRECISION NOT NULL DEFAULT 0,
  low_stock DOUBLE PRECISION NOT NULL DEFAULT 5,
  updated_at TEXT NOT NULL,
  seq BIGINT NOT NULL,
  UNIQUE (store_id, product_id));
CREATE INDEX stocks_seq ON stocks(company_id, seq);
CREATE TABLE customers(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  client_ref TEXT,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  debt DOUBLE PRECISION NOT NULL DEFAULT 0,
  balance DOUBLE PRECISION NOT NULL DEFAULT 0,
  debt_since TEXT,
  is_active BIGINT NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  seq BIGINT NOT NULL,
  UNIQUE (company_id, client_ref));
CREATE INDEX customers_seq ON customers(company_id, seq);
CREATE TABLE customer_ledger(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  customer_id BIGINT NOT NULL REFERENCES customers(id),
  type TEXT NOT NULL,
  amount DOUBLE PRECISION NOT NULL,
  receipt_id BIGINT,
  receipt_number TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  user_id BIGINT,
  store_id BIGINT,
  happened_at TEXT NOT NULL);
CREATE INDEX customer_ledger_customer ON customer_ledger(customer_id);
CREATE TABLE suppliers(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  category TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  balance DOUBLE PRECISION NOT NULL DEFAULT 0,
  is_active BIGINT NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at TEXT NOT NULL);
CREATE TABLE supplier_ledger(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  supplier_id BIGINT NOT NULL REFERENCES suppliers(id),
  type TEXT NOT NULL CHECK (type IN ('INVOICE', 'PAYMENT', 'KORREKSIYA')),
  amount DOUBLE PRECISION NOT NULL,
  store_id BIGINT,
  from_cash BIGINT NOT NULL DEFAULT 0,
  note TEXT NOT NULL DEFAULT '',
  user_id BIGINT,
  happened_at TEXT NOT NULL,
  product_id BIGINT REFERENCES products(id),
  qty DOUBLE PRECISION NOT NULL DEFAULT 0,
  unit_cost DOUBLE PRECISION NOT NULL DEFAULT 0);
CREATE INDEX supplier_ledger_supplier ON supplier_ledger(supplier_id);
CREATE TABLE receipts(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  store_id BIGINT REFERENCES stores(id),
  number TEXT NOT NULL,
  local_number TEXT NOT NULL DEFAULT '',
  sold_at TEXT NOT NULL,
  day TEXT NOT NULL,
  user_id BIGINT REFERENCES users(id),
  customer_id BIGINT REFERENCES customers(id),
  total DOUBLE PRECISION NOT NULL,
  total_cost DOUBLE PRECISION NOT NULL,
  discount DOUBLE PRECISION NOT NULL DEFAULT 0,
  discount_note TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  UNIQUE (company_id, number));
CREATE INDEX receipts_store_day ON receipts(store_id, day);
CREATE INDEX receipts_customer ON receipts(customer_id);
CREATE INDEX receipts_company_day ON receipts(company_id, day);
CREATE TABLE shifts(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  store_id BIGINT REFERENCES stores(id),
  date TEXT NOT NULL,
  expected_cash DOUBLE PRECISION NOT NULL,
  counted_cash DOUBLE PRECISION NOT NULL,
  diff DOUBLE PRECISION NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  closed_by BIGINT,
  closed_at TEXT NOT NULL,
  reopened_at TEXT,
  UNIQUE (store_id, date));
CREATE INDEX receipts_reports ON receipts(company_id, store_id, day, total, total_cost, discount);
CREATE TABLE receipt_lines(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  receipt_id BIGINT NOT NULL REFERENCES receipts(id),
  product_id BIGINT NOT NULL REFERENCES products(id),
  name_snapshot TEXT NOT NULL,
  unit TEXT NOT NULL DEFAULT 'DONA',
  qty DOUBLE PRECISION NOT NULL,
  unit_price DOUBLE PRECISION NOT NULL,
  discount DOUBLE PRECISION NOT NULL DEFAULT 0,
  unit_cost DOUBLE PRECISION NOT NULL DEFAULT 0,
  line_total DOUBLE PRECISION NOT NULL);
CREATE INDEX receipt_lines_receipt ON receipt_lines(receipt_id);
CREATE TABLE receipt_payments(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  receipt_id BIGINT NOT NULL REFERENCES receipts(id),
  method TEXT NOT NULL,
  amount DOUBLE PRECISION NOT NULL);
CREATE INDEX receipt_payments_receipt ON receipt_payments(receipt_id);
CREATE TABLE stock_movements(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  store_id BIGINT NOT NULL REFERENCES stores(id),
  product_id BIGINT NOT NULL REFERENCES products(id),
  type TEXT NOT NULL,
  qty_delta DOUBLE PRECISION NOT NULL,
  unit_cost DOUBLE PRECISION NOT NULL DEFAULT 0,
  note TEXT NOT NULL DEFAULT '',
  user_id BIGINT,
  receipt_id BIGINT,
  created_at TEXT NOT NULL);
CREATE INDEX stock_movements_store ON stock_movements(store_id, created_at);
CREATE TABLE expenses(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  store_id BIGINT REFERENCES stores(id),
  title TEXT NOT NULL,
  amount DOUBLE PRECISION NOT NULL,
  spent_at TEXT NOT NULL,
  day TEXT NOT NULL,
  user_id BIGINT,
  created_at TEXT NOT NULL);
CREATE INDEX expenses_store_day ON expenses(store_id, day);
CREATE TABLE cash_moves(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  store_id BIGINT,
  day TEXT NOT NULL,
  kind TEXT NOT NULL,
  amount DOUBLE PRECISION NOT NULL,
  ref_id BIGINT,
  created_at TEXT NOT NULL);
CREATE INDEX cash_moves_store_day ON cash_moves(store_id, day);
CREATE TABLE sync_ops(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  client_op_id TEXT NOT NULL,
  type TEXT NOT NULL,
  user_id BIGINT,
  result TEXT NOT NULL,
  applied_at TEXT NOT NULL,
  pushed_by BIGINT,
  UNIQUE (company_id, client_op_id));
CREATE TABLE display_states(
  store_id BIGINT PRIMARY KEY REFERENCES stores(id),
  payload TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE TABLE idempotent_replies(
  company_id BIGINT NOT NULL REFERENCES companies(id),
  idem_key TEXT NOT NULL,
  target TEXT NOT NULL,
  status BIGINT NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, idem_key));
CREATE INDEX idempotent_replies_created ON idempotent_replies(created_at);
CREATE INDEX suppliers_company ON suppliers(company_id);
CREATE TABLE returns(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  company_id BIGINT NOT NULL REFERENCES companies(id),
  store_id BIGINT REFERENCES stores(id),
  receipt_id BIGINT NOT NULL REFERENCES receipts(id),
  number TEXT NOT NULL,
  returned_at TEXT NOT NULL,
  day TEXT NOT NULL,
  total DOUBLE PRECISION NOT NULL,
  total_cost DOUBLE PRECISION NOT NULL,
  cash_refund DOUBLE PRECISION NOT NULL,
  qarz_reversed DOUBLE PRECISION NOT NULL,
  balans_reversed DOUBLE PRECISION NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  user_id BIGINT REFERENCES users(id),
  created_at TEXT NOT NULL,
  UNIQUE (company_id, number));
CREATE INDEX returns_receipt ON returns(receipt_id);
CREATE INDEX returns_company_day ON returns(company_id, day);
CREATE TABLE return_lines(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  return_id BIGINT NOT NULL REFERENCES returns(id),
  receipt_line_id BIGINT NOT NULL REFERENCES receipt_lines(id),
  product_id BIGINT NOT NULL REFERENCES products(id),
  name_snapshot TEXT NOT NULL,
  qty DOUBLE PRECISION NOT NULL,
  unit_price DOUBLE PRECISION NOT NULL,
  unit_cost DOUBLE PRECISION NOT NULL,
  amount DOUBLE PRECISION NOT NULL);
CREATE INDEX return_lines_return ON return_lines(return_id);
CREATE INDEX return_lines_line ON return_lines(receipt_line_id);
CREATE INDEX stock_movements_company ON stock_movements(company_id, created_at);
CREATE INDEX expenses_company_day ON expenses(company_id, day);
CREATE INDEX cash_moves_company_day ON cash_moves(company_id, day);
CREATE TABLE b2b_offers(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  producer_id BIGINT NOT NULL REFERENCES companies(id),
  product_id BIGINT NOT NULL UNIQUE REFERENCES products(id),
  wholesale_price DOUBLE PRECISION NOT NULL,
  min_qty DOUBLE PRECISION NOT NULL DEFAULT 1,
  region TEXT NOT NULL DEFAULT '',
  is_active BIGINT NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE INDEX b2b_offers_producer ON b2b_offers(producer_id);
CREATE TABLE b2b_partners(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  producer_id BIGINT NOT NULL REFERENCES companies(id),
  store_company_id BIGINT NOT NULL REFERENCES companies(id),
  credit_limit DOUBLE PRECISION NOT NULL DEFAULT 0,
  payment_days BIGINT NOT NULL DEFAULT 0,
  is_active BIGINT NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  balance DOUBLE PRECISION NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE (producer_id, store_company_id));
CREATE INDEX b2b_partners_shop ON b2b_partners(store_company_id);
CREATE TABLE b2b_orders(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  number TEXT NOT NULL,
  producer_id BIGINT NOT NULL REFERENCES companies(id),
  store_company_id BIGINT NOT NULL REFERENCES companies(id),
  store_id BIGINT NOT NULL REFERENCES stores(id),
  ship_store_id BIGINT REFERENCES stores(id),
  status TEXT NOT NULL CHECK (status IN ('DRAFT', 'SUBMITTED', 'CONFIRMED', 'SHIPPED', 'RECEIVED', 'CANCELLED')),
  note TEXT NOT NULL DEFAULT '',
  total DOUBLE PRECISION NOT NULL,
  created_by BIGINT REFERENCES users(id),
  created_at TEXT NOT NULL,
  submitted_at TEXT,
  confirmed_at TEXT,
  shipped_at TEXT,
  received_at TEXT,
  cancelled_at TEXT,
  updated_at TEXT NOT NULL);
CREATE INDEX b2b_orders_producer ON b2b_orders(producer_id, status);
CREATE INDEX b2b_orders_shop ON b2b_orders(store_company_id, status);
CREATE TABLE b2b_order_lines(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  order_id BIGINT NOT NULL REFERENCES b2b_orders(id),
  offer_id BIGINT REFERENCES b2b_offers(id),
  product_id BIGINT NOT NULL REFERENCES products(id),
  product_name TEXT NOT NULL,
  barcode TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT 'DONA',
  qty DOUBLE PRECISION NOT NULL,
  unit_price DOUBLE PRECISION NOT NULL,
  line_total DOUBLE PRECISION NOT NULL);
CREATE INDEX b2b_order_lines_order ON b2b_order_lines(order_id);
CREATE TABLE b2b_ledger(
  id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  producer_id BIGINT NOT NULL REFERENCES companies(id),
  store_company_id BIGINT NOT NULL REFERENCES companies(id),
  type TEXT NOT NULL CHECK (type IN ('INVOICE', 'PAYMENT', 'KORREKSIYA')),
  amount DOUBLE PRECISION NOT NULL,
  order_id BIGINT REFERENCES b2b_orders(id),
  note TEXT NOT NULL DEFAULT '',
  user_id BIGINT REFERENCES users(id),
  created_at TEXT NOT NULL);
CREATE INDEX b2b_ledger_producer ON b2b_ledger(producer_id);
CREATE INDEX b2b_ledger_shop ON b2b_ledger(store_company_id);
CREATE INDEX receipt_lines_reports ON receipt_lines(receipt_id, product_id, qty, line_total, unit_cost, discount);
CREATE INDEX receipt_payments_reports ON receipt_payments(receipt_id, method, amount);
CREATE INDEX supplier_ledger_company_time ON supplier_ledger(company_id, happened_at);
CREATE TABLE sales_days(
  company_id BIGINT NOT NULL,
  store_id BIGINT NOT NULL,
  day TEXT NOT NULL,
  receipts BIGINT NOT NULL DEFAULT 0,
  revenue BIGINT NOT NULL DEFAULT 0,
  sold_cost BIGINT NOT NULL DEFAULT 0,
  discount BIGINT NOT NULL DEFAULT 0,
  line_discount BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, store_id, day));
CREATE TABLE sales_day_methods(
  company_id BIGINT NOT NULL,
  store_id BIGINT NOT NULL,
  day TEXT NOT NULL,
  method TEXT NOT NULL,
  amount BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, store_id, day, method));
CREATE TABLE sales_hours(
  company_id BIGINT NOT NULL,
  store_id BIGINT NOT NULL,
  day TEXT NOT NULL,
  utc_hour TEXT NOT NULL,
  receipts BIGINT NOT NULL DEFAULT 0,
  revenue BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, store_id, day, utc_hour));
CREATE TABLE sales_month_products(
  company_id BIGINT NOT NULL,
  store_id BIGINT NOT NULL,
  month TEXT NOT NULL,
  product_id BIGINT NOT NULL,
  qty BIGINT NOT NULL DEFAULT 0,
  revenue BIGINT NOT NULL DEFAULT 0,
  cost BIGINT NOT NULL DEFAULT 0,
  receipts BIGINT NOT NULL DEFAULT 0,
  returned_qty BIGINT NOT NULL DEFAULT 0,
  returned_revenue BIGINT NOT NULL DEFAULT 0,
  returned_cost BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, store_id, month, product_id));
CREATE INDEX receipts_customer_day ON receipts(customer_id, day, company_id, store_id, total);
)SQL";

// Entry i turns version kPgBaseVersion + i into kPgBaseVersion + i + 1. Append only.
constexpr std::array<const char *, 3> kPgMigrations{kDropNarrowIndexes, kPgRepliesByUser, kPinFailures};

// Today 8 + 3 = 11. With a twelfth version added to kMigrations alone, the sum would stay 11
// against 12 and the build would stop; otherwise the PostgreSQL loop in bringUpToDate would read
// past the end of kPgMigrations. Only the number of steps is compared, so whether two entries do
// the same work, and stand in the same order, is left to whoever writes them.
static_assert(kPgBaseVersion + static_cast<int>(kPgMigrations.size()) == kSchemaVersion,
              "each step of kMigrations needs its PostgreSQL form in kPgMigrations");

} // namespace

// The version this program was built for, not the one found in a database. The constant is private
// to this source file, so DataStore::schemaVersion gets it through here.
int Schema::version()
{
    return kSchemaVersion;
}

// Must run inside a write transaction, as DataStore::createSchema arranges. Both databases can
// roll back table changes, so a step that throws undoes the steps before it and the version mark
// with them, and the next start finds the database at its old version. Without the transaction, a
// failure halfway would leave tables changed under an old mark, and the next start would repeat
// steps such as ADD COLUMN that cannot run twice.
void Schema::bringUpToDate(Conn &c)
{
    // 0 stands for a database that has no schema yet; real versions begin at 1 on SQLite and at
    // kPgBaseVersion on PostgreSQL.
    int64_t version = 0;
    // The version has to be readable before any other table is known to exist, and each database
    // has its own place for it.
    if (c.postgres()) {
        // Runs at every start, hence IF NOT EXISTS. Selecting from the table first and creating it
        // on failure would not work, because an error makes PostgreSQL refuse the rest of the
        // transaction.
        c.run("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        // MAX over a table without rows yields NULL, and such a new database has to go on as
        // version 0.
        version = c.scalarInt("SELECT MAX(version) FROM schema_version").value_or(0);
    } else {
        // SQLite keeps this number in the file header and it is 0 in a new file, so there is no
        // table to create first. Setting it is part of the transaction, like any other change to
        // the file.
        version = c.scalarInt("PRAGMA user_version").value_or(0);
    }
    // The usual case at a start: nothing is altered and the sales sums are not built again.
    if (version == kSchemaVersion)
        return;
    // There are no steps backwards. A database at 12 would pass both loops untouched and then be
    // marked 11, and a newer program would later apply step 12 to it a second time. A negative
    // number is refused here as well, since it would index the step lists before their first
    // entry.
    if (version < 0 || version > kSchemaVersion)
        throw std::runtime_error("the database has schema version " + std::to_string(version)
                                 + ", newer than this program knows (" + std::to_string(kSchemaVersion) + ")");
    // This branch is complete in itself and never calls SalesSummary::rebuild. Its first schema
    // already holds the sums tables, empty like the receipts, so there are no older sales to add
    // up.
    if (c.postgres()) {
        // PostgreSQL starts from the schema as it stands at kPgBaseVersion.
        if (version == 0) {
            // Only for an empty database: the statements create tables without IF NOT EXISTS and
            // would fail on one that already has them.
            c.run(kPgSchema);
            // Written once, when the database is made, in the same transaction as its tables. No
            // step touches it, so the identity survives upgrades; DataStore reads it back after
            // this call and uses it to tell cursors of another database apart. A new value in an
            // existing database would make the cursors handed out so far look foreign.
            c.exec("INSERT INTO meta(key, value) VALUES ('file_id', ?)", randomHex(8));
            // Set to the version the tables now have, so the loop below begins with entry 0 of
            // kPgMigrations and a new database takes all three steps.
            version = kPgBaseVersion;
        }
        // Versions 1 to 7 have no PostgreSQL steps. For a database marked 5 the index would be 5 -
        // 8 = -3, which as size_t is a huge number far outside the array.
        if (version < kPgBaseVersion)
            throw std::runtime_error("unknown schema version " + std::to_string(version));
        // The array begins at the base version, so the base is subtracted: version 8 runs entry 0,
        // 9 runs entry 1, 10 runs entry 2, and at 11 the loop ends. A database marked 10 therefore
        // gets only the pin_failures column.
        for (; version < kSchemaVersion; ++version)
            c.run(kPgMigrations[static_cast<size_t>(version - kPgBaseVersion)]);
        // Delete and insert keep the table at one row, whether it was created a moment ago or held
        // an older version. The caller's transaction makes the two one change, so no other
        // connection sees the table empty between them.
        c.exec("DELETE FROM schema_version");
        c.exec("INSERT INTO schema_version(version) VALUES (?)", kSchemaVersion);
        return;
    }
    // A new file gets no short cut to the newest tables. It starts at version 1 and takes the same
    // steps as a file in use, so both end with the same schema.
    if (version == 0) {
        c.run(kSchema);
        // The row has to follow kSchema, which creates meta. As on PostgreSQL, it is written only
        // at creation and keeps its value through later upgrades.
        c.exec("INSERT INTO meta(key, value) VALUES ('file_id', ?)", randomHex(8));
        // kSchema is version 1, so the loop below starts with the first entry of kMigrations,
        // which leads to version 2.
        version = 1;
    }
    // Decided before the loop, which raises version to kSchemaVersion and would make the test
    // false every time. A file at 7 gives true, as it has sales but no sums tables; a file at 8 or
    // later gives false, as its sums were kept along with its sales. A new file also gives true,
    // and the rebuild then finds no receipts to add.
    const bool sumSales = version < kSalesSummaryVersion;
    // Entry version - 1 leads to version + 1: a file at 7 runs entry 6, which creates the sums
    // tables of version 8, and goes on up to entry 9, which leads to 11. The steps do not check
    // whether their work is already done, so a correct starting version is what keeps each from
    // running twice.
    for (; version < kSchemaVersion; ++version)
        c.run(kMigrations[version - 1]);
    // Waits for the whole loop instead of following step 8 directly. SalesSummary is written for
    // the newest schema, so its queries must find the tables as the last step leaves them. It
    // follows that no step after 8 can count on the sums being filled when an older file is
    // upgraded. On a file with many sales this is the long part of the upgrade, because it reads
    // every receipt and return one at a time.
    if (sumSales)
        SalesSummary::rebuild(c);
    c.run("PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

} // namespace zs
