#include "screens/printerslistscreen.h"

#include "core/errors.h"
#include "flows/printercheck.h"
#include "screens/comandadesignscreen.h"
#include "screens/printereditorscreen.h"
#include "screens/printersearchsheet.h"
#include "services/thermalprinterapiservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/chip.h"
#include "widgets/iconos.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/panelestado.h"
#include "widgets/scrolltactil.h"
#include "widgets/sombra.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kMargen = 16;
constexpr int kIconoBoton = 18;

// --- Icons -----------------------------------------------------------------------

QByteArray trazo(const QString &nombre)
{
    static const QHash<QString, QByteArray> trazos{
        {QStringLiteral("buscar"), R"(<circle cx="11" cy="11" r="7"/><path d="M20 20l-4-4"/>)"},
        {QStringLiteral("diseno"),
         R"(<path d="M6 3h12v18l-3-2-3 2-3-2-3 2z"/><path d="M9 8h6M9 12h6M9 16h3"/>)"},
        {QStringLiteral("anadir"), R"(<path d="M12 5v14M5 12h14"/>)"},
        {QStringLiteral("imprimir"),
         R"(<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="2"/><path d="M7 14h10v7H7z"/>)"},
        {QStringLiteral("estrella"),
         R"(<path d="M12 3l2.8 5.7 6.2.9-4.5 4.4 1.1 6.2L12 17.3l-5.6 2.9 1.1-6.2L3 9.6l6.2-.9z"/>)"},
        {QStringLiteral("borrar"), R"(<path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3"/>)"},
        {QStringLiteral("reiniciar"), R"(<path d="M4 12a8 8 0 1 0 2.3-5.7"/><path d="M4 4v5h5"/>)"},
        {QStringLiteral("menos"), R"(<path d="M5 12h14"/>)"},
        {QStringLiteral("mas"), R"(<path d="M12 5v14M5 12h14"/>)"},
        {QStringLiteral("impresora"),
         R"(<path d="M7 9V4h10v5"/><rect x="3" y="9" width="18" height="8" rx="2"/><path d="M7 14h10v6H7z"/><path d="M17 12h1"/>)"},
        {QStringLiteral("red"),
         R"(<path d="M2 9a15 15 0 0 1 20 0"/><path d="M5 12.5a10 10 0 0 1 14 0"/><path d="M8.5 16a5 5 0 0 1 7 0"/><circle cx="12" cy="19.5" r="1"/>)"},
    };
    return trazos.value(nombre);
}

QLabel *etiqueta(const QString &texto, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(texto, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return label;
}

QString papel(PrinterPaperWidth ancho)
{
    return ancho == PrinterPaperWidth::mm58 ? QStringLiteral("58 mm") : QStringLiteral("80 mm");
}
} // namespace

// --- Shared pieces -------------------------------------------------------------------

QIcon PiezasImpresoras::icono(const QString &nombre, const QColor &color)
{
    return Iconos::deSvg(QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" "
                                           "fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                                           "stroke-linecap=\"round\" stroke-linejoin=\"round\">") +
                             trazo(nombre) + QByteArrayLiteral("</svg>"),
                         color);
}

QToolButton *PiezasImpresoras::accion(BarraTitulo *barra, const QString &icono, const QString &tooltip)
{
    const AppTheme &theme = appTheme();
    auto *boton = new QToolButton(barra);
    boton->setIcon(PiezasImpresoras::icono(icono, theme.titleBar.foreground));
    boton->setIconSize(QSize(24, 24));
    boton->setToolTip(tooltip);
    boton->setAutoRaise(true);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setFixedSize(theme.touchTarget, theme.touchTarget);
    boton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 24px; background: transparent; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 0.10); }"
                       "QToolButton:pressed { background: rgba(255, 255, 255, 0.18); }"));
    barra->agregarWidget(boton);
    return boton;
}

QLabel *PiezasImpresoras::titulo(const QString &texto, QWidget *parent)
{
    return etiqueta(texto, AppFonts::font(12, 800), QColor::fromRgba(AppColors::secondaryText), parent);
}

BotonTrabajo::BotonTrabajo(const QString &texto, const QString &textoOcupado, Variante variante,
                           bool indicador, QWidget *parent)
    : Boton(texto, variante, parent), _texto(texto), _textoOcupado(textoOcupado), _indicador(indicador)
{
    _giro.setInterval(16);
    connect(&_giro, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void BotonTrabajo::setOcupado(bool ocupado)
{
    if (_ocupado == ocupado)
        return;
    _ocupado = ocupado;
    setEnabled(!ocupado);
    setText(ocupado ? _textoOcupado : _texto);
    if (ocupado) {
        _icono = icon();
        if (_indicador)
            setIcon(QIcon());
        _reloj.start();
        if (_indicador)
            _giro.start();
    } else {
        _giro.stop();
        if (_indicador)
            setIcon(_icono);
    }
    update();
}

void BotonTrabajo::paintEvent(QPaintEvent *event)
{
    Boton::paintEvent(event);
    if (!_ocupado || !_indicador)
        return;
    // The indicator sits just before the centred text.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int ancho = fontMetrics().horizontalAdvance(text());
    const qreal x = (width() - ancho) / 2.0 - kIconoBoton - 8;
    const QRectF circulo(std::max(4.0, x), (height() - kIconoBoton) / 2.0, kIconoBoton, kIconoBoton);
    IndicadorProgreso::pintar(p, circulo.adjusted(2, 2, -2, -2), appTheme().scheme.primary, 2.0,
                              _reloj.elapsed());
}

Interruptor::Interruptor(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Interruptor::sizeHint() const
{
    return {60, appTheme().touchTarget};
}

void Interruptor::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = appTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pista(4, (height() - 32) / 2.0, 52, 32);
    const bool activo = isChecked();
    p.setPen(activo ? Qt::NoPen : QPen(theme.scheme.outline, 2));
    p.setBrush(activo ? theme.scheme.primary : theme.scheme.surfaceContainerHighest);
    p.drawRoundedRect(activo ? pista : pista.adjusted(1, 1, -1, -1), 16, 16);
    const qreal diametro = activo ? 24 : 16;
    const qreal cx = activo ? pista.right() - 16 : pista.left() + 16;
    p.setPen(Qt::NoPen);
    p.setBrush(activo ? theme.scheme.onPrimary : theme.scheme.outline);
    p.drawEllipse(QPointF(cx, pista.center().y()), diametro / 2, diametro / 2);
    if (hasFocus()) {
        p.setPen(QPen(theme.scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pista.adjusted(-3, -3, 3, 3), 19, 19);
    }
}

FilaFluida::FilaFluida(QWidget *parent, int espacio) : QLayout(parent), _espacio(espacio)
{
    setContentsMargins(0, 0, 0, 0);
}

FilaFluida::~FilaFluida()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FilaFluida::addItem(QLayoutItem *item)
{
    _items.append(item);
}

int FilaFluida::count() const
{
    return static_cast<int>(_items.size());
}

QLayoutItem *FilaFluida::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *FilaFluida::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FilaFluida::heightForWidth(int width) const
{
    return _colocar(QRect(0, 0, width, 0), false);
}

QSize FilaFluida::sizeHint() const
{
    return minimumSize();
}

QSize FilaFluida::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FilaFluida::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _colocar(rect, true);
}

int FilaFluida::_colocar(const QRect &rect, bool aplicar) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int altoFila = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        if (x + hint.width() > area.right() + 1 && altoFila > 0) {
            x = area.x();
            y += altoFila + _espacio;
            altoFila = 0;
        }
        if (aplicar)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _espacio;
        altoFila = std::max(altoFila, hint.height());
    }
    const QMargins m = contentsMargins();
    return y + altoFila - rect.y() + m.bottom();
}

// --- The list ------------------------------------------------------------------------

PrintersListScreen::PrintersListScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("printersListScreen"));
    const AppTheme &theme = appTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _barra = new BarraTitulo(QStringLiteral("Impresoras"), this);
    QToolButton *buscar = PiezasImpresoras::accion(_barra, QStringLiteral("buscar"),
                                                   QStringLiteral("Buscar impresoras en la red"));
    buscar->setObjectName(QStringLiteral("buscarImpresoras"));
    QToolButton *diseno =
        PiezasImpresoras::accion(_barra, QStringLiteral("diseno"), QStringLiteral("Diseño de comanda"));
    diseno->setObjectName(QStringLiteral("disenoComanda"));
    _refrescar = _barra->agregarAccion(QStringLiteral("refrescar"), QStringLiteral("Actualizar"));
    _refrescar->setObjectName(QStringLiteral("refrescar"));
    layout->addWidget(_barra);

    auto *cuerpo = new QWidget(this);
    _cuerpo = new QStackedLayout(cuerpo);
    _estado = new PanelEstado(cuerpo);
    _cuerpo->addWidget(_estado);

    _vacio = new QWidget(cuerpo);
    _vacio->setObjectName(QStringLiteral("sinImpresoras"));
    auto *vacio = new QVBoxLayout(_vacio);
    vacio->setContentsMargins(24, 24, 24, 24);
    vacio->setSpacing(14);
    vacio->addStretch(1);
    auto *dibujo = new QLabel(_vacio);
    dibujo->setAlignment(Qt::AlignCenter);
    dibujo->setPixmap(
        PiezasImpresoras::icono(QStringLiteral("impresora"), QColor::fromRgba(AppColors::paleIcon))
            .pixmap(QSize(72, 72), devicePixelRatioF()));
    vacio->addWidget(dibujo);
    QLabel *textoVacio =
        etiqueta(QStringLiteral("No tienes ninguna impresora guardada.\nAñade una para imprimir "
                                "tickets desde la Comandera."),
                 AppFonts::font(15, 500), theme.listRow.subtitle, _vacio);
    textoVacio->setObjectName(QStringLiteral("textoVacio"));
    textoVacio->setAlignment(Qt::AlignCenter);
    vacio->addWidget(textoVacio);
    auto *buscarEnRed =
        new Boton(QStringLiteral("Buscar impresoras en la red"), Boton::Variante::relleno, _vacio);
    buscarEnRed->setObjectName(QStringLiteral("buscarEnLaRed"));
    buscarEnRed->setIcon(PiezasImpresoras::icono(QStringLiteral("red"), theme.scheme.onPrimary));
    vacio->addWidget(buscarEnRed, 0, Qt::AlignHCenter);
    vacio->addStretch(1);
    _cuerpo->addWidget(_vacio);

    _lista = new QWidget;
    _lista->setObjectName(QStringLiteral("listaImpresoras"));
    _filas = new QVBoxLayout(_lista);
    _filas->setContentsMargins(0, 0, 0, 0);
    _filas->setSpacing(12);
    auto *contenido = new QWidget;
    auto *margenes = new QVBoxLayout(contenido);
    // Room at the bottom so the floating button never hides the last card's buttons.
    margenes->setContentsMargins(kMargen, kMargen, kMargen, 96);
    margenes->addWidget(new AnchoPc(_lista, AnchoPc::kGeneral, contenido));
    margenes->addStretch(1);
    _scroll = ScrollTactil::crear(contenido, cuerpo);
    _cuerpo->addWidget(_scroll);
    layout->addWidget(cuerpo, 1);
    _tirar = new TirarParaRefrescar(_scroll, [this] { return _cargar(); });

    _anadir = new Boton(QStringLiteral("Añadir impresora"), Boton::Variante::accion, this);
    _anadir->setObjectName(QStringLiteral("anadirImpresora"));
    _anadir->setIcon(PiezasImpresoras::icono(QStringLiteral("anadir"), Qt::white));
    _anadir->setIconSize(QSize(20, 20));
    new Sombra(_anadir, 12, QPoint(0, theme.fab.elevation), QColor(0, 0, 0, 70), theme.fab.radius);
    _anadir->setStyleSheet(QStringLiteral("border-radius: %1px; padding: 14px 20px;").arg(theme.fab.radius));

    connect(buscar, &QToolButton::clicked, this, [this] { QCoro::connect(_buscar(), this, [] {}); });
    connect(diseno, &QToolButton::clicked, this, [this] { QCoro::connect(_abrirDiseno(), this, [] {}); });
    connect(_refrescar, &QToolButton::clicked, this, [this] { QCoro::connect(_cargar(), this, [] {}); });
    connect(_anadir, &QPushButton::clicked, this,
            [this] { QCoro::connect(_abrirEditor(std::nullopt, std::nullopt), this, [] {}); });
    connect(_estado, &PanelEstado::reintentar, this, [this] { QCoro::connect(_cargar(), this, [] {}); });
    connect(buscarEnRed, &QPushButton::clicked, this, [this] { QCoro::connect(_buscar(), this, [] {}); });

    QCoro::connect(_cargar(), this, [] {});
}

void PrintersListScreen::setDescubrimiento(std::function<PrinterDiscoveryService()> crear)
{
    _descubrimiento = std::move(crear);
}

QCoro::Task<void> PrintersListScreen::recargar()
{
    return _cargar();
}

void PrintersListScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}

void PrintersListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _colocarFlotante();
}

void PrintersListScreen::_colocarFlotante()
{
    const QSize hint = _anadir->sizeHint();
    _anadir->setGeometry(width() - hint.width() - kMargen, height() - hint.height() - kMargen, hint.width(),
                         hint.height());
    _anadir->raise();
}

QCoro::Task<void> PrintersListScreen::_cargar()
{
    QPointer<PrintersListScreen> self(this);
    const int generacion = ++_generacion;
    _cargando = true;
    _refrescar->setEnabled(false);
    // A pull keeps the cards on screen under its own spinner; other loads show the indicator.
    if (!_tirar->refrescando())
        _mostrar();
    QList<ThermalPrinter> impresoras;
    QString error;
    try {
        ThermalPrinterApiService api;
        impresoras = co_await api.list();
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    // A later load has taken over: its answer is the one to show.
    if (!self || generacion != _generacion)
        co_return;
    _cargando = false;
    _refrescar->setEnabled(true);
    _error = error;
    if (error.isEmpty())
        _impresoras = impresoras;
    _mostrar();
    emit cargada();
}

void PrintersListScreen::_mostrar()
{
    if (_cargando && !_tirar->refrescando()) {
        _estado->mostrarCargando();
        _cuerpo->setCurrentWidget(_estado);
        return;
    }
    if (!_error.isEmpty()) {
        _estado->mostrarError(_error);
        _cuerpo->setCurrentWidget(_estado);
        return;
    }
    if (_impresoras.isEmpty()) {
        _cuerpo->setCurrentWidget(_vacio);
        return;
    }
    _botonesProbar.clear();
    while (QLayoutItem *item = _filas->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const ThermalPrinter &impresora : std::as_const(_impresoras))
        _filas->addWidget(_tarjeta(impresora));
    _cuerpo->setCurrentWidget(_scroll);
}

Tarjeta *PrintersListScreen::_tarjeta(const ThermalPrinter &impresora)
{
    const AppTheme &theme = appTheme();
    auto *tarjeta = new Tarjeta(_lista);
    tarjeta->setObjectName(QStringLiteral("impresora_%1").arg(impresora.id));
    tarjeta->setPulsable(true);
    if (impresora.isDefault)
        tarjeta->setBorde(theme.scheme.primary, 2);
    auto *columna = new QVBoxLayout(tarjeta);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(10);
    auto *icono = new QLabel(tarjeta);
    icono->setPixmap(PiezasImpresoras::icono(QStringLiteral("impresora"), theme.scheme.primary)
                         .pixmap(QSize(24, 24), devicePixelRatioF()));
    cabecera->addWidget(icono);
    QLabel *nombre = etiqueta(impresora.name, AppFonts::font(17, 800), theme.text, tarjeta);
    nombre->setObjectName(QStringLiteral("nombre"));
    nombre->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    cabecera->addWidget(nombre);
    if (impresora.isDefault) {
        auto *insignia = new QLabel(QStringLiteral("Por defecto"), tarjeta);
        insignia->setObjectName(QStringLiteral("insigniaPorDefecto"));
        insignia->setFont(AppFonts::font(12, 700));
        insignia->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 10px;")
                .arg(theme.scheme.onPrimaryContainer.name(), theme.scheme.primaryContainer.name()));
        cabecera->addWidget(insignia);
    }
    cabecera->addStretch(1);
    columna->addLayout(cabecera);

    QLabel *direccion =
        etiqueta(impresora.ipAddress + QLatin1Char(':') + QString::number(impresora.port) +
                     QStringLiteral(" · ") + papel(impresora.paperWidth),
                 AppFonts::font(theme.listRow.subtitleFontSize + 1), theme.listRow.subtitle, tarjeta);
    direccion->setObjectName(QStringLiteral("direccion"));
    columna->addWidget(direccion);

    if (impresora.categoryNames.isEmpty()) {
        QFont cursiva = AppFonts::font(theme.listRow.subtitleFontSize);
        cursiva.setItalic(true);
        QLabel *nota = etiqueta(
            QStringLiteral("Sin categorías asignadas (imprime todo lo que no vaya a otra impresora)"),
            cursiva, theme.listRow.subtitle, tarjeta);
        nota->setObjectName(QStringLiteral("sinFamilias"));
        columna->addWidget(nota);
    } else {
        auto *familias = new QWidget(tarjeta);
        familias->setObjectName(QStringLiteral("familias"));
        auto *fila = new FilaFluida(familias, 6);
        for (const QString &familia : impresora.categoryNames) {
            auto *chip = new Chip(familia, theme.scheme.secondary, familias);
            chip->setObjectName(QStringLiteral("familia"));
            chip->setAlternable(false);
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            fila->addWidget(chip);
        }
        columna->addWidget(familias);
    }

    auto *botones = new QHBoxLayout;
    botones->setSpacing(4);
    botones->addStretch(1);
    auto *probar = new BotonTrabajo(QStringLiteral("Probar"), QStringLiteral("Imprimiendo..."),
                                    Boton::Variante::texto, true, tarjeta);
    probar->setObjectName(QStringLiteral("probar"));
    probar->setIcon(PiezasImpresoras::icono(QStringLiteral("imprimir"), theme.scheme.primary));
    probar->setOcupado(_probando.contains(impresora.id));
    _botonesProbar.insert(impresora.id, probar);
    botones->addWidget(probar);
    connect(probar, &QPushButton::clicked, this,
            [this, impresora] { QCoro::connect(_probar(impresora), this, [] {}); });
    if (!impresora.isDefault) {
        auto *porDefecto = new Boton(QStringLiteral("Por defecto"), Boton::Variante::texto, tarjeta);
        porDefecto->setObjectName(QStringLiteral("porDefecto"));
        porDefecto->setIcon(PiezasImpresoras::icono(QStringLiteral("estrella"), theme.scheme.primary));
        botones->addWidget(porDefecto);
        connect(porDefecto, &QPushButton::clicked, this, [this, impresora, porDefecto] {
            QCoro::connect(_marcarPorDefecto(impresora, porDefecto), this, [] {});
        });
    }
    auto *eliminar = new Boton(QStringLiteral("Eliminar"), Boton::Variante::textoPeligro, tarjeta);
    eliminar->setObjectName(QStringLiteral("eliminar"));
    eliminar->setIcon(
        PiezasImpresoras::icono(QStringLiteral("borrar"), QColor::fromRgba(AppColors::negative)));
    botones->addWidget(eliminar);
    connect(eliminar, &QPushButton::clicked, this,
            [this, impresora, eliminar] { QCoro::connect(_eliminar(impresora, eliminar), this, [] {}); });
    columna->addLayout(botones);

    connect(tarjeta, &Tarjeta::pulsada, this,
            [this, impresora] { QCoro::connect(_abrirEditor(impresora, std::nullopt), this, [] {}); });
    return tarjeta;
}

void PrintersListScreen::_actualizarProbar()
{
    for (auto it = _botonesProbar.cbegin(); it != _botonesProbar.cend(); ++it)
        it.value()->setOcupado(_probando.contains(it.key()));
}

QCoro::Task<void> PrintersListScreen::_probar(ThermalPrinter impresora)
{
    QPointer<PrintersListScreen> self(this);
    if (_probando.contains(impresora.id))
        co_return;
    _probando.insert(impresora.id);
    _actualizarProbar();
    QString error;
    try {
        co_await PrinterCheck::printTestTicket(impresora);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    _probando.remove(impresora.id);
    _actualizarProbar();
    if (error.isEmpty())
        Mensajero::avisar(this, QStringLiteral("Ticket de prueba enviado a \"%1\". Comprueba que ha salido.")
                                    .arg(impresora.name));
    else
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
}

QCoro::Task<void> PrintersListScreen::_marcarPorDefecto(ThermalPrinter impresora, QPointer<Boton> boton)
{
    QPointer<PrintersListScreen> self(this);
    if (boton)
        boton->setEnabled(false);
    QString error;
    try {
        ThermalPrinterApiService api;
        co_await api.setDefault(impresora.id);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
        if (boton)
            boton->setEnabled(true);
        co_return;
    }
    co_await _cargar();
}

QCoro::Task<void> PrintersListScreen::_eliminar(ThermalPrinter impresora, QPointer<Boton> boton)
{
    QPointer<PrintersListScreen> self(this);
    const bool seguro =
        co_await confirmar(this, QStringLiteral("Eliminar impresora"),
                           QStringLiteral("¿Seguro que quieres eliminar \"%1\"?").arg(impresora.name),
                           QStringLiteral("Eliminar"), true);
    if (!self || !seguro)
        co_return;
    if (boton)
        boton->setEnabled(false);
    QString error;
    try {
        ThermalPrinterApiService api;
        co_await api.remove(impresora.id);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
        if (boton)
            boton->setEnabled(true);
        co_return;
    }
    co_await _cargar();
}

QCoro::Task<void> PrintersListScreen::_buscar()
{
    QPointer<PrintersListScreen> self(this);
    PrinterDiscoveryService descubrimiento;
    if (_descubrimiento)
        descubrimiento = _descubrimiento();
    const std::optional<DiscoveredPrinter> elegida =
        co_await PrinterSearchSheet::elegir(this, std::move(descubrimiento), _impresoras);
    if (!self || !elegida)
        co_return;
    co_await _abrirEditor(std::nullopt, elegida);
}

QCoro::Task<void> PrintersListScreen::_abrirEditor(std::optional<ThermalPrinter> impresora,
                                                   std::optional<DiscoveredPrinter> encontrada)
{
    QPointer<PrintersListScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const QVariant cambio = co_await navigator->push(new PrinterEditorScreen(impresora, encontrada));
    if (!self || !cambio.toBool())
        co_return;
    co_await _cargar();
}

QCoro::Task<void> PrintersListScreen::_abrirDiseno()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    co_await navigator->push(new ComandaDesignScreen);
}
