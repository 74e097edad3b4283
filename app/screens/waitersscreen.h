#pragma once

#include "models/employee.h"
#include "widgets/pantallalista.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>

class QLabel;
class QVBoxLayout;

// "Meseros" (owners only): the business's employees, each with a switch for access to the
// till. Each switch saves on its own; while it does, a spinner takes its place and the
// other switches stay usable. Opens from home; push it on the Navigator:
// `new WaitersScreen` (it reports no result).
//
// Object names: action "refrescar"; body "panelEstado" (loading, or the failure with
// "reintentar"); "sinEmpleados"; cards "empleado_<id>" with "avatar", "nombre",
// "detalle", and either the switch "acceso" or the spinner "guardando".
class WaitersScreen : public PantallaLista
{
    Q_OBJECT

public:
    static inline const QString kVacio =
        QStringLiteral("No tienes ningún empleado creado todavía.\nCréalos desde Duzorodo web.");

    explicit WaitersScreen(QWidget *parent = nullptr);

    // The avatar's letter: the first character of the name in capitals, "?" for no name.
    static QString inicial(const QString &nombre);
    // Under the name: the user name, or "Rol X: ya tiene acceso completo" for other roles.
    static QString detalle(const Employee &empleado);

    const QList<Employee> &empleados() const { return _empleados; }
    bool guardando(qint64 id) const { return _guardando.contains(id); }

signals:
    // One employee's change ended, saved or refused.
    void accesoGuardado(qint64 id);

private:
    QCoro::Task<void> _load() override;
    void _mostrar() override;
    QWidget *_tarjeta(const Employee &empleado, QWidget *padre);
    QCoro::Task<void> _toggleTpvUsar(Employee empleado, bool permitir);

    QLabel *_vacio;
    QWidget *_listaVista;
    QVBoxLayout *_filas;

    QList<Employee> _empleados;
    QSet<qint64> _guardando;
};
