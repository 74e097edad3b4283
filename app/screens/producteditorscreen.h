#pragma once

#include "models/category.h"
#include "models/product.h"
#include "models/taxtype.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class Boton;
class CampoTexto;
class QAbstractButton;
class QComboBox;
class QPlainTextEdit;
class QToolButton;

// Creates a product or changes one, picture included. Closes with true on its navigator
// once the product (and then its picture) is saved; a failure stays open with what was
// typed and says why in a toast.
//
// Object names: "foto" (the picture box), "nombre", "descripcion", "precio", "iva",
// "categoria" (only when there are families), "codigoBarras", "stock", "servicio",
// "guardar".
class ProductEditorScreen : public QWidget
{
    Q_OBJECT
public:
    // Picks a picture file for `contexto`; none when the person cancels.
    using SelectorImagen = std::function<QCoro::Task<std::optional<QString>>(QWidget *contexto)>;

    // `tiposIva` must not be empty: the list screen refuses to open the editor without them.
    ProductEditorScreen(std::optional<Product> producto, QList<TaxType> tiposIva,
                        QList<ProductCategory> familias, QWidget *parent = nullptr);

    // The desktop picker is a file dialog limited to pictures; tests give one of their own
    // (an empty function restores the dialog).
    static void setSelectorImagen(SelectorImagen selector);

    // The picture picked so far, if any.
    const std::optional<QString> &imagen() const { return _imagen; }
    bool guardando() const { return _guardando; }

signals:
    // The product was saved and the editor is closing.
    void guardado(const Product &producto);
    // The back office holds a change although the save did not end (a product created
    // whose picture then failed): the list behind must load again.
    void cambiado();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _elegirImagen();
    QCoro::Task<void> _guardar();
    void _mostrarImagen();
    void _setGuardando(bool guardando);

    std::optional<Product> _producto;
    QList<TaxType> _tiposIva;
    QList<ProductCategory> _familias;

    QToolButton *_foto;
    CampoTexto *_nombre;
    QPlainTextEdit *_descripcion;
    CampoTexto *_precio;
    QComboBox *_iva;
    QComboBox *_categoria = nullptr;
    CampoTexto *_codigo;
    CampoTexto *_stock;
    QAbstractButton *_servicio;
    Boton *_botonGuardar;

    std::optional<QString> _imagen;
    bool _guardando = false;
};
