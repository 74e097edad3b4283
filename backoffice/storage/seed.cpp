/*
 * Fills an empty database with two demo businesses. The first is a full tavern: six users, nine
 * product families with drawn pictures, three rooms of tables, two printers that split the
 * families between them, a ticket series and an invoice series, two tills, payment methods, some
 * tables already in service if asked, and weeks of sales. The second is a bare bar that only shows
 * businesses apart. seedDemo is the entry point: it does nothing once any business exists, takes
 * one timestamp, and runs every write inside db.transaction. Small helpers each wrap one INSERT,
 * and the ids they return link the later rows together.
 */
#include "storage/seed.h"

#include "domain/passwords.h"
#include "storage/database.h"
#include "storage/demosales.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

// One account to create. The password is plain text here and addUser stores only its hash. The
// permissions object becomes the user's tpv_permissions text, and it is empty for owners.
struct DemoUser
{
    QString username;
    QString password;
    QString firstName;
    QString lastName;
    QString role;
    bool enabled;
    QJsonObject permissions;
};

// fields must hold exactly seven strings, in the column order of the statement (name to
// contact_email). now is appended as created_at, filling the eighth placeholder. Returns the new
// business's id.
qint64 addBusiness(Database &db, const QStringList &fields, qint64 now)
{
    QVariantList values;
    for (const QString &field : fields)
        values.append(field);
    values.append(now);
    return db.insert(
        QStringLiteral("INSERT INTO businesses (name, nif_cif, phone, address, postal_code, city,"
                       " contact_email, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        values);
}

// Stores enabled as 1 or 0 and the permissions as compact JSON. For example, till(true, false,
// false) is written as {"tpv_articulos":false,"tpv_espacios":false,"tpv_usar":true}, because a
// QJsonObject keeps its keys sorted.
void addUser(Database &db, qint64 businessId, const DemoUser &user, qint64 now)
{
    db.insert(
        QStringLiteral("INSERT INTO users (business_id, username, first_name, last_name, role, enabled,"
                       " password_hash, tpv_permissions, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {businessId, user.username, user.firstName, user.lastName, user.role, user.enabled ? 1 : 0,
         Passwords::hash(user.password),
         QString::fromUtf8(QJsonDocument(user.permissions).toJson(QJsonDocument::Compact)), now});
}

// Builds the three till flags given to an employee. Extra keys can be inserted afterwards, as
// seedDemo does for one user.
QJsonObject till(bool usar, bool articulos, bool espacios)
{
    return QJsonObject{{QStringLiteral("tpv_usar"), usar},
                       {QStringLiteral("tpv_articulos"), articulos},
                       {QStringLiteral("tpv_espacios"), espacios}};
}

// Serialises an array as an array and anything else through toObject(). A string or a number
// therefore comes out as "{}", since toObject() returns an empty object for values that are not
// objects.
QString compact(const QJsonValue &value)
{
    return value.isArray()
               ? QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact))
               : QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// One category to create. Its position in the families list becomes sort_order, an empty
// description is stored as NULL, and the quick notes are stored as a JSON array.
struct Family
{
    QString name;
    QString color;
    QStringList quickNotes;
    QString description;
    // How its demo pictures look: a drink in a glass or a dish on a plate.
    bool drink;
};

// A catalogue entry. pvp is the counter price with VAT, and rate is a VAT percentage that must be
// one of the rates seeded in seedEsquinaBar so its tax type is found. family must name one of that
// function's families, because the family pointer looked up from it is dereferenced when a picture
// is drawn.
struct DemoProduct
{
    QString family;
    QString name;
    double pvp;
    double rate;
    bool picture = false;
    bool active = true;
    QString description = {};
};

// A small picture of a glass or a plate in the family's colour: enough for the till's
// product cards to show real images without shipping files.
QByteArray picture(const QColor &color, bool drink, int variant)
{
    // A QImage starts with undefined pixels. The opaque gradient below covers the whole 128 by 128
    // rectangle before anything else is drawn.
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 128);
    background.setColorAt(0, color.lighter(170));
    background.setColorAt(1, color.lighter(120));
    painter.fillRect(image.rect(), background);
    painter.setPen(Qt::NoPen);
    // Shifts the family's hue by 23 degrees per variant, wrapping at 360. Variant 2 is 46 degrees
    // away from variant 0, so neighbouring pictures differ.
    const QColor fill = QColor::fromHsv((color.hsvHue() + variant * 23) % 360, 160, 200);
    if (drink) {
        QPainterPath glass;
        glass.moveTo(40, 24);
        glass.lineTo(88, 24);
        glass.lineTo(80, 108);
        glass.lineTo(48, 108);
        glass.closeSubpath();
        painter.setBrush(QColor(255, 255, 255, 210));
        painter.drawPath(glass);
        // Clipping to the glass keeps the drink and its foam, which are drawn wider than the
        // glass, inside its outline.
        painter.setClipPath(glass);
        painter.setBrush(fill);
        // The fill level follows variant % 3. For variant 4 the drink starts at y = 50 and the
        // foam at y = 44; for variant 0 they start at 44 and 38.
        painter.drawRect(30, 44 + variant % 3 * 6, 70, 70);
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawRect(30, 38 + variant % 3 * 6, 70, 8);
    } else {
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawEllipse(QPointF(66, 70), 50, 46);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(64, 64), 50, 46);
        painter.setBrush(QColor(230, 230, 230));
        painter.drawEllipse(QPointF(64, 64), 36, 32);
        painter.setBrush(fill);
        // Draws 3 + variant % 3 blobs of food. Variant 5 gives 5 blobs. With x = 50 + (i·13 mod
        // 30) and y = 52 + (i·17 mod 26), their offsets are (0,0), (13,17), (26,8), (9,25) and
        // (22,16), so they scatter over the inner plate.
        for (int i = 0; i < 3 + variant % 3; ++i)
            painter.drawEllipse(QPointF(50 + (i * 13) % 30, 52 + (i * 17) % 26), 12, 10);
    }
    // Ends painting before the image is encoded, so the painter no longer holds the image when it
    // is saved.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    // Encodes the image as PNG into the byte array through an in-memory buffer; the bytes go
    // straight into product_images.data.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

qint64 addTaxType(Database &db, qint64 business, const QString &name, double rate)
{
    return db.insert(QStringLiteral("INSERT INTO tax_types (business_id, name, rate) VALUES (?, ?, ?)"),
                     {business, name, rate});
}

// Converts the VAT-included price to net and does not round it. For example, 2.20 at 10 % is
// stored as 2.20 / 1.10 = 2.0, and 16.00 at 21 % as about 13.2231. Stock and type_service start at
// 0. A null category leaves the product outside every family, and an empty description is stored
// as NULL.
qint64 addProduct(Database &db, qint64 business, const QString &name, double pvp, qint64 taxType, double rate,
                  const QVariant &category, bool active, const QString &description, qint64 now)
{
    // Bars price at the counter, VAT included; the catalogue keeps the net price.
    return db.insert(
        QStringLiteral("INSERT INTO products (business_id, name, description, price, tax_type_id,"
                       " category_id, active, stock, type_service, created_at)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, ?)"),
        {business, name, description.isEmpty() ? QVariant() : QVariant(description),
         pvp / (1.0 + rate / 100.0), taxType, category, active, now});
}

qint64 addSpace(Database &db, qint64 business, const QString &name, const QString &color, int order)
{
    return db.insert(
        QStringLiteral("INSERT INTO spaces (business_id, name, color, sort_order) VALUES (?, ?, ?, ?)"),
        {business, name, color, order});
}

// A null capacity, used for the stools at the bar, is stored as NULL, not as zero seats.
void addTable(Database &db, qint64 business, qint64 space, const QString &name, const QVariant &capacity,
              int order)
{
    db.insert(QStringLiteral("INSERT INTO dining_tables (business_id, space_id, name, capacity, sort_order)"
                             " VALUES (?, ?, ?, ?, ?)"),
              {business, space, name, capacity, order});
}

qint64 addPrinter(Database &db, qint64 business, const QString &name, quint16 port, bool isDefault,
                  const QList<qint64> &categories)
{
    const qint64 id =
        db.insert(QStringLiteral("INSERT INTO thermal_printers (business_id, name, ip_address, port,"
                                 " paper_width, is_default) VALUES (?, ?, '127.0.0.1', ?, 'MM80', ?)"),
                  {business, name, port, isDefault});
    for (qsizetype i = 0; i < categories.size(); ++i)
        db.exec(QStringLiteral(
                    "INSERT INTO printer_categories (printer_id, category_id, position) VALUES (?, ?, ?)"),
                {id, categories.at(i), static_cast<qint64>(i)});
    return id;
}

// current_number starts at 1, so the first number taken from the series is 1.
qint64 addSeries(Database &db, qint64 business, const QString &name, const QString &prefix,
                 const QString &type)
{
    return db.insert(
        QStringLiteral("INSERT INTO invoice_series (business_id, name, prefix, type, current_number)"
                       " VALUES (?, ?, ?, ?, 1)"),
        {business, name, prefix, type});
}

// A null series leaves the till without a ticket series of its own. The order of the printers list
// becomes their positions.
qint64 addTerminal(Database &db, qint64 business, const QString &name, const QVariant &series, int order,
                   const QList<qint64> &printers)
{
    const qint64 id = db.insert(QStringLiteral("INSERT INTO terminals (business_id, name, ticket_series_id,"
                                               " sort_order) VALUES (?, ?, ?, ?)"),
                                {business, name, series, order});
    for (qsizetype i = 0; i < printers.size(); ++i)
        db.exec(QStringLiteral(
                    "INSERT INTO terminal_printers (terminal_id, printer_id, position) VALUES (?, ?, ?)"),
                {id, printers.at(i), static_cast<qint64>(i)});
    return id;
}

// Each method's position in names becomes its sort_order; active is left at the column's default.
void addPaymentMethods(Database &db, qint64 business, const QStringList &names)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        db.exec(QStringLiteral(
                    "INSERT INTO payment_methods (business_id, method_name, sort_order) VALUES (?, ?, ?)"),
                {business, names.at(i), static_cast<qint64>(i)});
}

// Builds the tavern: tax types, families, products with pictures, rooms and tables, printers,
// series, tills and payment methods. Ids found here join the rows, and later steps find tables and
// products again by name.
void seedEsquinaBar(Database &db, qint64 business, const DemoPrinterPorts &ports, qint64 now)
{
    // Keyed by the VAT rate as a double. Products look up their rate with the same literal values
    // (0, 4, 10, 21), so the exact comparison finds them.
    QHash<double, qint64> taxTypes;
    taxTypes.insert(0, addTaxType(db, business, QStringLiteral("Exento"), 0));
    taxTypes.insert(4, addTaxType(db, business, QStringLiteral("IVA superreducido"), 4));
    taxTypes.insert(10, addTaxType(db, business, QStringLiteral("IVA reducido"), 10));
    taxTypes.insert(21, addTaxType(db, business, QStringLiteral("IVA general"), 21));

    // Position in this list is the category's sort_order. Each name must be unique within the
    // business because of the unique index on category names.
    const QList<Family> families{
        {QStringLiteral("Cervezas"),
         QStringLiteral("#d97706"),
         {QStringLiteral("bien fría"), QStringLiteral("en copa"), QStringLiteral("con limón")},
         {},
         true},
        {QStringLiteral("Vinos"),
         QStringLiteral("#9f1239"),
         {QStringLiteral("copa grande"), QStringLiteral("fresquito"), QStringLiteral("con hielo")},
         {},
         true},
        {QStringLiteral("Refrescos"),
         QStringLiteral("#0891b2"),
         {QStringLiteral("sin hielo"), QStringLiteral("con hielo"), QStringLiteral("con limón"),
          QStringLiteral("del tiempo")},
         {},
         true},
        {QStringLiteral("Cafés"),
         QStringLiteral("#78350f"),
         {QStringLiteral("leche fría"), QStringLiteral("leche de avena"), QStringLiteral("descafeinado"),
          QStringLiteral("sacarina"), QStringLiteral("muy caliente")},
         {},
         true},
        {QStringLiteral("Tapas"),
         QStringLiteral("#16a34a"),
         {QStringLiteral("sin gluten"), QStringLiteral("sin cebolla"), QStringLiteral("para compartir")},
         QStringLiteral("Para picar en la barra"),
         false},
        {QStringLiteral("Raciones"),
         QStringLiteral("#ea580c"),
         {QStringLiteral("poco hecho"), QStringLiteral("al punto"), QStringLiteral("muy hecho"),
          QStringLiteral("sin sal"), QStringLiteral("media ración")},
         QStringLiteral("Para compartir en mesa"),
         false},
        {QStringLiteral("Bocadillos"),
         QStringLiteral("#ca8a04"),
         {QStringLiteral("sin tomate"), QStringLiteral("pan sin gluten"), QStringLiteral("tostado"),
          QStringLiteral("cortado en dos")},
         {},
         false},
        {QStringLiteral("Postres"),
         QStringLiteral("#db2777"),
         {QStringLiteral("dos cucharas"), QStringLiteral("con nata"), QStringLiteral("sin azúcar")},
         {},
         false},
        {QStringLiteral("Licores"),
         QStringLiteral("#4f46e5"),
         {QStringLiteral("sin hielo"), QStringLiteral("con limón"), QStringLiteral("copa de balón")},
         QStringLiteral("Copas: se sirven solas o con refresco"),
         true},
    };
    QHash<QString, qint64> categories;
    // Holds pointers into families. They stay valid because that list is const and lives until the
    // end of this function, past their use when pictures are drawn.
    QHash<QString, const Family *> familyByName;
    for (qsizetype i = 0; i < families.size(); ++i) {
        const Family &family = families.at(i);
        familyByName.insert(family.name, &family);
        categories.insert(
            family.name,
            db.insert(QStringLiteral("INSERT INTO categories (business_id, name, description, color,"
                                     " quick_notes, sort_order) VALUES (?, ?, ?, ?, ?, ?)"),
                      {business, family.name,
                       family.description.isEmpty() ? QVariant() : QVariant(family.description), family.color,
                       compact(QJsonArray::fromStringList(family.quickNotes)), static_cast<qint64>(i)}));
    }
    // Spirits are poured alone or with a soft drink.
    db.exec(QStringLiteral(
                "UPDATE categories SET allow_combination = 1, combine_with_category_id = ? WHERE id = ?"),
            {categories.value(QStringLiteral("Refrescos")), categories.value(QStringLiteral("Licores"))});

    const QString beer = QStringLiteral("Cervezas");
    const QString wine = QStringLiteral("Vinos");
    const QString soft = QStringLiteral("Refrescos");
    const QString coffee = QStringLiteral("Cafés");
    const QString tapas = QStringLiteral("Tapas");
    const QString dishes = QStringLiteral("Raciones");
    const QString rolls = QStringLiteral("Bocadillos");
    const QString sweets = QStringLiteral("Postres");
    const QString spirits = QStringLiteral("Licores");
    const QList<DemoProduct> products{
        {beer, QStringLiteral("Caña"), 2.20, 10, true},
        {beer, QStringLiteral("Doble de cerveza"), 3.00, 10},
        {beer, QStringLiteral("Tercio Mahou"), 3.00, 10},
        {beer, QStringLiteral("Jarra de cerveza"), 3.80, 10, true},
        {beer, QStringLiteral("Clara con limón"), 2.40, 10},
        {beer, QStringLiteral("Cerveza sin alcohol"), 2.80, 10},
        {beer, QStringLiteral("Cerveza tostada"), 3.20, 10},
        {beer, QStringLiteral("IPA artesana"), 4.50, 10, false, true,
         QStringLiteral("De una fábrica del barrio")},
        {beer, QStringLiteral("Botellín"), 1.80, 10},
        {wine, QStringLiteral("Copa de Rioja crianza"), 3.50, 10, true},
        {wine, QStringLiteral("Copa de Ribera del Duero"), 3.80, 10},
        {wine, QStringLiteral("Copa de Albariño"), 3.60, 10},
        {wine, QStringLiteral("Copa de Verdejo"), 3.00, 10},
        {wine, QStringLiteral("Vino de la casa"), 2.20, 10},
        {wine, QStringLiteral("Tinto de verano"), 3.00, 10},
        {wine, QStringLiteral("Vermut de grifo"), 3.00, 10, true},
        {wine, QStringLiteral("Botella de Rioja crianza (para llevar)"), 16.00, 21},
        {soft, QStringLiteral("Coca-Cola"), 2.50, 10, true},
        {soft, QStringLiteral("Coca-Cola Zero"), 2.50, 10},
        {soft, QStringLiteral("Fanta de naranja"), 2.50, 10},
        {soft, QStringLiteral("Fanta de limón"), 2.50, 10},
        {soft, QStringLiteral("Tónica"), 2.50, 10},
        {soft, QStringLiteral("Agua mineral"), 1.80, 10},
        {soft, QStringLiteral("Agua con gas"), 2.00, 10},
        {soft, QStringLiteral("Zumo de naranja natural"), 3.50, 10, true},
        {soft, QStringLiteral("Limonada casera"), 3.00, 10},
        {coffee, QStringLiteral("Café solo"), 1.30, 10},
        {coffee, QStringLiteral("Cortado"), 1.40, 10},
        {coffee, QStringLiteral("Café con leche"), 1.60, 10, true},
        {coffee, QStringLiteral("Café americano"), 1.50, 10},
        {coffee, QStringLiteral("Carajillo"), 2.00, 10},
        {coffee, QStringLiteral("Infusión"), 1.50, 10},
        {coffee, QStringLiteral("Colacao"), 1.80, 10},
        {tapas, QStringLiteral("Patatas bravas"), 5.50, 10, true},
        {tapas, QStringLiteral("Croquetas caseras (6 uds.)"), 7.50, 10, true},
        {tapas, QStringLiteral("Pincho de tortilla"), 3.00, 10, true},
        {tapas, QStringLiteral("Ensaladilla rusa"), 5.00, 10},
        {tapas, QStringLiteral("Pimientos de Padrón"), 6.00, 10},
        {tapas, QStringLiteral("Gildas (2 uds.)"), 3.50, 10},
        {tapas, QStringLiteral("Boquerones en vinagre"), 6.50, 10},
        {tapas, QStringLiteral("Caracoles en salsa"), 7.00, 10, false, false,
         QStringLiteral("Solo en temporada")},
        {dishes, QStringLiteral("Calamares a la romana"), 12.00, 10, true},
        {dishes, QStringLiteral("Pulpo a la gallega"), 16.50, 10, true},
        {dishes, QStringLiteral("Jamón ibérico de bellota"), 22.00, 10, true},
        {dishes, QStringLiteral("Queso manchego curado"), 12.50, 10},
        {dishes, QStringLiteral("Secreto ibérico"), 15.00, 10},
        {dishes, QStringLiteral("Chipirones a la plancha"), 13.50, 10},
        {dishes, QStringLiteral("Huevos rotos con jamón"), 11.00, 10},
        {dishes, QStringLiteral("Entrecot de ternera"), 21.00, 10},
        {rolls, QStringLiteral("Bocadillo de calamares"), 6.50, 10, true},
        {rolls, QStringLiteral("Bocadillo de lomo con queso"), 6.00, 10},
        {rolls, QStringLiteral("Bocadillo de jamón"), 7.00, 10},
        {rolls, QStringLiteral("Bocadillo vegetal"), 5.50, 10},
        {rolls, QStringLiteral("Pepito de ternera"), 7.50, 10},
        {rolls, QStringLiteral("Sándwich mixto"), 4.00, 10},
        {rolls, QStringLiteral("Barra de pan (para llevar)"), 1.20, 4},
        {sweets, QStringLiteral("Tarta de queso"), 5.50, 10, true},
        {sweets, QStringLiteral("Flan casero"), 4.00, 10},
        {sweets, QStringLiteral("Arroz con leche"), 4.50, 10},
        {sweets, QStringLiteral("Torrija"), 5.00, 10},
        {sweets, QStringLiteral("Coulant de chocolate"), 6.00, 10},
        {spirits, QStringLiteral("Ginebra Tanqueray"), 8.00, 10, true},
        {spirits, QStringLiteral("Ron Barceló"), 7.50, 10},
        {spirits, QStringLiteral("Whisky Ballantine's"), 7.00, 10},
        {spirits, QStringLiteral("Vodka Absolut"), 7.50, 10},
        {spirits, QStringLiteral("Pacharán"), 3.50, 10},
        {spirits, QStringLiteral("Orujo de hierbas"), 3.00, 10},
    };
    // Counts only the products that get a picture, so each picture gets the next variant: 0, 1, 2
    // and so on, in list order.
    int variant = 0;
    for (const DemoProduct &product : products) {
        // Looks up the tax type and the category by value. A rate or family not seeded above would
        // yield 0 as the id.
        const qint64 id =
            addProduct(db, business, product.name, product.pvp, taxTypes.value(product.rate), product.rate,
                       categories.value(product.family), product.active, product.description, now);
        if (product.picture) {
            const Family *family = familyByName.value(product.family);
            db.exec(
                QStringLiteral(
                    "INSERT INTO product_images (product_id, content_type, data) VALUES (?, 'image/png', ?)"),
                {id, picture(QColor(family->color), family->drink, variant++)});
        }
    }
    // Outside every family: what no printer's family routes goes to the default printer.
    addProduct(db, business, QStringLiteral("Bolsa de hielo (2 kg)"), 2.00, taxTypes.value(21), 21,
               QVariant(), true, {}, now);
    // A 0 % line outside every family. The next statement marks it as a service (type_service =
    // 1), which addProduct itself always sets to 0.
    const qint64 donation = addProduct(db, business, QStringLiteral("Donativo comedor social"), 1.00,
                                       taxTypes.value(0), 0, QVariant(), true, {}, now);
    db.exec(QStringLiteral("UPDATE products SET type_service = 1 WHERE id = ?"), {donation});

    const qint64 salon = addSpace(db, business, QStringLiteral("Salón"), QStringLiteral("#2563eb"), 0);
    const qint64 terrace = addSpace(db, business, QStringLiteral("Terraza"), QStringLiteral("#16a34a"), 1);
    const qint64 bar = addSpace(db, business, QStringLiteral("Barra"), QStringLiteral("#d97706"), 2);
    // Eight room tables named "1" to "8", with these seat counts in that order. For example, table
    // "8" seats 8 and table "5" seats 6.
    const QList<int> salonSeats{4, 4, 2, 2, 6, 4, 4, 8};
    for (int i = 0; i < salonSeats.size(); ++i)
        addTable(db, business, salon, QString::number(i + 1), salonSeats.at(i), i);
    // Terrace tables are named T1 to T6 with four seats each; bar places B1 to B6 follow with no
    // capacity.
    for (int i = 0; i < 6; ++i)
        addTable(db, business, terrace, QStringLiteral("T%1").arg(i + 1), 4, i);
    for (int i = 0; i < 6; ++i)
        addTable(db, business, bar, QStringLiteral("B%1").arg(i + 1), QVariant(), i);

    // The kitchen printer takes the four food families. The bar printer takes the five drink
    // families and is the default for anything unrouted, such as the ice bag.
    const qint64 kitchen = addPrinter(db, business, QStringLiteral("Cocina"), ports.kitchen, false,
                                      {categories.value(tapas), categories.value(dishes),
                                       categories.value(rolls), categories.value(sweets)});
    const qint64 barPrinter =
        addPrinter(db, business, QStringLiteral("Barra"), ports.bar, true,
                   {categories.value(beer), categories.value(wine), categories.value(soft),
                    categories.value(coffee), categories.value(spirits)});

    // The ticket series, prefix "T", is the one the till at the bar uses. The sales seeded later
    // are numbered in the business's first ticket series, which is this one.
    const qint64 tickets =
        addSeries(db, business, QStringLiteral("Tickets TPV"), QStringLiteral("T"), QStringLiteral("TICKET"));
    addSeries(db, business, QStringLiteral("Facturas"), QStringLiteral("F"), QStringLiteral("INVOICE"));
    // The bar till has the series and no printers of its own; the room till has no series but has
    // both printers, kitchen first.
    addTerminal(db, business, QStringLiteral("TPV Barra"), tickets, 0, {});
    addTerminal(db, business, QStringLiteral("TPV Salón"), QVariant(), 1, {kitchen, barPrinter});
    // The till must drop the online-payments method it cannot charge with.
    addPaymentMethods(db, business,
                      {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"), QStringLiteral("Bizum"),
                       QStringLiteral("Stripe")});
}

// Just enough for a second business to prove that nobody sees another's data.
void seedOtherBar(Database &db, qint64 business, qint64 now)
{
    // Only the reduced rate is kept, because both products use it. The 21 % type exists just so
    // the business has a second rate.
    const qint64 reduced = addTaxType(db, business, QStringLiteral("IVA reducido"), 10);
    addTaxType(db, business, QStringLiteral("IVA general"), 21);
    const qint64 drinks =
        db.insert(QStringLiteral("INSERT INTO categories (business_id, name, color) VALUES (?, ?, ?)"),
                  {business, QStringLiteral("Bebidas"), QStringLiteral("#0d9488")});
    addProduct(db, business, QStringLiteral("Caña"), 1.80, reduced, 10, drinks, true, {}, now);
    // The second product has no category, so the only routing of this business covers the drinks
    // family.
    addProduct(db, business, QStringLiteral("Montadito de pringá"), 2.50, reduced, 10, QVariant(), true, {},
               now);
    const qint64 bar = addSpace(db, business, QStringLiteral("Barra"), QStringLiteral("#0d9488"), 0);
    addTable(db, business, bar, QStringLiteral("1"), 2, 0);
    addTable(db, business, bar, QStringLiteral("2"), 2, 1);
    // The port is fixed here, not taken from DemoPrinterPorts, and the one printer is the default.
    const qint64 printer = addPrinter(db, business, QStringLiteral("Barra"), 9199, true, {drinks});
    // Prefix "O" keeps this business's ticket codes apart from the tavern's "T".
    const qint64 series =
        addSeries(db, business, QStringLiteral("Tickets"), QStringLiteral("O"), QStringLiteral("TICKET"));
    addTerminal(db, business, QStringLiteral("TPV Otro"), series, 0, {printer});
    addPaymentMethods(db, business, {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta")});
}

// A few tables already in service, so that the demo opens on a bar at work: rounds that
// reached the kitchen and lines still waiting to be sent.
void seedOpenTables(Database &db, qint64 business, qint64 now)
{
    // One line of an open order: the product name it is looked up by, the quantity, whether it has
    // reached the kitchen, and the round it belongs to.
    struct Line
    {
        QString product;
        qint64 quantity;
        bool sent;
        qint64 round;
    };
    struct Table
    {
        QString name;
        QList<Line> lines;
    };
    const QList<Table> tables{
        {QStringLiteral("3"),
         {{QStringLiteral("Caña"), 2, true, 1},
          {QStringLiteral("Copa de Rioja crianza"), 1, true, 1},
          {QStringLiteral("Croquetas caseras (6 uds.)"), 1, false, 2},
          {QStringLiteral("Patatas bravas"), 1, false, 2}}},
        {QStringLiteral("T2"),
         {{QStringLiteral("Vermut de grifo"), 2, true, 1}, {QStringLiteral("Coca-Cola"), 1, true, 1}}},
        {QStringLiteral("B1"), {{QStringLiteral("Café con leche"), 2, false, 1}}},
    };
    // Opens the tables 25 minutes apart, ending 25 minutes before now. With three tables, table
    // "3" opens 75 minutes ago, T2 50 and B1 25.
    qint64 minutesAgo = static_cast<qint64>(tables.size()) * 25;
    for (const Table &table : tables) {
        // Finds the table by name across the whole business. The names used here ("3", "T2", "B1")
        // each exist in just one room.
        const QVariant tableId =
            db.scalar(QStringLiteral("SELECT id FROM dining_tables WHERE business_id = ? AND name = ?"),
                      {business, table.name});
        // A table that is not found, such as a name changed in seedEsquinaBar, is skipped without
        // an order.
        if (!tableId.isValid() || tableId.isNull())
            continue;
        const qint64 opened = now - minutesAgo * 60 * 1000;
        minutesAgo -= 25;
        // The next round follows the highest round already present. Table "3" has rounds 1 and 2,
        // so its order starts with next_round 3; B1 has only round 1, so it gets 2.
        qint64 nextRound = 1;
        for (const Line &line : table.lines)
            nextRound = std::max(nextRound, line.round + 1);
        const qint64 order =
            db.insert(QStringLiteral("INSERT INTO open_orders (business_id, table_id, next_round,"
                                     " created_at, updated_at) VALUES (?, ?, ?, ?, ?)"),
                      {business, tableId, nextRound, opened, opened});
        // A table with an open order is occupied, as every round leaves it.
        db.exec(QStringLiteral("UPDATE dining_tables SET status = 'OCCUPIED' WHERE id = ?"), {tableId});
        // A line whose product is not found is skipped, so an order can end up with fewer lines
        // than listed.
        for (const Line &line : table.lines) {
            const QVariant product =
                db.scalar(QStringLiteral("SELECT id FROM products WHERE business_id = ? AND name = ?"),
                          {business, line.product});
            if (!product.isValid() || product.isNull())
                continue;
            // Copies the catalogue's net price and the rate of its tax type, as a line taken at
            // the till would carry them.
            const QVariant price =
                db.scalar(QStringLiteral("SELECT price FROM products WHERE id = ?"), {product});
            const QVariant rate = db.scalar(
                QStringLiteral(
                    "SELECT t.rate FROM products p JOIN tax_types t ON t.id = p.tax_type_id WHERE p.id = ?"),
                {product});
            // Leaves added_at and taken_at NULL, like lines from before step 7 of the schema.
            db.insert(
                QStringLiteral("INSERT INTO open_order_lines (order_id, description, product_id, quantity,"
                               " unit_price, vat_rate, sent_to_kitchen, round_number)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {order, line.product, product, line.quantity, price, rate, line.sent ? 1 : 0, line.round});
        }
    }
}

} // namespace

// Returns false, having written nothing, when any business exists at all, so a second start never
// seeds twice. Returns true after seeding. openTables decides whether some tables start occupied.
bool seedDemo(Database &db, const DemoPrinterPorts &printerPorts, bool openTables)
{
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM businesses")).toLongLong() > 0)
        return false;
    // Taken once, so every created_at, the open-table times and the end of the seeded sales all
    // measure from the same instant.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Every write below runs in one call of db.transaction, so the seed is written together as one
    // unit.
    db.transaction([&] {
        const qint64 esquina = addBusiness(db,
                                           {QStringLiteral("Taberna La Esquina"), QStringLiteral("B12345678"),
                                            QStringLiteral("+34 915 32 41 07"),
                                            QStringLiteral("Calle Mayor 12"), QStringLiteral("28013"),
                                            QStringLiteral("Madrid"), QStringLiteral("hola@laesquina.es")},
                                           now);
        // Pablo's record carries a key this server does not interpret, as records
        // written by other tools of the back-office do.
        QJsonObject pablo = till(true, false, false);
        pablo.insert(QStringLiteral("tpv_anular_lineas"), false);
        // One owner, four enabled employees and one disabled employee. Their passwords are hashed
        // when they are inserted, and usernames are unique regardless of case across all
        // businesses.
        const QList<DemoUser> esquinaUsers{
            {QStringLiteral("lola@laesquina.es"), QStringLiteral("esquina2026"), QStringLiteral("Lola"),
             QStringLiteral("Martín"), QStringLiteral("owner"), true, QJsonObject()},
            {QStringLiteral("pablo@laesquina.es"), QStringLiteral("camarero"), QStringLiteral("Pablo"),
             QStringLiteral("Ruiz"), QStringLiteral("employee"), true, pablo},
            {QStringLiteral("ana@laesquina.es"), QStringLiteral("camarera"), QStringLiteral("Ana"),
             QStringLiteral("Gómez"), QStringLiteral("employee"), true, till(false, false, false)},
            {QStringLiteral("antiguo@laesquina.es"), QStringLiteral("baja2025"), QStringLiteral("Julián"),
             QStringLiteral("Soto"), QStringLiteral("employee"), false, till(true, false, false)},
            {QStringLiteral("marta@laesquina.es"), QStringLiteral("encargada"), QStringLiteral("Marta"),
             QStringLiteral("Vidal"), QStringLiteral("employee"), true, till(false, false, false)},
            // Known only by the user name, as an account made in a hurry is.
            {QStringLiteral("barra@laesquina.es"), QStringLiteral("barra2026"), QStringLiteral(""),
             QStringLiteral(""), QStringLiteral("employee"), true, till(true, false, false)},
        };
        for (const DemoUser &user : esquinaUsers)
            addUser(db, esquina, user, now);
        // Marta runs the bar for the owner: an administrator, with the owner's powers.
        db.exec(QStringLiteral("UPDATE users SET administrator = 1 WHERE username = ?"),
                {QStringLiteral("marta@laesquina.es")});

        // The second business gets a single owner whose username differs from every account of the
        // first, as the unique user names require.
        const qint64 otro = addBusiness(
            db,
            {QStringLiteral("Bar Otro"), QStringLiteral("B87654321"), QStringLiteral("+34 954 21 09 88"),
             QStringLiteral("Avenida de la Constitución 5"), QStringLiteral("41004"),
             QStringLiteral("Sevilla"), QStringLiteral("hola@barotro.es")},
            now);
        addUser(db, otro,
                {QStringLiteral("otro@barotro.es"), QStringLiteral("otro2026"), QStringLiteral("Óscar"),
                 QStringLiteral("Otero"), QStringLiteral("owner"), true, QJsonObject()},
                now);

        // Order matters: the open tables look up the tables and products made here, and the sales
        // use the ticket series and catalogue, so the tavern must be seeded before both.
        seedEsquinaBar(db, esquina, printerPorts, now);
        if (openTables)
            seedOpenTables(db, esquina, now);
        seedOtherBar(db, otro, now);
        // Uses the default of eight weeks of sales, ending the day before now.
        seedDemoSales(db, esquina, now);
    });
    return true;
}
