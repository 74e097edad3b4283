#pragma once

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

// The application's buttons. The look comes from the theme's style sheet through
// the "variante" property; a button can also show a small spinner in place of
// its text while its action runs (it is disabled meanwhile).
class Boton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool cargando READ cargando WRITE setCargando NOTIFY cargandoChanged)
public:
    enum class Variante {
        relleno,      // filled in the scheme's primary colour
        accion,       // filled in the orange of the main action
        peligro,      // filled in red
        exito,        // filled in green
        contorno,     // ink text, thin grey border
        texto,        // primary text, no background
        textoPeligro, // red text, no background
    };

    explicit Boton(const QString &texto, Variante variante = Variante::relleno, QWidget *parent = nullptr);

    Variante variante() const { return _variante; }
    void setVariante(Variante variante);

    bool cargando() const { return _cargando; }
    void setCargando(bool cargando);
    // Busy without hiding what the button says: a small spinner takes the place of
    // its icon and the text stays (callers may change it, "Cobrando..." for example).
    bool ocupado() const { return _ocupado; }
    void setOcupado(bool ocupado);
    // With a busy text ("Guardando..."), a busy button reads it and is disabled until it is
    // free again; without the indicator, its icon stays and no spinner turns.
    void setTextoOcupado(const QString &texto, bool indicador = true);

signals:
    void cargandoChanged(bool cargando);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Enter presses a focused button, as Space does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    Variante _variante;
    bool _cargando = false;
    bool _ocupado = false;
    QIcon _iconoGuardado;
    QString _textoGuardado;
    QString _textoOcupado;
    QString _textoLibre;
    bool _indicadorOcupado = true;
    QTimer _animacion;
    QElapsedTimer _reloj;
};
