#pragma once

#include "theme/roles.h"

// The look of the home screen alone: its columns, the menu sections and their
// rows, the service card with its pills, and the header band. Shared roles come
// from roles.h; what is only home's lives here.
struct EstiloInicio
{
    // Columns and sections.
    static constexpr int kSeparacionColumnas = 24;
    static constexpr int kBajadaDerecha = 20;
    static constexpr int kTrasServicio = 16;
    static constexpr int kSinServicio = 20;
    static constexpr int kEntreSecciones = 24;
    static constexpr int kMargen = 16;
    static constexpr int kMargenInferior = 32;
    // A section: its title above its card, the card's radius, padding and row gap.
    static constexpr int kTituloSeccion = AppSpacing::rows;
    static constexpr int kRadioSeccion = AppRadius::card + 4;
    static constexpr int kRellenoSeccion = AppSpacing::small;
    static constexpr int kEntreFilas = AppSpacing::tight;

    // A menu row: padding, icon square (radius, inset of the icon), gaps to its texts.
    static constexpr int kAltoFila = 124;
    static constexpr int kRellenoFila = 14;
    static constexpr int kRadioFila = AppRadius::tile;
    static constexpr int kCuadroIcono = 44;
    static constexpr int kRadioCuadroIcono = AppRadius::button;
    static constexpr int kMargenIcono = 11;
    static constexpr int kIconoATitulo = AppSpacing::rows;
    static constexpr int kTituloASubtitulo = AppSpacing::textLines;
    // Opacity of an entry's colour behind its icon.
    static constexpr double kTinte = 0.13;

    // The service card, its padding and gaps, and the pills on it.
    static constexpr int kAltoTarjetaServicio = 176;
    static constexpr int kRadioTarjetaServicio = AppRadius::dialog;
    static constexpr int kRellenoServicioH = 22;
    static constexpr int kRellenoServicioV = 20;
    static constexpr int kLineasServicio = AppSpacing::small;
    static constexpr int kEntrePildoras = AppSpacing::items;
    static constexpr int kPildoraIzquierda = AppSpacing::rows;
    static constexpr int kPildoraDerecha = AppSpacing::sections;
    static constexpr int kPildoraV = AppSpacing::chipIconGap;
    static constexpr int kPildoraHueco = AppSpacing::items;
    static constexpr ColorRole kCajaCargando{0xFFFFFFFF};

    // The header band: padding, gaps, the avatar and the update button.
    static constexpr int kBandaV = 14;
    static constexpr int kBandaFilas = AppSpacing::rows;
    static constexpr int kBandaHueco = AppSpacing::sections;
    static constexpr int kAvatar = 44;
    static constexpr int kActualizarV = AppSpacing::items;
    static constexpr int kActualizarH = AppSpacing::rows;
    static constexpr int kRadioActualizar = 10;

    // White at several strengths over the accent card and the ink band.
    static constexpr ColorRole kPildoraFondo{0x2EFFFFFF};
    static constexpr ColorRole kAvatarFondo{0x28FFFFFF};
    static constexpr ColorRole kBandaHover{0x1AFFFFFF};
    static constexpr ColorRole kSaludo{0xC8FFFFFF};
    static constexpr ColorRole kFecha{0xAAFFFFFF};
    static constexpr ColorRole kLineaServicio{0xDCFFFFFF};

    // Each menu entry's colour.
    static constexpr ColorRole kColorCaja{0xFF0D9488};
    static constexpr ColorRole kColorInformes{0xFF0369A1};
    static constexpr ColorRole kColorArticulos{0xFF2563EB};
    static constexpr ColorRole kColorFamilias{0xFF4F46E5};
    static constexpr ColorRole kColorEspacios{0xFF7C3AED};
    static constexpr ColorRole kColorMeseros{0xFFB45309};
    static constexpr ColorRole kColorImpresoras{0xFF475569};
    static constexpr ColorRole kColorTpv{0xFF0F766E};
};

// The strip of hanging tables under the service card: the ticket stubs and the dashed
// outline shown while there are none.
struct EstiloMesasColgadas
{
    static constexpr int kAnchoPapeleta = 106;
    static constexpr int kAltoPapeleta = 150;
    static constexpr int kSeparacion = 10;
    static constexpr int kProfundidadDiente = 5;
    static constexpr int kAnchoDiente = 10;
    // What hides behind the lower edge of the card above the strip.
    static constexpr int kSolape = 14;
    // A stub with units not yet sent to the kitchen.
    static constexpr ColorRole kPendiente{0xFFF5D547};
    // The two soft steps of the stub's shadow, nearer and further.
    static constexpr ColorRole kSombraCerca{0x1A000000};
    static constexpr ColorRole kSombraLejos{0x0E000000};
    static constexpr ColorRole kTrazoHueco{0xFFC3CAD6};
    static constexpr int kRadioHueco = 16;
    static constexpr int kAltoHueco = 92;
};
