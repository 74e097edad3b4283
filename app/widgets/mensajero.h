#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class QLabel;
class QPixmap;
class QWidget;

// The toast presenter of one window: a short message floating at the bottom,
// in ink, in green for a confirmed success or, for failures, in the theme's
// error colour. A new toast replaces the
// one on screen. Toasts never take clicks away from the window.
class Mensajero : public QObject
{
    Q_OBJECT
public:
    enum class Tipo { normal, error, exito };

    explicit Mensajero(QWidget *ventana);
    ~Mensajero() override;

    // Shows `texto` for `duracion` (the theme's toast duration when zero).
    void mostrar(const QString &texto, Tipo tipo = Tipo::normal,
                 std::chrono::milliseconds duracion = std::chrono::milliseconds::zero());
    void error(const QString &texto, std::chrono::milliseconds duracion = std::chrono::milliseconds::zero());
    // A notice of something that happened elsewhere (a ticket charged on another device):
    // green, with its icon and the text in bold.
    void mostrarNoticia(const QString &texto, const QPixmap &icono, std::chrono::milliseconds duracion);
    void ocultar();

    // What is on screen now (empty when nothing is).
    QString texto() const;
    bool visible() const;
    bool esError() const { return _tipo == Tipo::error; }

    // The toast presenter that the root object holds ("mensajero"): toasts from
    // outside any screen go through it.
    static Mensajero *global();
    static void setGlobal(Mensajero *mensajero);
    // The presenter of the window that shows `contexto`, else the global one.
    static Mensajero *de(const QWidget *contexto);
    // Shorthand for de(contexto)->mostrar(...); does nothing without a presenter.
    static void avisar(const QWidget *contexto, const QString &texto, Tipo tipo = Tipo::normal,
                       std::chrono::milliseconds duracion = std::chrono::milliseconds::zero());
    // Marks `barra` (a bar along the bottom of the window, such as the bottom navigation)
    // as a control that toasts never cover: while it is visible, toasts float above it.
    static void apartarDe(QWidget *barra);

signals:
    void mostrado(const QString &texto, bool esError);
    void ocultado();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _colocar();

    QPointer<QWidget> _ventana;
    QPointer<QWidget> _toast;
    QLabel *_icono;
    QLabel *_etiqueta;
    QTimer _temporizador;
    Tipo _tipo = Tipo::normal;
};
