/*
 * Defines the database schema as an ordered list of numbered steps, from 1 to 7, each a list of
 * SQL statements. Step 1 creates businesses, users, tokens and login failures. Step 2 adds the
 * bar's own tables: catalogue, premises, printers, tills, open orders, cash sessions and tickets.
 * Steps 3 to 7 add single columns, new tables and unique indexes on top of those. The list is
 * built once and handed out by reference, and nothing here applies it; whatever runs the steps
 * reads them in list order.
 */
#include "storage/migrations.h"

// Returns a reference to a function-local static. The language builds it once, on the first call,
// even if threads race to that call, and it lives until the program ends. Versions ascend one by
// one in list order, so the position of a step and its number agree. A new step goes at the end
// with the next number.
const QList<Migration> &schemaMigrations()
{
    // Some rules are enforced by the schema itself. The partial unique index on cash_sessions
    // wraps terminal_id in COALESCE because NULLs never collide in a unique index: without it, a
    // business could keep several open drawer sessions that have no terminal. For the same reason,
    // tickets_one_amendment lets any number of plain tickets keep a NULL amend_ticket_id. Step 6
    // runs each UPDATE before its index. For example, two spaces named "Terraza" with ids 3 and 9
    // become "Terraza" and "Terraza (9)", and the unique index can then be built without failing
    // on the old duplicates.
    static const QList<Migration> migrations{
        {1,
         {
             QStringLiteral("CREATE TABLE businesses ("
                            " id INTEGER PRIMARY KEY,"
                            " name TEXT NOT NULL,"
                            " nif_cif TEXT,"
                            " phone TEXT,"
                            " address TEXT,"
                            " postal_code TEXT,"
                            " city TEXT,"
                            " contact_email TEXT,"
                            " created_at INTEGER NOT NULL)"),
             // username is the e-mail address; tpv_permissions is a JSON object kept
             // as text so keys this server does not know survive a round trip.
             QStringLiteral("CREATE TABLE users ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " username TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                            " first_name TEXT NOT NULL DEFAULT '',"
                            " last_name TEXT NOT NULL DEFAULT '',"
                            " role TEXT NOT NULL CHECK (role IN ('owner', 'employee')),"
                            " enabled INTEGER NOT NULL DEFAULT 1,"
                            " password_hash TEXT NOT NULL,"
                            " tpv_permissions TEXT NOT NULL DEFAULT '{}',"
                            " created_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX users_business ON users(business_id)"),
             // Tokens are stored as SHA-256 digests only; times are UTC milliseconds.
             QStringLiteral("CREATE TABLE access_tokens ("
                            " token_hash TEXT PRIMARY KEY,"
                            " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                            " expires_at INTEGER NOT NULL,"
                            " created_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX access_tokens_user ON access_tokens(user_id)"),
             QStringLiteral("CREATE TABLE refresh_tokens ("
                            " token_hash TEXT PRIMARY KEY,"
                            " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
                            " expires_at INTEGER NOT NULL,"
                            " created_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX refresh_tokens_user ON refresh_tokens(user_id)"),
             QStringLiteral("CREATE TABLE login_failures ("
                            " id INTEGER PRIMARY KEY,"
                            " username TEXT NOT NULL COLLATE NOCASE,"
                            " failed_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX login_failures_username ON login_failures(username, failed_at)"),
         }},
        // The bar itself: catalogue, premises, printers, tills, open orders, tickets and cash.
        // Money is stored as REAL euros rounded to cents where it is a result (ticket totals);
        // times are UTC milliseconds.
        {2,
         {
             QStringLiteral("CREATE TABLE tax_types ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " name TEXT NOT NULL,"
                            " rate REAL NOT NULL)"),
             QStringLiteral("CREATE INDEX tax_types_business ON tax_types(business_id)"),
             // quick_notes is a JSON array of texts.
             QStringLiteral("CREATE TABLE categories ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " name TEXT NOT NULL,"
                            " description TEXT,"
                            " color TEXT NOT NULL DEFAULT '#2563eb',"
                            " allow_combination INTEGER NOT NULL DEFAULT 0,"
                            " combine_with_category_id INTEGER REFERENCES categories(id) ON DELETE SET NULL,"
                            " quick_notes TEXT NOT NULL DEFAULT '[]',"
                            " sort_order INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX categories_business ON categories(business_id)"),
             // price is the net unit price; the public price follows from the tax type.
             QStringLiteral("CREATE TABLE products ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " name TEXT NOT NULL,"
                            " description TEXT,"
                            " price REAL NOT NULL,"
                            " tax_type_id INTEGER REFERENCES tax_types(id) ON DELETE SET NULL,"
                            " category_id INTEGER REFERENCES categories(id) ON DELETE SET NULL,"
                            " active INTEGER NOT NULL DEFAULT 1,"
                            " stock INTEGER NOT NULL DEFAULT 0,"
                            " type_service INTEGER NOT NULL DEFAULT 0,"
                            " barcode TEXT,"
                            " created_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX products_business ON products(business_id)"),
             QStringLiteral("CREATE TABLE product_images ("
                            " product_id INTEGER PRIMARY KEY REFERENCES products(id) ON DELETE CASCADE,"
                            " content_type TEXT NOT NULL,"
                            " data BLOB NOT NULL)"),
             QStringLiteral("CREATE TABLE spaces ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " name TEXT NOT NULL,"
                            " color TEXT NOT NULL DEFAULT '#2563eb',"
                            " sort_order INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX spaces_business ON spaces(business_id)"),
             // A space with tables cannot go: the service refuses with a message first,
             // and the missing ON DELETE keeps the data safe if it ever did not.
             QStringLiteral("CREATE TABLE dining_tables ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " space_id INTEGER NOT NULL REFERENCES spaces(id),"
                            " name TEXT NOT NULL,"
                            " capacity INTEGER,"
                            " sort_order INTEGER NOT NULL DEFAULT 0,"
                            " status TEXT NOT NULL DEFAULT 'FREE' CHECK (status IN ('FREE', 'OCCUPIED')))"),
             QStringLiteral("CREATE INDEX dining_tables_business ON dining_tables(business_id)"),
             QStringLiteral("CREATE INDEX dining_tables_space ON dining_tables(space_id)"),
             QStringLiteral("CREATE TABLE thermal_printers ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " name TEXT NOT NULL,"
                            " ip_address TEXT NOT NULL,"
                            " port INTEGER NOT NULL,"
                            " paper_width TEXT NOT NULL CHECK (paper_width IN ('MM58', 'MM80')),"
                            " is_default INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX thermal_printers_business ON thermal_printers(business_id)"),
             QStringLiteral("CREATE TABLE printer_categories ("
                            " printer_id INTEGER NOT NULL REFERENCES thermal_printers(id) ON DELETE CASCADE,"
                            " category_id INTEGER NOT NULL REFERENCES categories(id) ON DELETE CASCADE,"
                            " position INTEGER NOT NULL,"
                            " PRIMARY KEY (printer_id, category_id))"),
             QStringLiteral("CREATE TABLE invoice_series ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " name TEXT NOT NULL,"
                            " prefix TEXT NOT NULL DEFAULT '',"
                            " type TEXT NOT NULL CHECK (type IN ('TICKET', 'INVOICE')),"
                            " current_number INTEGER NOT NULL DEFAULT 1)"),
             QStringLiteral("CREATE INDEX invoice_series_business ON invoice_series(business_id)"),
             QStringLiteral("CREATE TABLE document_tax_preferences ("
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " document_type TEXT NOT NULL CHECK (document_type IN ('TICKET', 'INVOICE')),"
                            " tax_type_id INTEGER REFERENCES tax_types(id) ON DELETE SET NULL,"
                            " PRIMARY KEY (business_id, document_type))"),
             QStringLiteral("CREATE TABLE payment_methods ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " method_name TEXT NOT NULL,"
                            " active INTEGER NOT NULL DEFAULT 1,"
                            " sort_order INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX payment_methods_business ON payment_methods(business_id)"),
             QStringLiteral("CREATE TABLE user_preferences ("
                            " user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,"
                            " comandera TEXT)"),
             QStringLiteral("CREATE TABLE terminals ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " name TEXT NOT NULL,"
                            " ticket_series_id INTEGER REFERENCES invoice_series(id) ON DELETE SET NULL,"
                            " active INTEGER NOT NULL DEFAULT 1,"
                            " sort_order INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX terminals_business ON terminals(business_id)"),
             QStringLiteral("CREATE TABLE terminal_printers ("
                            " terminal_id INTEGER NOT NULL REFERENCES terminals(id) ON DELETE CASCADE,"
                            " printer_id INTEGER NOT NULL REFERENCES thermal_printers(id) ON DELETE CASCADE,"
                            " position INTEGER NOT NULL,"
                            " PRIMARY KEY (terminal_id, printer_id))"),
             QStringLiteral("CREATE TABLE open_orders ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " table_id INTEGER NOT NULL UNIQUE REFERENCES dining_tables(id),"
                            " next_round INTEGER NOT NULL DEFAULT 1,"
                            " created_at INTEGER NOT NULL,"
                            " updated_at INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX open_orders_business ON open_orders(business_id)"),
             QStringLiteral("CREATE TABLE open_order_lines ("
                            " id INTEGER PRIMARY KEY,"
                            " order_id INTEGER NOT NULL REFERENCES open_orders(id) ON DELETE CASCADE,"
                            " description TEXT NOT NULL,"
                            " product_id INTEGER,"
                            " quantity INTEGER NOT NULL CHECK (quantity > 0),"
                            " unit_price REAL NOT NULL,"
                            " vat_rate REAL NOT NULL,"
                            " note TEXT,"
                            " sent_to_kitchen INTEGER NOT NULL DEFAULT 0,"
                            " round_number INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX open_order_lines_order ON open_order_lines(order_id)"),
             // One open session per terminal; sessions without a terminal are the
             // business's own drawer.
             QStringLiteral("CREATE TABLE cash_sessions ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " terminal_id INTEGER REFERENCES terminals(id),"
                            " status TEXT NOT NULL CHECK (status IN ('OPEN', 'CLOSED')),"
                            " opened_at INTEGER NOT NULL,"
                            " opened_by INTEGER REFERENCES users(id) ON DELETE SET NULL,"
                            " opening_cash REAL NOT NULL,"
                            " opening_notes TEXT NOT NULL DEFAULT '',"
                            " closed_at INTEGER,"
                            " closed_by INTEGER REFERENCES users(id) ON DELETE SET NULL,"
                            " counted_cash REAL,"
                            " expected_cash REAL,"
                            " cash_difference REAL,"
                            " closing_notes TEXT)"),
             QStringLiteral("CREATE UNIQUE INDEX cash_sessions_one_open"
                            " ON cash_sessions(business_id, COALESCE(terminal_id, 0)) WHERE status = 'OPEN'"),
             QStringLiteral("CREATE INDEX cash_sessions_terminal ON cash_sessions(business_id, terminal_id)"),
             // (series_id, number) is unique: two charges can never share a number.
             QStringLiteral("CREATE TABLE tickets ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " series_id INTEGER NOT NULL REFERENCES invoice_series(id),"
                            " number INTEGER NOT NULL,"
                            " code TEXT NOT NULL,"
                            " issued_at INTEGER NOT NULL,"
                            " terminal_id INTEGER REFERENCES terminals(id),"
                            " cash_session_id INTEGER REFERENCES cash_sessions(id),"
                            " table_name TEXT,"
                            " user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,"
                            " payment_method TEXT NOT NULL,"
                            " total_base REAL NOT NULL,"
                            " total_tax REAL NOT NULL,"
                            " total_amount REAL NOT NULL,"
                            " amend_ticket_id INTEGER REFERENCES tickets(id),"
                            " UNIQUE (series_id, number))"),
             QStringLiteral("CREATE INDEX tickets_business_issued ON tickets(business_id, issued_at)"),
             QStringLiteral("CREATE INDEX tickets_session ON tickets(cash_session_id)"),
             QStringLiteral("CREATE TABLE ticket_lines ("
                            " id INTEGER PRIMARY KEY,"
                            " ticket_id INTEGER NOT NULL REFERENCES tickets(id) ON DELETE CASCADE,"
                            " product_id INTEGER,"
                            " description TEXT NOT NULL,"
                            " quantity INTEGER NOT NULL,"
                            " unit_price REAL NOT NULL,"
                            " vat_rate REAL NOT NULL,"
                            " total_with_vat REAL NOT NULL)"),
             QStringLiteral("CREATE INDEX ticket_lines_ticket ON ticket_lines(ticket_id)"),
             QStringLiteral("CREATE TABLE ticket_taxes ("
                            " ticket_id INTEGER NOT NULL REFERENCES tickets(id) ON DELETE CASCADE,"
                            " rate REAL NOT NULL,"
                            " taxable_base REAL NOT NULL,"
                            " tax_amount REAL NOT NULL,"
                            " PRIMARY KEY (ticket_id, rate))"),
         }},
        // Administrators: employees with the owner's powers over the business.
        {3,
         {
             QStringLiteral("ALTER TABLE users ADD COLUMN administrator INTEGER NOT NULL DEFAULT 0"),
         }},
        // The log-in back-off per user name and client address, in the database so that
        // every server process on it counts the same failures.
        {4,
         {
             QStringLiteral("CREATE TABLE login_backoff ("
                            " pair_key TEXT PRIMARY KEY,"
                            " failures INTEGER NOT NULL,"
                            " last_failure_at INTEGER NOT NULL,"
                            " blocked_until INTEGER NOT NULL DEFAULT 0)"),
             QStringLiteral("CREATE INDEX login_backoff_last ON login_backoff(last_failure_at)"),
         }},
        // The answers to rounds sent with an Idempotency-Key, in the database so that a retry
        // reaching any server process on it is answered once. The key is the header's bytes
        // read as Latin-1; the body is the JSON answer.
        {5,
         {
             QStringLiteral("CREATE TABLE idempotency_keys ("
                            " id INTEGER PRIMARY KEY,"
                            " business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,"
                            " idempotency_key TEXT NOT NULL,"
                            " answer_status INTEGER NOT NULL,"
                            " answer_body TEXT NOT NULL,"
                            " created_at INTEGER NOT NULL,"
                            " UNIQUE (business_id, idempotency_key))"),
             QStringLiteral("CREATE INDEX idempotency_keys_created ON idempotency_keys(created_at)"),
         }},
        // Rules that several server processes must not break between them, kept by the schema
        // as well as by the checks of each write. Names compare as NOCASE does (case folded
        // over all of Unicode on both engines; SQLite's indexes are rebuilt for it); names
        // already repeated before this step keep the first and number the others "(id)".
        // A ticket has at most one corrective ticket.
        {6,
         {
             QStringLiteral("REINDEX NOCASE"),
             QStringLiteral("UPDATE spaces SET name = name || ' (' || id || ')' WHERE EXISTS (SELECT 1"
                            " FROM spaces o WHERE o.business_id = spaces.business_id"
                            " AND o.name = spaces.name COLLATE NOCASE AND o.id < spaces.id)"),
             QStringLiteral(
                 "CREATE UNIQUE INDEX spaces_unique_name ON spaces(business_id, name COLLATE NOCASE)"),
             QStringLiteral("UPDATE dining_tables SET name = name || ' (' || id || ')' WHERE EXISTS (SELECT 1"
                            " FROM dining_tables o WHERE o.space_id = dining_tables.space_id"
                            " AND o.name = dining_tables.name COLLATE NOCASE AND o.id < dining_tables.id)"),
             QStringLiteral("CREATE UNIQUE INDEX dining_tables_unique_name ON dining_tables(space_id, name "
                            "COLLATE NOCASE)"),
             QStringLiteral("UPDATE categories SET name = name || ' (' || id || ')' WHERE EXISTS (SELECT 1"
                            " FROM categories o WHERE o.business_id = categories.business_id"
                            " AND o.name = categories.name COLLATE NOCASE AND o.id < categories.id)"),
             QStringLiteral("CREATE UNIQUE INDEX categories_unique_name ON categories(business_id, name "
                            "COLLATE NOCASE)"),
             QStringLiteral(
                 "UPDATE thermal_printers SET name = name || ' (' || id || ')' WHERE EXISTS (SELECT 1"
                 " FROM thermal_printers o WHERE o.business_id = thermal_printers.business_id"
                 " AND o.name = thermal_printers.name COLLATE NOCASE AND o.id < thermal_printers.id)"),
             QStringLiteral("CREATE UNIQUE INDEX thermal_printers_unique_name ON "
                            "thermal_printers(business_id, name COLLATE NOCASE)"),
             QStringLiteral("UPDATE terminals SET name = name || ' (' || id || ')' WHERE EXISTS (SELECT 1"
                            " FROM terminals o WHERE o.business_id = terminals.business_id"
                            " AND o.name = terminals.name COLLATE NOCASE AND o.id < terminals.id)"),
             QStringLiteral(
                 "CREATE UNIQUE INDEX terminals_unique_name ON terminals(business_id, name COLLATE NOCASE)"),
             QStringLiteral("CREATE UNIQUE INDEX tickets_one_amendment ON tickets(amend_ticket_id)"),
         }},
        // When each line of an open order was added by the server, and when the till says its
        // round was taken (a round queued through an outage arrives late); both epoch ms.
        // Lines from before this step have neither.
        {7,
         {
             QStringLiteral("ALTER TABLE open_order_lines ADD COLUMN added_at INTEGER"),
             QStringLiteral("ALTER TABLE open_order_lines ADD COLUMN taken_at INTEGER"),
         }},
    };
    // Callers get the same list, at the same address, on every call; they read it and must not
    // change it.
    return migrations;
}
