// Feeds arbitrary bytes, read as a JSON document, to the record readers. A reader may
// accept the record or throw DecodeError; anything else (another exception, a crash,
// undefined behaviour, a record that does not survive its own writer) is a fault.

#include "core/errors.h"
#include "core/json.h"
#include "core/jsoncursor.h"
#include "models/appuser.h"
#include "models/cashsession.h"
#include "models/category.h"
#include "models/comandalayout.h"
#include "models/comanderapreferences.h"
#include "models/invoiceseries.h"
#include "models/printerconfig.h"
#include "models/product.h"
#include "models/salesreport.h"
#include "models/taxtype.h"
#include "models/thermalprinter.h"
#include "models/tpvopenorder.h"
#include "models/tpvspace.h"
#include "models/tpvtable.h"
#include "models/tpvterminal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_json_records: %s\n", what);
    std::abort();
}

template <typename Record> void read(const QJsonObject &object)
{
    try {
        (void)Record::fromJson(object);
    } catch (const DecodeError &) {
    }
}

// Records with a writer: what was read must read back the same from what it writes.
template <typename Record> void roundTrip(const QJsonObject &object, const char *name)
{
    try {
        const Record record = Record::fromJson(object);
        if (!(Record::fromJson(record.toJson()) == record))
            fail(name);
    } catch (const DecodeError &) {
    }
}

void readObject(const QJsonObject &object)
{
    read<Product>(object);
    read<ProductCategory>(object);
    read<TaxType>(object);
    read<InvoiceSeriesLite>(object);
    read<TpvOpenOrder>(object);
    read<CashSession>(object);
    read<SuggestedOpeningCash>(object);
    read<AppUser>(object);
    read<ThermalPrinter>(object);
    read<TpvTable>(object);
    read<TpvSpace>(object);
    read<TpvTerminal>(object);
    roundTrip<ComandaLayout>(object, "ComandaLayout no sobrevive a su escritura");
    roundTrip<PrinterConfig>(object, "PrinterConfig no sobrevive a su escritura");
    roundTrip<EmployeePermissions>(object, "EmployeePermissions no sobrevive a su escritura");
    try {
        const ComanderaPreferences prefs = ComanderaPreferences::fromJson(object);
        if (prefs.gridColumns < ComanderaPreferences::kMinColumns ||
            prefs.gridColumns > ComanderaPreferences::kMaxColumns)
            fail("gridColumns fuera de 2..4");
        const QJsonObject written = QJsonDocument::fromJson(prefs.toJson()).object();
        if (!(ComanderaPreferences::fromJson(written) == prefs))
            fail("ComanderaPreferences no sobrevive a su escritura");
    } catch (const DecodeError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    // The body readers the services use: an object or a list, else DecodeError.
    try {
        (void)JsonReader::fromBody(body);
    } catch (const DecodeError &) {
    }
    try {
        (void)JsonReader::parseArray(body);
    } catch (const DecodeError &) {
    }

    // The sales listing's ticket reader walks the bytes itself, with no document between.
    JsonCursor cursor(QByteArrayView(body.constData(), body.size()));
    (void)ReportTicket::read(cursor, QDateTime(QDate(2026, 1, 1), QTime(12, 0)));

    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        readObject(document.object());
    } else if (document.isArray()) {
        // Listings arrive as arrays of records.
        for (const QJsonValue &item : document.array()) {
            if (item.isObject())
                readObject(item.toObject());
        }
    }
    return 0;
}
