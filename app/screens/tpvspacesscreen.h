#pragma once

#include "models/tpvspace.h"
#include "models/tpvtable.h"
#include "widgets/pantallalista.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <optional>

class Boton;
class BotonFlotante;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QTabBar;
class QVBoxLayout;
class Tarjeta;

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
class TpvSpacesScreen : public PantallaLista
{
    Q_OBJECT

public:
    explicit TpvSpacesScreen(QWidget *parent = nullptr);

    // "1 mesa", "0 mesas", "3 mesas".
    static QString textoMesas(qint64 cuantas);
    // The space name, with " · <n> pax" when the capacity is known.
    static QString detalleMesa(const TpvTable &mesa);

    int pestana() const { return _pestana; }
    const QList<TpvSpace> &espacios() const { return _espacios; }
    const QList<TpvTable> &mesas() const { return _mesas; }

private:
    QCoro::Task<void> _load() override;
    void _mostrar() override;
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
    // The editor's "Cancelar" and "Guardar"/"Crear" (only with a name); "Guardar" runs `guardar`.
    Boton *_botonesEditor(QWidget *editor, bool nuevo, std::function<void()> guardar);
    // Runs `guardado`; its failure is toasted in `editor`, else the editor closes with true.
    static QCoro::Task<void> _guardarEditor(QPointer<QWidget> editor, Cambio guardado);
    QCoro::Task<void> _editarEn(QWidget *editor, QString titulo);
    QCoro::Task<void> _toggleTableStatus(TpvTable mesa);
    QCoro::Task<void> _deleteSpace(TpvSpace espacio);
    QCoro::Task<void> _deleteTable(TpvTable mesa);
    QCoro::Task<void> _openTableOrder(TpvTable mesa);

    QTabBar *_pestanas;
    BotonFlotante *_flotante;
    QWidget *_listas;
    QStackedLayout *_paginas;
    QScrollArea *_scrollEspacios;
    QScrollArea *_scrollMesas;
    QVBoxLayout *_filasEspacios;
    QVBoxLayout *_filasMesas;
    QLabel *_sinEspacios;
    QLabel *_sinMesas;

    QList<TpvSpace> _espacios;
    QList<TpvTable> _mesas;
    int _pestana = 0;
};
