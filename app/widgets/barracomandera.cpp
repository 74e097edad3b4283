/*
 * Title bar for the comandera with three actions. Pressing the drawer or refresh action emits a
 * signal straight away. The menu button only emits menuPedido(); the screen answers with
 * abrirMenu() and the entry keys, which rebuilds the menu, opens it under the button and reports
 * the chosen key through elegido().
 */
#include "widgets/barracomandera.h"

#include "theme/apptheme.h"
#include "widgets/iconoscaja.h"
#include "widgets/menus.h"

#include <QAction>
#include <QMap>
#include <QMenu>
#include <QToolButton>

BarraComandera::BarraComandera(QWidget *parent) : BarraTitulo(QStringLiteral("Comandera"), parent)
{
    QToolButton *cajon = agregarAccion(QStringLiteral("candado"), QStringLiteral("Abrir cajón"));
    cajon->setObjectName(QStringLiteral("abrirCajon"));
    cajon->setIcon(IconosCaja::icono(QStringLiteral("tpv"), AppColors::onColor));
    _accionActualizar = agregarAccion(QStringLiteral("refrescar"), QStringLiteral("Actualizar"));
    _accionActualizar->setObjectName(QStringLiteral("actualizar"));
    _accionMenu = agregarAccion(QStringLiteral("menu"), QStringLiteral("Más opciones"));
    _accionMenu->setObjectName(QStringLiteral("masOpciones"));
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("menuComandera"));
    connect(cajon, &QToolButton::clicked, this, &BarraComandera::abrirCajon);
    connect(_accionActualizar, &QToolButton::clicked, this, &BarraComandera::actualizar);
    connect(_accionMenu, &QToolButton::clicked, this, &BarraComandera::menuPedido);
}

void BarraComandera::setActualizarHabilitado(bool habilitado)
{
    _accionActualizar->setEnabled(habilitado);
}

void BarraComandera::abrirMenu(const QStringList &valores)
{
    // Maps each entry key to its visible text; a key that is not listed gets an empty string from
    // value(), so its action shows no label.
    static const QMap<QString, QString> kTextos = {
        {QStringLiteral("tpv"), QStringLiteral("Cambiar TPV")},
        {QStringLiteral("caja"), QStringLiteral("Cerrar caja")},
        {QStringLiteral("vista"), QStringLiteral("Vista")},
        {QStringLiteral("diseno"), QStringLiteral("Diseño")},
        {QStringLiteral("impresoras"), QStringLiteral("Impresoras")},
    };
    // Clearing first makes each opening show only the keys passed this time, in the order given.
    _menu->clear();
    for (const QString &valor : valores) {
        QAction *accion = _menu->addAction(kTextos.value(valor));
        accion->setObjectName(QStringLiteral("menu_") + valor);
        // The lambda captures the key by value, so each action reports its own key after the loop
        // has moved on.
        connect(accion, &QAction::triggered, this, [this, valor] { emit elegido(valor); });
    }
    Menus::abrirBajo(_menu, _accionMenu);
}
