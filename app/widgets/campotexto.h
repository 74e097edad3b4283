#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

// A filled text field with an optional icon at its start and a message under
// it that shows only while there is one (validation errors).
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

    // Hidden text with an eye at the end that shows or hides it (the eye is open while hidden).
    QAction *hacerContrasena();

signals:
    void editado(const QString &texto);

private:
    QLineEdit *_edit;
    QLabel *_error;
};
