#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QStringView>

// The look by role. Screens and components name what a value is for and take
// it from here; no hex colour, radius or margin is written anywhere else.
//
// Colours (AppColors): seed, ink, secondaryText, accent, border, background,
//   surface, onColor, positive, positiveInk, negative, warning, paleIcon, muted, table,
//   familyFallback, quietAction, quietFill, previewBackground, designerBackdrop, paper, paperInk,
//   paperRule, shadow, shadowFaint, floatingShadow, onDarkHandle, onDarkHover, onDarkPressed.
// Radii (AppRadius): dot, statusPill, chip, badge, notice, button, tile, card, largeCard, dialog,
//   sheet, and circle(size) for round buttons and pills.
// Spacing (AppSpacing): gaps textLines, tight, small, items, rows, sections,
//   groups, chipIconGap, iconToText, formFields; paddings listRowPaddingH/V, compactCardPadding,
//   cardPadding, panelPadding, tagPaddingH/V, actionBarPaddingH/V, screenPadding, screenPaddingBottom,
//   sheetPadding, sheetPaddingCompact, paperPaddingH/Top/Bottom, paperLines, previewMargin, dialogPadding;
//   dialogScreenMarginH/V; floatingButtonRoom under lists that carry a floating add button.
// Type scale (AppType): badge, caption, label, body, bodyLarge, titleSmall, title, titleLarge,
//   barTitle, headlineSmall, headline, headlineLarge, glyph, displaySmall, display, displayLarge, poster.
// Report series (ReportColors): green, blue, orange, indigo, teal.
// Colours people choose (ColorChoices): the family and space palettes;
//   AppColors::parse reads a stored colour text.
// Label helper: etiqueta() in widgets/etiqueta.h. The home screen's own look:
// EstiloInicio in theme/estiloinicio.h; the login screen's: EstiloLogin in
// theme/estilologin.h.

// A colour role: a QColor (pass it wherever a colour goes, `.css()` for style
// sheets) that still converts to its QRgb for older code. Beside a plain QColor
// in `?:`, write QColor(AppColors::x).
class ColorRole : public QColor
{
public:
    constexpr explicit ColorRole(QRgb argb) noexcept
        : QColor(qRed(argb), qGreen(argb), qBlue(argb), qAlpha(argb)), _argb(argb)
    {
    }
    constexpr operator QRgb() const noexcept { return _argb; }
    // For style sheets: #rrggbb when opaque, #aarrggbb otherwise.
    QString css() const { return name(alpha() == 255 ? QColor::HexRgb : QColor::HexArgb); }

private:
    QRgb _argb;
};

// `color` with its opacity set to `alpha` (0 … 1).
inline QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

struct ColorScheme;

struct AppColors
{
    // The seed of the generated palette; also the refresh icon.
    static constexpr ColorRole seed{0xFF0066CC};
    // Titles and body text, the title bar, the home header band, toasts.
    static constexpr ColorRole ink{0xFF1E2A5A};
    // Secondary text and icons.
    static constexpr ColorRole secondaryText{0xFF5A6485};
    // The main action: login button, order-taking card, highlighted buttons.
    static constexpr ColorRole accent{0xFFEA580C};
    // Borders of cards and tables, dividers, empty part of bars.
    static constexpr ColorRole border{0xFFE2E8F0};
    // Background of screens and of panels sliding up from the bottom.
    static constexpr ColorRole background{0xFFF4F6FA};
    // Fill of cards, round outlined buttons and tiles.
    static constexpr ColorRole surface{0xFFFFFFFF};
    // Text and icons drawn on a coloured fill (accent, ink, table).
    static constexpr ColorRole onColor{0xFFFFFFFF};
    // Open, positive, done.
    static constexpr ColorRole positive{0xFF16A34A};
    // Text and icons on a pale positive fill (the payment method tiles).
    static constexpr ColorRole positiveInk{0xFF166534};
    // Closed, negative.
    static constexpr ColorRole negative{0xFFDC2626};
    // Amber of occupied tables and warnings.
    static constexpr ColorRole warning{0xFFD97706};
    // Large pale icons of empty and error states.
    static constexpr ColorRole paleIcon{0xFFCBD5E1};
    // Icons of a choice not taken, an idle status dot.
    static constexpr ColorRole muted{0xFF94A3B8};
    // Everything about the table an order belongs to: its bar, the table
    // action, the mark of the chosen table.
    static constexpr ColorRole table{0xFF7C3AED};
    // A family or space colour text that does not read as a colour (see parse).
    static constexpr ColorRole familyFallback{0xFF00897B};
    // Secondary actions beside the main one (see the ticket).
    static constexpr ColorRole quietAction{0xFF455A64};
    // Fill of quiet, unselected toggle buttons.
    static constexpr ColorRole quietFill{0xFFEEF1F6};
    // Dark background behind a ticket preview, and behind the live paper of
    // the kitchen-ticket designer.
    static constexpr ColorRole previewBackground{0xFF1F2433};
    static constexpr ColorRole designerBackdrop{0xFF141B3D};
    // The paper of a ticket preview, its print and its dashed rules.
    static constexpr ColorRole paper{0xFFFFFFFF};
    static constexpr ColorRole paperInk{0xFF111111};
    static constexpr ColorRole paperRule{0xFF9CA3AF};
    // Shadows under floating pieces: toasts, and the smaller pull-to-refresh bubble.
    static constexpr ColorRole shadow{0x28000000};
    static constexpr ColorRole shadowFaint{0x24000000};
    // The deeper shadow under the floating add button.
    static constexpr ColorRole floatingShadow{0x46000000};
    // The drag handle of a sheet with a dark background.
    static constexpr ColorRole onDarkHandle{0x66FFFFFF};
    // Hover and pressed overlays of buttons on dark bars.
    static constexpr ColorRole onDarkHover{0x19FFFFFF};
    static constexpr ColorRole onDarkPressed{0x2DFFFFFF};

    // The generated light palette (Material roles) from `seed`.
    static const ColorScheme &light();

    // A colour as families and spaces store it: "#" and six hexadecimal digits (opaque) or
    // eight (alpha first); the "#" may be left out. Anything else — a word, a short or long
    // code, a sign, a "0x" — is familyFallback, so a damaged record still shows and never
    // turns transparent or black.
    static QColor parse(QStringView text);
};

// The colours people choose from, as the texts the server stores.
struct ColorChoices
{
    // Offered by the family editor, in this order.
    static inline const QStringList families{
        QStringLiteral("#2563eb"), QStringLiteral("#4f46e5"), QStringLiteral("#7c3aed"),
        QStringLiteral("#db2777"), QStringLiteral("#dc2626"), QStringLiteral("#ea580c"),
        QStringLiteral("#d97706"), QStringLiteral("#65a30d"), QStringLiteral("#16a34a"),
        QStringLiteral("#0d9488"), QStringLiteral("#0891b2"), QStringLiteral("#475569")};
    // Offered by the space editor, in this order.
    static inline const QStringList spaces{QStringLiteral("#2563eb"), QStringLiteral("#059669"),
                                           QStringLiteral("#d97706"), QStringLiteral("#dc2626"),
                                           QStringLiteral("#7c3aed"), QStringLiteral("#0891b2"),
                                           QStringLiteral("#db2777"), QStringLiteral("#65a30d")};
};

// The reports tell their figures and bar charts apart by hue; a measure keeps its hue on
// every tab (money sold green, counts blue, averages and hours orange, tax and families
// indigo, payment methods teal).
struct ReportColors
{
    static constexpr ColorRole green = AppColors::positive;
    static constexpr ColorRole blue{0xFF2563EB};
    static constexpr ColorRole orange = AppColors::accent;
    static constexpr ColorRole indigo{0xFF4F46E5};
    static constexpr ColorRole teal{0xFF0D9488};
};

// The type scale: pixel sizes by what a text is, smallest first. The weight goes with the
// text (AppFonts::font(AppType::body, 700)). Neighbouring steps differ by at least 5 %,
// which still shows side by side, so none are merged.
struct AppType
{
    // Counts on the small badges over icons.
    static constexpr int badge = 11;
    // Small print: hints, field errors, the bottom bar's labels, tags, a card's caption.
    static constexpr int caption = 12;
    // Secondary lines: subtitles, chips, notes and states under a name.
    static constexpr int label = 13;
    // Body text, the application's default.
    static constexpr int body = 14;
    // Prominent body: filled buttons, tabs, list rows, the message of an empty state.
    static constexpr int bodyLarge = 15;
    // Names and amounts inside a card or a line.
    static constexpr int titleSmall = 16;
    // The name heading a card of a list.
    static constexpr int title = 17;
    // Headings of side panels and quantities beside round buttons.
    static constexpr int titleLarge = 18;
    // The title bar and the sections of the home.
    static constexpr int barTitle = 19;
    // Titles of sheets and state panels, figures of the report cards.
    static constexpr int headlineSmall = 20;
    // Dialog titles and the total of an order.
    static constexpr int headline = 22;
    // The login card's heading, a table's running total.
    static constexpr int headlineLarge = 24;
    // A character drawn as an icon.
    static constexpr int glyph = 26;
    // The home's main card.
    static constexpr int displaySmall = 28;
    // The application's name on the login screen.
    static constexpr int display = 32;
    // The amount to pay.
    static constexpr int displayLarge = 34;
    // A hanging table's name.
    static constexpr int poster = 48;
};

struct AppRadius
{
    // Status dots (10 px).
    static constexpr int dot = 5;
    // Status pills drawn by style sheets (about 18 px tall).
    static constexpr int statusPill = 9;
    // Small chips and tags.
    static constexpr int chip = 8;
    // Count and price badges.
    static constexpr int badge = 12;
    // Notices inside a screen (an error box, a hint).
    static constexpr int notice = 12;
    // Buttons, text fields, toggle buttons, small icon squares.
    static constexpr int button = 12;
    // Table tiles and the cards of the table pickers.
    static constexpr int tile = 14;
    // Cards of products and payment methods.
    static constexpr int card = 16;
    // The white bordered boxes (Tarjeta) that hold a block of a screen.
    static constexpr int largeCard = 18;
    static constexpr int dialog = 22;
    static constexpr int sheet = 28;

    // Fully round ends for something `size` tall (round buttons, pills).
    static constexpr int circle(int size) { return size / 2; }
};

struct AppSpacing
{
    // Gaps between the items of a layout.
    // A title and its subtitle.
    static constexpr int textLines = 2;
    // An icon and its label; the buttons of a bar.
    static constexpr int tight = 4;
    // The small icon of a chip and its text.
    static constexpr int chipIconGap = 5;
    // Chips of a row; a dot and its label.
    static constexpr int small = 6;
    // Buttons of a row, lines of a list.
    static constexpr int items = 8;
    // Rows of a list of cards, tiles of a grid.
    static constexpr int rows = 10;
    // Blocks of a panel or sheet, cards of a grid.
    static constexpr int sections = 12;
    // Groups of blocks.
    static constexpr int groups = 16;
    // A large icon square and the text beside it.
    static constexpr int iconToText = 14;
    // Fields of a form, and the cards a form is made of.
    static constexpr int formFields = 14;

    // Paddings (margins inside a box).
    // Dense cards: list rows, cart lines, table tiles.
    static constexpr int compactCardPadding = 12;
    // Rows of a list drawn as cards (lines to charge, printers, terminals).
    static constexpr int listRowPaddingH = 14;
    static constexpr int listRowPaddingV = 12;
    // Ordinary cards (the Tarjeta default).
    static constexpr int cardPadding = 16;
    // Side panels such as the cart and the tables list.
    static constexpr int panelPadding = 12;
    // Content of a bottom sheet (sides and bottom; the handle is above).
    static constexpr int sheetPadding = 24;
    static constexpr int sheetPaddingCompact = 20;
    // Inside the paper of a ticket preview, and between its printed lines.
    static constexpr int paperPaddingH = 18;
    static constexpr int paperPaddingTop = 20;
    static constexpr int paperPaddingBottom = 24;
    static constexpr int paperLines = 3;
    // Around a paper preview on its dark background.
    static constexpr int previewMargin = 20;
    // Text inside a small tag drawn by a style sheet ("Por defecto").
    static constexpr int tagPaddingH = 10;
    static constexpr int tagPaddingV = 3;
    // Bars of actions or totals at the foot or head of a screen.
    static constexpr int actionBarPaddingH = 16;
    static constexpr int actionBarPaddingV = 12;
    // The content of a scrolling screen: sides and top, and the bottom, left
    // larger so the last card clears the window's edge.
    static constexpr int screenPadding = 16;
    static constexpr int screenPaddingBottom = 24;
    // Dialogs and centred state panels.
    static constexpr int dialogPadding = 24;
    // The least room left around a dialog by the window's edges.
    static constexpr int dialogScreenMarginH = 40;
    static constexpr int dialogScreenMarginV = 24;
    // Room left under a scrolling list so the floating add button never
    // covers the last row's buttons.
    static constexpr int floatingButtonRoom = 96;
};
