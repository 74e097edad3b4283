/*
 * A cart of lines, each keyed by its product and an optional mix. Adding an existing key raises
 * that line's quantity instead of adding a line. Money is computed per line in cents through
 * Pricing and converted to euros once. ronda() and detalles() turn the lines into a round to send
 * and ticket details to print.
 */
#include "models/carrito.h"

#include "models/pricing.h"

qint64 CarritoLinea::claveDe(const Product &product, const std::optional<Product> &mezcla)
{
    if (!mezcla)
        return product.id;
    // For example, product 7 with mix 12 gives 7 × 1000003 + 12 = 7000033. Without a mix the key
    // is just 7.
    return product.id * qint64(1000003) + mezcla->id;
}

QString CarritoLinea::nombre() const
{
    if (!mezcla)
        return product.name;
    return product.name + QStringLiteral(" + ") + mezcla->name;
}

double CarritoLinea::precioNeto() const
{
    // The mix's price is added to the product's, for example 2.50 + 1.00 = 3.50.
    return product.price + (mezcla ? mezcla->price : 0.0);
}

// A mix is charged at the product's rate: the round sends one line.
double CarritoLinea::lineTotal(std::optional<double> ivaFijo) const
{
    return Pricing::euros(
        Pricing::lineCents(precioNeto(), quantity, Pricing::chargedRate(product.taxRate, ivaFijo)));
}

double CarritoLinea::unitario(std::optional<double> ivaFijo) const
{
    return Pricing::unitAmount(precioNeto(), Pricing::chargedRate(product.taxRate, ivaFijo));
}

const CarritoLinea *Carrito::linea(qint64 clave) const
{
    const int i = _indice(clave);
    // The pointer points into _lineas, so it is invalid after any later change to the cart.
    return i < 0 ? nullptr : &_lineas.at(i);
}

int Carrito::_indice(qint64 clave) const
{
    for (int i = 0; i < _lineas.size(); ++i) {
        if (_lineas.at(i).clave() == clave)
            return i;
    }
    return -1;
}

void Carrito::anadir(const Product &product, const std::optional<Product> &mezcla)
{
    const int i = _indice(CarritoLinea::claveDe(product, mezcla));
    if (i >= 0) {
        ++_lineas[i].quantity;
        return;
    }
    // A new line starts at quantity 1 with no note.
    _lineas.append(CarritoLinea{product, 1, std::nullopt, mezcla});
}

void Carrito::anadirLinea(const CarritoLinea &linea)
{
    // The line is appended without merging. If its key is already present, _indice only ever finds
    // the first line with that key.
    _lineas.append(linea);
}

void Carrito::quitarUnoDe(qint64 productId)
{
    // The search starts from the end, so the most recently added line of the product, with or
    // without a mix, loses one unit.
    for (int i = static_cast<int>(_lineas.size()) - 1; i >= 0; --i) {
        if (_lineas.at(i).product.id == productId) {
            restar(_lineas.at(i).clave());
            return;
        }
    }
}

void Carrito::sumar(qint64 clave)
{
    const int i = _indice(clave);
    if (i >= 0)
        ++_lineas[i].quantity;
}

void Carrito::restar(qint64 clave)
{
    const int i = _indice(clave);
    if (i < 0)
        return;
    // A line at quantity 1 is removed rather than left at 0.
    if (_lineas.at(i).quantity > 1)
        --_lineas[i].quantity;
    else
        _lineas.removeAt(i);
}

void Carrito::quitar(qint64 clave)
{
    const int i = _indice(clave);
    if (i >= 0)
        _lineas.removeAt(i);
}

void Carrito::setNota(qint64 clave, const QString &nota)
{
    const int i = _indice(clave);
    if (i < 0)
        return;
    const QString limpia = nota.trimmed();
    // An empty or blank note is stored as no note at all.
    _lineas[i].note = limpia.isEmpty() ? std::nullopt : std::optional<QString>(limpia);
}

int Carrito::unidades() const
{
    int total = 0;
    for (const CarritoLinea &linea : _lineas)
        total += linea.quantity;
    return total;
}

int Carrito::unidadesDe(qint64 productId) const
{
    int total = 0;
    for (const CarritoLinea &linea : _lineas) {
        if (linea.product.id == productId)
            total += linea.quantity;
    }
    return total;
}

double Carrito::total(std::optional<double> ivaFijo) const
{
    // Line amounts are summed in cents and converted only once, so the total is exactly the sum of
    // the lines' cents.
    qint64 total = 0;
    for (const CarritoLinea &linea : _lineas)
        total += Pricing::lineCents(linea.precioNeto(), linea.quantity,
                                    Pricing::chargedRate(linea.product.taxRate, ivaFijo));
    return Pricing::euros(total);
}

QList<TpvRoundLine> Carrito::ronda() const
{
    QList<TpvRoundLine> ronda;
    for (const CarritoLinea &linea : _lineas) {
        TpvRoundLine r;
        r.description = linea.nombre();
        // A negative id leaves productId unset in the round. The same rule applies to the mix id.
        if (linea.product.id >= 0)
            r.productId = linea.product.id;
        if (linea.mezcla && linea.mezcla->id >= 0)
            r.mixProductId = linea.mezcla->id;
        r.quantity = linea.quantity;
        r.unitPrice = linea.precioNeto();
        // The round carries the product's own rate, even for a mixed line, and not ivaFijo.
        r.vatRate = linea.product.taxRate;
        r.note = linea.note;
        ronda.append(r);
    }
    return ronda;
}

QList<TicketPrintDetail> Carrito::detalles() const
{
    QList<TicketPrintDetail> detalles;
    for (const CarritoLinea &linea : _lineas)
        detalles.append(TicketPrintDetail{linea.nombre(), linea.quantity, linea.note});
    return detalles;
}
