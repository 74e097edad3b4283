/*
 * Shows the premises' tables as tiles grouped by space inside a touch scroll list, and turns taps,
 * long presses, the tile buttons and typed names into the panel's tocada, modificar and mover
 * signals. mostrar stores the tables, spaces, order totals and selection, then _construir throws
 * away every group and builds them all again from that stored state. Resize events of the scroll
 * viewport are filtered, so a rebuild happens only when the column count from _columnas differs
 * from _columnasHechas of the last build. Each TileMesa keeps a pointer to the panel only to emit
 * its signals, and is parented to its group widget.
 */
#include "widgets/mesaspanel.h"

#include "core/formats.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/iconoscaja.h"
#include "widgets/productogrid.h"
#include "widgets/scrolltactil.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Tiles are at least this wide; the columns share out whatever the list has left.
constexpr int kAnchoMinimo = 200;
// One height for every tile, free or occupied, in every room: the occupied tile's
// three rows.
constexpr int kAltoTile = 124;
// Gap between tiles; _columnas counts it between columns, so it has to match the spacing each grid
// gets in _construir.
constexpr int kEspacio = AppSpacing::rows;
// The colour strip down the left edge of a table tile.
constexpr int kFranja = 6;
// Side of the round pencil button, also the base of the corner radius of the pencil and of
// "Mover".
constexpr int kBotonRedondo = 34;

// A table tile: coloured stripe, name, state pill, amount and, when occupied, the
// pencil and "Mover". A tap (or Enter / Space with the focus on it) selects it; a
// long press on an occupied one moves it. Its accessible name is what it shows:
// "Mesa 5, ocupada, 20,90 €".
class TileMesa : public QAbstractButton
{
public:
    // `total` is the amount of the table's open order when the panel has one; without it an
    // occupied tile shows a dash and its accessible name leaves the amount out. `panel` is not the
    // parent: _construir moves the tile into its group.
    TileMesa(const TpvTable &mesa, std::optional<double> total, bool seleccionada, MesasPanel *panel)
        : QAbstractButton(nullptr), _mesa(mesa), _panel(panel)
    {
        const QString id = QString::number(mesa.id);
        setObjectName(QStringLiteral("mesa_") + id);
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab but not focused by a click, so tapping tiles leaves the keyboard focus
        // where it was.
        setFocusPolicy(Qt::TabFocus);
        // Ignored width: the grid's equal column stretches decide the width, not the text, so a
        // long name does not widen its column.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        Accesible::pulsarConEnter(this);
        {
            // A table called "5" is read as "Mesa 5".
            QString nombreAccesible = mesa.name.startsWith(QStringLiteral("mesa"), Qt::CaseInsensitive)
                                          ? mesa.name
                                          : QStringLiteral("Mesa ") + mesa.name;
            // The state follows the name; the amount only when the panel passed a total for this
            // table.
            if (!mesa.isOccupied())
                nombreAccesible += QStringLiteral(", libre");
            else if (total)
                nombreAccesible += QStringLiteral(", ocupada, ") + Formats::money(*total);
            else
                nombreAccesible += QStringLiteral(", ocupada");
            if (seleccionada)
                nombreAccesible += QStringLiteral(", elegida");
            setAccessibleName(nombreAccesible);
            setText(mesa.name);
        }
        // clicked fires on release even after a long press; _largoHecho, set when the timer ran
        // out, keeps that release from also opening the table.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (!_largoHecho)
                emit _panel->tocada(_mesa.id, _mesa.name);
        });
        // Amber for occupied, green for free; the same colour paints the stripe, the state pill
        // and its tinted background.
        _color = mesa.isOccupied() ? AppColors::warning : AppColors::positive;
        auto *col = new QVBoxLayout(this);
        // The left margin first clears the painted stripe (kFranja), then adds the usual section
        // spacing.
        col->setContentsMargins(kFranja + AppSpacing::sections, AppSpacing::rows, AppSpacing::rows,
                                AppSpacing::rows);
        col->setSpacing(AppSpacing::small);
        auto *arriba = new QHBoxLayout;
        auto *nombre = etiqueta(mesa.name, AppFonts::font(AppType::titleLarge, 800), appTheme().text, this);
        nombre->setObjectName(QStringLiteral("nombreMesa_") + id);
        arriba->addWidget(nombre, 1);
        if (seleccionada) {
            auto *marca = new QLabel(this);
            marca->setObjectName(QStringLiteral("marcaMesa_") + id);
            marca->setPixmap(
                Iconos::pixmap(QStringLiteral("hecho"), AppColors::table, 20, devicePixelRatioF()));
            arriba->addWidget(marca);
        }
        col->addLayout(arriba);
        auto *medio = new QHBoxLayout;
        auto *estado = etiqueta(mesa.isOccupied() ? QStringLiteral("Ocupada") : QStringLiteral("Libre"),
                                AppFonts::font(AppType::caption, 700), _color, this);
        estado->setObjectName(QStringLiteral("estadoMesa_") + id);
        estado->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px %5px;")
                .arg(_color.name(), withAlpha(_color, 0.12).name(QColor::HexArgb))
                .arg(AppRadius::statusPill)
                .arg(AppSpacing::textLines)
                .arg(AppSpacing::items));
        medio->addWidget(estado);
        medio->addStretch();
        // A free table never shows an amount, even when a total exists for its id.
        const bool conImporte = mesa.isOccupied() && total;
        auto *importe = etiqueta(conImporte ? Formats::money(*total) : QStringLiteral("—"),
                                 AppFonts::font(AppType::bodyLarge, 800),
                                 conImporte ? AppColors::warning : AppColors::paleIcon, this);
        importe->setObjectName(QStringLiteral("importeMesa_") + id);
        medio->addWidget(importe);
        col->addLayout(medio);
        if (mesa.isOccupied()) {
            auto *abajo = new QHBoxLayout;
            auto *lapiz = new QToolButton(this);
            lapiz->setObjectName(QStringLiteral("modificarMesa_") + id);
            Accesible::nombrarIcono(lapiz, QStringLiteral("Modificar"));
            lapiz->setIcon(IconosCaja::icono(QStringLiteral("lapiz"), AppColors::warning));
            lapiz->setFixedSize(kBotonRedondo, kBotonRedondo);
            lapiz->setStyleSheet(
                QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %2px; background: %3; }")
                    .arg(AppColors::warning.css())
                    .arg(AppRadius::circle(kBotonRedondo))
                    .arg(AppColors::surface.css()));
            auto *mover = new QPushButton(QStringLiteral("Mover"), this);
            mover->setAccessibleName(QStringLiteral("Mover de mesa"));
            Accesible::pulsarConEnter(mover);
            Accesible::pulsarConEnter(lapiz);
            mover->setObjectName(QStringLiteral("moverMesa_") + id);
            mover->setCursor(Qt::PointingHandCursor);
            mover->setFont(AppFonts::font(AppType::label, 700));
            mover->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: %2px; "
                               "background: %3; padding: %4px %5px; }")
                    .arg(AppColors::warning.css())
                    .arg(AppRadius::circle(kBotonRedondo))
                    .arg(AppColors::surface.css())
                    .arg(AppSpacing::small)
                    .arg(AppSpacing::iconToText));
            abajo->addWidget(lapiz);
            abajo->addStretch();
            abajo->addWidget(mover);
            col->addLayout(abajo);
            // Copies, so the lambdas do not reach into the tile; with panel as context object the
            // connections end when the panel is destroyed.
            const qint64 mesaId = mesa.id;
            const QString mesaNombre = mesa.name;
            connect(lapiz, &QToolButton::clicked, panel,
                    [panel, mesaId, mesaNombre] { emit panel->modificar(mesaId, mesaNombre); });
            connect(mover, &QPushButton::clicked, panel,
                    [panel, mesaId, mesaNombre] { emit panel->mover(mesaId, mesaNombre); });
        } else {
            // Free tiles have no button row; the stretch keeps name and pill at the top of the
            // same fixed height.
            col->addStretch();
        }
        // Started by each left press and stopped by each release, so it only runs out when the
        // finger stays down 550 ms.
        _largo.setSingleShot(true);
        _largo.setInterval(550);
        // A long press moves an occupied table's order; on a free table it does
        // nothing, so the tap still opens the table.
        connect(&_largo, &QTimer::timeout, this, [this] {
            if (!_mesa.isOccupied())
                return;
            _largoHecho = true;
            emit _panel->mover(_mesa.id, _mesa.name);
        });
        // Fixed to kAltoTile so every row of every group lines up, whatever the tile shows.
        setFixedHeight(kAltoTile);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1 px border lands on pixel centres and stays inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath forma;
        forma.addRoundedRect(r, AppRadius::tile, AppRadius::tile);
        p.fillPath(forma, AppColors::surface);
        p.save();
        // Clipping to the rounded shape makes the square stripe follow the tile's left corners.
        p.setClipPath(forma);
        p.fillRect(QRectF(r.left(), r.top(), kFranja, r.height()), _color);
        p.restore();
        p.setPen(QPen(AppColors::border, 1));
        p.drawPath(forma);
        // Drawn last, over the border, while the tile has focus.
        if (hasFocus())
            Accesible::pintarAnilloFoco(p, r, AppRadius::tile);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // Reset on each new press, so an earlier long press cannot swallow this tap.
            _largoHecho = false;
            _largo.start();
        }
        QAbstractButton::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Any release, left button or not, cancels a pending long press.
        _largo.stop();
        QAbstractButton::mouseReleaseEvent(event);
    }

private:
    TpvTable _mesa;
    MesasPanel *_panel;
    QColor _color;
    QTimer _largo;
    bool _largoHecho = false;
};
} // namespace

// `recargar` goes to the pull-to-refresh helper wrapped around the scroll area; no tile exists
// until mostrar is called.
MesasPanel::MesasPanel(std::function<QCoro::Task<void>()> recargar, QWidget *parent) : QWidget(parent)
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    // _contenido is the scrolled widget; _layout holds one widget per space plus a trailing
    // stretch.
    _contenido = new QWidget;
    _layout = new QVBoxLayout(_contenido);
    _layout->setContentsMargins(AppSpacing::panelPadding, AppSpacing::panelPadding, AppSpacing::panelPadding,
                                AppSpacing::panelPadding);
    _layout->setSpacing(AppSpacing::rows);
    _scroll = ScrollTactil::crear(_contenido, this);
    _scroll->setObjectName(QStringLiteral("listaMesas"));
    // The columns follow the list's own width, which settles after this panel's
    // (and only once it is shown, when the window got its size while hidden).
    _scroll->viewport()->installEventFilter(this);
    raiz->addWidget(_scroll);
    _tirar = new TirarParaRefrescar(_scroll, std::move(recargar));
}

int MesasPanel::_columnas() const
{
    // Usable width: the viewport minus the content padding on both sides, at least 1.
    const int ancho = std::max(1, _scroll->viewport()->width() - 2 * AppSpacing::panelPadding);
    // Without `ancho` the grid has two columns whatever the width, so resizes never rebuild.
    if (!_ancho)
        return 2;
    // n tiles of kAnchoMinimo with n-1 gaps fit when n·(200+gap) ≤ width+gap. With, say, a usable
    // width of 860 and a gap of 12: (860+12)/212 = 4 columns; a width under 200 still gives 1.
    return std::max(1, (ancho + kEspacio) / (kAnchoMinimo + kEspacio));
}

// Each call replaces the whole stored state and rebuilds every tile; the typed-name buffer is
// kept.
void MesasPanel::mostrar(const QList<TpvTable> &mesas, const QList<TpvSpace> &espacios,
                         const QHash<qint64, double> &totales, std::optional<qint64> seleccionada, bool ancho)
{
    _mesas = mesas;
    _espacios = espacios;
    _totales = totales;
    _seleccionada = seleccionada;
    _ancho = ancho;
    _construir();
}

bool MesasPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only a resize that changes the column count rebuilds; other resizes keep the existing tiles.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize && _columnas() != _columnasHechas)
        _construir();
    return QWidget::eventFilter(watched, event);
}

void MesasPanel::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString texto = event->text().trimmed();
    // Keys without printable text (arrows, Tab, modifiers) go on to QWidget; the text is trimmed,
    // so Space goes on too.
    if (!enter && (texto.isEmpty() || !texto.at(0).isPrint())) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A pause of more than a second starts a new name.
    if (!_desdeTecla.isValid() || _desdeTecla.elapsed() > 1000)
        _tecleado.clear();
    _desdeTecla.start();
    // Enter adds nothing; it confirms the name typed so far.
    if (!enter)
        _tecleado += texto;
    const TpvTable *exacta = nullptr;
    int siguen = 0;
    // Remembers an exact case-insensitive match and counts the names that go on from the typed
    // text; with duplicate names the last one in the list matches.
    for (const TpvTable &mesa : std::as_const(_mesas)) {
        if (mesa.name.compare(_tecleado, Qt::CaseInsensitive) == 0)
            exacta = &mesa;
        else if (mesa.name.startsWith(_tecleado, Qt::CaseInsensitive))
            ++siguen;
    }
    // With tables "1", "10" and "11", typing 1 finds "1" exactly with two that go on, so it waits;
    // 1 then 0 within a second gives "10" with none going on and picks it at once.
    if (exacta && (enter || siguen == 0)) {
        // Copied and the buffer cleared before emitting, since a slot may call mostrar and replace
        // _mesas, which exacta points into.
        const TpvTable mesa = *exacta;
        _tecleado.clear();
        emit tocada(mesa.id, mesa.name);
    }
}

void MesasPanel::_construir()
{
    // Empties _layout completely; the trailing stretch has no widget and is only deleted.
    while (QLayoutItem *item = _layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Out of the tree at once, so the new tiles are the only ones found by name;
            // deleted later, as the tap that asked for the redraw may still be on one.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Stored before building, so eventFilter compares later widths with the columns actually used.
    _columnasHechas = _columnas();
    QList<qint64> orden;
    QHash<qint64, QList<TpvTable>> grupos;
    // Spaces keep the order in which their first table appears in _mesas; tables keep list order
    // within each space.
    for (const TpvTable &mesa : std::as_const(_mesas)) {
        if (!grupos.contains(mesa.spaceId))
            orden.append(mesa.spaceId);
        grupos[mesa.spaceId].append(mesa);
    }
    for (const qint64 espacioId : std::as_const(orden)) {
        // Linear search; a spaceId with no matching TpvSpace still gets a group, shown as "Sin
        // espacio" in the accent colour.
        const TpvSpace *espacio = nullptr;
        for (const TpvSpace &e : std::as_const(_espacios)) {
            if (e.id == espacioId) {
                espacio = &e;
                break;
            }
        }
        auto *grupo = new QWidget(_contenido);
        grupo->setObjectName(QStringLiteral("grupoMesas_%1").arg(espacioId));
        auto *col = new QVBoxLayout(grupo);
        col->setContentsMargins(0, AppSpacing::tight, 0, AppSpacing::tight);
        col->setSpacing(AppSpacing::items);
        auto *cabecera = new QHBoxLayout;
        auto *punto = new QLabel(grupo);
        punto->setFixedSize(10, 10);
        const QColor color = espacio ? AppColors::parse(espacio->color) : QColor(AppColors::accent);
        punto->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                 .arg(color.name(QColor::HexArgb))
                                 .arg(AppRadius::dot));
        cabecera->addWidget(punto);
        auto *nombre = etiqueta(espacio ? espacio->name : QStringLiteral("Sin espacio"),
                                AppFonts::font(AppType::bodyLarge, 800), appTheme().text, grupo);
        nombre->setObjectName(QStringLiteral("nombreGrupo_%1").arg(espacioId));
        cabecera->addWidget(nombre, 1);
        col->addLayout(cabecera);
        auto *rejilla = new QGridLayout;
        rejilla->setSpacing(kEspacio);
        const QList<TpvTable> mesas = grupos.value(espacioId);
        const int columnas = _columnasHechas;
        for (int i = 0; i < mesas.size(); ++i) {
            const TpvTable &mesa = mesas.at(i);
            const auto it = _totales.constFind(mesa.id);
            const std::optional<double> total =
                it == _totales.cend() ? std::nullopt : std::optional<double>(it.value());
            // Marked when its id equals _seleccionada; an empty selection marks none.
            auto *tile = new TileMesa(mesa, total, _seleccionada == mesa.id, this);
            tile->setParent(grupo);
            // Fills row by row: with 2 columns the fifth table (i = 4) goes to row 2, column 0.
            rejilla->addWidget(tile, i / columnas, i % columnas);
        }
        // Equal columns across the whole width, also in a room with fewer tables than columns.
        for (int c = 0; c < columnas; ++c)
            rejilla->setColumnStretch(c, 1);
        col->addLayout(rejilla);
        _layout->addWidget(grupo);
    }
    // Pushes the groups to the top when they do not fill the list.
    _layout->addStretch();
}
