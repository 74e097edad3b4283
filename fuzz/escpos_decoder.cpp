// Feeds arbitrary bytes to the virtual printer's ESC/POS decoder, as a printer would receive
// them from the network. Unknown, malformed or truncated commands must end as warnings:
// a crash, undefined behaviour or a document on paper other than 58/80 mm is a fault.
// The first byte picks the paper (given 58, given 80, or guessed) and, with its top bit, asks
// for the paper to be drawn too (small inputs only: drawing is slow), so the renderer sees
// what the decoder makes of hostile bytes.

#include "escpos/decoder.h"
#include "escpos/document.h"
#include "escpos/renderer.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kMaxDrawnInput = 64;

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_escpos_decoder: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The renderer draws text, which needs a GUI application; no display is used. It lives
    // until the process ends (destroying it at exit would drop the font caches' roots).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static constexpr int kPapers[] = {0, 58, 80};
    const int paper = kPapers[data[0] % 3];
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const escpos::Document document = escpos::Decoder(paper).decode(bytes);
    if (document.paperMm() != 58 && document.paperMm() != 80)
        fail("papel distinto de 58/80 mm");
    if (paper != 0 && document.paperMm() != paper)
        fail("no respeta el papel dado");
    if (document.paperGuessed() != (paper == 0))
        fail("papel adivinado cuando venía dado (o al revés)");

    (void)escpos::Renderer::toText(document);
    for (const escpos::Line &line : document.lines()) {
        for (int i = 0; i < line.runs.size(); ++i)
            (void)line.placedX(i);
    }
    if ((data[0] & 0x80) && size <= kMaxDrawnInput) {
        const QImage paperImage = escpos::Renderer::toImage(document);
        if (paperImage.width() != document.paperDots())
            fail("papel dibujado con otra anchura");
    }
    return 0;
}
