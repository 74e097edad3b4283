#pragma once

#include "theme/roles.h"

// The look of the login screen alone: its column, the logo disc, the card and
// the gaps of its form, and the background. Shared roles come from roles.h.
struct EstiloLogin
{
    static constexpr int kAnchoColumna = 440;
    static constexpr int kMargenLateral = 24;
    static constexpr int kMargenVertical = 32;
    // Room around the card for its shadow and its shake, taken from the side margins.
    static constexpr int kHuecoTarjeta = 12;
    static constexpr int kHuecoTarjetaInferior = 12;
    static constexpr int kCirculoLogo = 96;
    static constexpr int kImagenLogo = 68;
    // Room around the logo disc for its soft shadow.
    static constexpr int kHuecoLogo = 24;

    // Gaps of the column: logo to titles, between the titles, titles to card.
    static constexpr int kLogoATitulos = AppSpacing::sections;
    static constexpr int kEntreTitulos = AppSpacing::small;
    static constexpr int kTitulosATarjeta = 28;

    // The card: radius, padding, shadow.
    static constexpr int kRadioTarjeta = AppRadius::card + 4;
    static constexpr int kRellenoTarjeta = 28;
    static constexpr int kRellenoTarjetaInferior = AppSpacing::dialogPadding;
    static constexpr int kSombraDifuminado = 48;
    static constexpr int kSombraBajada = 14;
    static constexpr ColorRole kSombra{0x5A000000};

    // Gaps of the form, top to bottom.
    static constexpr int kTituloAPista = AppSpacing::tight;
    static constexpr int kPistaACampos = 22;
    static constexpr int kAvisoACampos = AppSpacing::items;
    static constexpr int kEntreCampos = AppSpacing::formFields;
    static constexpr int kCampoARecordar = AppSpacing::small;
    static constexpr int kRecordarABoton = AppSpacing::rows;

    // Background gradient, its two faint discs, the logo's shadow steps, the tagline.
    static constexpr ColorRole kDegradadoInicio{0xFF0A1433};
    static constexpr ColorRole kDegradadoMedio{0xFF1E2A5A};
    static constexpr ColorRole kDegradadoFin{0xFF0B4F9C};
    static constexpr ColorRole kDiscoGrande{0x0AFFFFFF};
    static constexpr ColorRole kDiscoPequeno{0x07FFFFFF};
    static constexpr ColorRole kSombraLogo{0x08000000};
    static constexpr ColorRole kLema{0xBFFFFFFF};
};
