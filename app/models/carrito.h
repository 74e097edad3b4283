#pragma once

#include "models/product.h"
#include "models/ticketprintdetail.h"
#include "models/tpvopenorder.h"

#include <QList>
#include <QString>

#include <optional>

// One line of the order being taken: a product, possibly mixed with a product of
// another family, its units and an optional note for the kitchen.
struct CarritoLinea
{
    Product product;
    int quantity = 1;
    // Never empty text: an empty note is none.
    std::optional<QString> note;
    std::optional<Product> mezcla;

    // The product's id alone; mixed, id × 1000003 + the mix's id (not 1000000, so
    // that two different pairs never share a key).
    static qint64 claveDe(const Product &product, const std::optional<Product> &mezcla);
    qint64 clave() const { return claveDe(product, mezcla); }
    QString nombre() const;
    // Before VAT: the product's price plus its mix's, as the round sends it.
    double precioNeto() const;
    // What the line will charge (models/pricing.h), at the fixed ticket VAT when the
    // business has one, else at the product's rate.
    double lineTotal(std::optional<double> ivaFijo) const;
    // One unit of it.
    double unitario(std::optional<double> ivaFijo) const;
};

// The cart of the order-taking screen: lines in the order they were added, each
// under its key. It lives only as long as the screen.
class Carrito
{
public:
    const QList<CarritoLinea> &lineas() const { return _lineas; }
    bool vacio() const { return _lineas.isEmpty(); }
    const CarritoLinea *linea(qint64 clave) const;

    // One more unit on the line of that key, or a new line.
    void anadir(const Product &product, const std::optional<Product> &mezcla = std::nullopt);
    // A line under its own key (manual products: never merged).
    void anadirLinea(const CarritoLinea &linea);
    // One unit off the last line of that product (alone or mixed).
    void quitarUnoDe(qint64 productId);
    void sumar(qint64 clave);
    // One unit off, or the line away at 1.
    void restar(qint64 clave);
    void quitar(qint64 clave);
    // A blank note removes it.
    void setNota(qint64 clave, const QString &nota);
    void vaciar() { _lineas.clear(); }

    int unidades() const;
    int unidadesDe(qint64 productId) const;
    double total(std::optional<double> ivaFijo) const;

    // The round as the back office takes it, in cart order.
    QList<TpvRoundLine> ronda() const;
    // The kitchen ticket's lines: names, units and notes, no prices.
    QList<TicketPrintDetail> detalles() const;

private:
    int _indice(qint64 clave) const;

    QList<CarritoLinea> _lineas;
};
