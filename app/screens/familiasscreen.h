#pragma once

#include "models/category.h"
#include "widgets/pantallalista.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class Boton;
class BotonFlotante;
class CampoTexto;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// A rounded square in a family's colour with the first letter of a name in white
// ("?" for a blank name).
class CuadroInicial : public QWidget
{
    Q_OBJECT
public:
    CuadroInicial(int lado, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    void setNombre(const QString &nombre);
    QColor color() const { return _color; }
    QString inicial() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    QString _nombre;
};

// The editor of one family, shown in a sheet: name, description, colour, the family it is
// mixed with and its quick notes. Closes its sheet with true once the back office saved it.
//
// Object names: "cuadro" (the initial square), "titulo", "nombre", "descripcion",
// colours "color_<0..11>", "combinado" (switch), "combinarCon" (the chips box, only while
// combinado is on) with chips "combinar_<id>", "notas" with chips "nota_<n>",
// "nuevaNota", "anadirNota", "error", "guardar".
class FamiliaEditor : public QWidget
{
    Q_OBJECT
public:
    // `familias` are those of the list: every one but `familia` can be mixed with.
    FamiliaEditor(std::optional<ProductCategory> familia, QList<ProductCategory> familias,
                  QWidget *parent = nullptr);

    const QString &color() const { return _color; }
    bool combinado() const { return _combinado; }
    std::optional<qint64> combinarCon() const { return _combinarCon; }
    const QStringList &notas() const { return _notas; }
    std::optional<QString> error() const { return _error; }
    bool guardando() const { return _guardando; }

private:
    void _ponerColores();
    void _ponerCombinar();
    void _ponerNotas();
    void _anadirNota();
    void _setError(std::optional<QString> error);
    QCoro::Task<void> _guardar();

    std::optional<ProductCategory> _familia;
    QList<ProductCategory> _familias;

    CuadroInicial *_cuadro;
    CampoTexto *_nombreCampo;
    CampoTexto *_descripcionCampo;
    QList<QAbstractButton *> _circulos;
    QAbstractButton *_interruptor;
    QWidget *_combinarCaja;
    QWidget *_combinarChips;
    QWidget *_notasChips;
    CampoTexto *_nuevaNota;
    QLabel *_errorEtiqueta;
    Boton *_botonGuardar;

    QString _color;
    bool _combinado = false;
    std::optional<qint64> _combinarCon;
    QStringList _notas;
    bool _guardando = false;
    std::optional<QString> _error;
};

// "Familias": the families of the catalogue as cards, the editor in a sheet for new and
// existing ones, and deletion. Content stays 860 wide on wide windows.
//
// Object names: action "refrescar"; floating "nuevaFamilia"; "panelEstado" (loading,
// failure with "reintentar", or the empty text); cards "familia_<id>" holding "cuadro",
// "nombre", "descripcion" (when not blank) and the bin "borrar".
class FamiliasScreen : public PantallaLista
{
    Q_OBJECT
public:
    explicit FamiliasScreen(QWidget *parent = nullptr);

    const QList<ProductCategory> &familias() const { return _familias; }

private:
    QCoro::Task<void> _load() override;
    void _mostrar() override;
    QWidget *_tarjeta(const ProductCategory &familia);
    QCoro::Task<void> _editar(std::optional<ProductCategory> familia);
    QCoro::Task<void> _borrarFamilia(ProductCategory familia);

    BotonFlotante *_nueva;
    QWidget *_scroll;
    QWidget *_lista;
    QVBoxLayout *_filas;

    QList<ProductCategory> _familias;
};
