#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

// A filled text field with an optional icon at its start and a message under
// it that shows only while there is one (validation errors). Its label is shown
// inside the empty field and, once the field holds text, in small type above it
// ("etiquetaCampo"), in a room kept for it so nothing moves as one types.
class CampoTexto : public QWidget
{
    Q_OBJECT
public:
    // `etiqueta` is shown inside the empty field; `icono` names a theme icon ("" for none).
    CampoTexto(const QString &etiqueta, const QString &icono = {}, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString texto() const;
    void setTexto(const QString &texto);

    void setError(const QString &error);
    QString error() const;
    QLabel *etiquetaError() const { return _error; }
    // The label above a filled field; a search box goes without one.
    QLabel *etiquetaArriba() const { return _etiqueta; }
    void setEtiquetaArriba(bool mostrar);

    // Hidden text with an eye at the end that shows or hides it (the eye is open while hidden).
    QAction *hacerContrasena();

signals:
    void editado(const QString &texto);

private:
    void _ponerEtiqueta();

    QLabel *_etiqueta;
    bool _conEtiqueta = true;
    QLineEdit *_edit;
    QLabel *_error;
};
