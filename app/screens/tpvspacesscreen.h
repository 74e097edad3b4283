#pragma once

#include "models/tpvspace.h"
#include "models/tpvtable.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class BotonFlotante;
class PanelEstado;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class Tarjeta;
class TirarParaRefrescar;

// "Espacios y mesas": the rooms of the premises and their tables, created, edited,
// deleted, and tables freed or occupied by hand. Every change reloads both lists.
// Opens from home; push it on the Navigator: `new TpvSpacesScreen` (it reports no result).
//
// Object names: action "refrescar"; tabs "pestanas"; floating "anadir"; body "panelEstado"
// (loading, or the failure with "reintentar"); empty texts "sinEspacios", "sinMesas";
// cards "espacio_<id>" ("nombre", "mesas", "eliminar") and "mesa_<id>" ("nombre",
// "detalle", "editar" on occupied tables, "eliminar", chip "estado"). Editors: content
// "editorEspacio" ("nombre", swatches "color_0".."color_7", "cancelar", "guardar") and
// "editorMesa" ("nombre", "aforo", combo "espacio", "cancelar", "guardar").
class TpvSpacesScreen : public QWidget
{
    Q_OBJECT

public:
    // The colours the space editor offers, in order.
    static inline const QStringList kColores{QStringLiteral("#2563eb"), QStringLiteral("#059669"),
                                             QStringLiteral("#d97706"), QStringLiteral("#dc2626"),
                                             QStringLiteral("#7c3aed"), QStringLiteral("#0891b2"),
                                             QStringLiteral("#db2777"), QStringLiteral("#65a30d")};
    // A space colour that does not read as hexadecimal shows in this blue.
    static constexpr QRgb kAzulFijo = 0xFF1976D2;

    explicit TpvSpacesScreen(QWidget *parent = nullptr);

    // "#2563eb" is 0xFF2563EB: every "#" removed, "FF" put before, read as hexadecimal.
    static QColor _parseColor(const QString &texto);
    // "1 mesa", "0 mesas", "3 mesas".
    static QString textoMesas(qint64 cuantas);
    // The space name, with " · <n> pax" when the capacity is known.
    static QString detalleMesa(const TpvTable &mesa);

    bool cargando() const { return _cargando; }
    int pestana() const { return _pestana; }
    const QList<TpvSpace> &espacios() const { return _espacios; }
    const QList<TpvTable> &mesas() const { return _mesas; }

    // Loads both lists again, as the refresh action does; completes when they are shown.
    QCoro::Task<void> recargar();

signals:
    // A load ended (shown as lists or as its failure).
    void cargada();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _load();
    void _mostrar();
    qint64 _siguienteOrden() const;
    void _llenarEspacios();
    void _llenarMesas();
    Tarjeta *_tarjetaEspacio(const TpvSpace &espacio, QWidget *padre);
    Tarjeta *_tarjetaMesa(const TpvTable &mesa, QWidget *padre);
    void _pestanaCambiada(int indice);
    void _anadir();

    QCoro::Task<void> _editarEspacio(std::optional<TpvSpace> espacio);
    QCoro::Task<void> _guardarEspacio(QPointer<QWidget> editor, std::optional<TpvSpace> espacio);
    QCoro::Task<void> _editarMesa(std::optional<TpvTable> mesa);
    QCoro::Task<void> _guardarMesa(QPointer<QWidget> editor, std::optional<TpvTable> mesa);
    QCoro::Task<void> _toggleTableStatus(TpvTable mesa);
    QCoro::Task<void> _deleteSpace(TpvSpace espacio);
    QCoro::Task<void> _deleteTable(TpvTable mesa);
    QCoro::Task<void> _openTableOrder(TpvTable mesa);

    QToolButton *_refrescar;
    QTabBar *_pestanas;
    BotonFlotante *_flotante;
    QStackedLayout *_cuerpo;
    PanelEstado *_estado;
    QWidget *_listas;
    QStackedLayout *_paginas;
    QScrollArea *_scrollEspacios;
    QScrollArea *_scrollMesas;
    QVBoxLayout *_filasEspacios;
    QVBoxLayout *_filasMesas;
    QLabel *_sinEspacios;
    QLabel *_sinMesas;
    TirarParaRefrescar *_tirarEspacios;
    TirarParaRefrescar *_tirarMesas;

    bool _cargando = true;
    int _generacion = 0;
    QString _error;
    QList<TpvSpace> _espacios;
    QList<TpvTable> _mesas;
    int _pestana = 0;
};
