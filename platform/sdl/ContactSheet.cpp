/*
 * Loads every picture before drawing anything, so one unreadable file fails the whole call and no
 * sheet is written. The grid is then sized from the picture count and the first picture's shape,
 * each picture is scaled into its cell with its name in the strip below, and the result is saved
 * as a PNG.
 */
#include "platform/sdl/ContactSheet.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <memory>

#include "platform/sdl/SdlBackend.h"
#include "platform/sdl/SdlResources.h"

namespace puffkin {

bool WriteContactSheet(const std::vector<std::string>& pictures, const std::vector<std::string>& names, int columns,
                       int cellWidth, const std::string& out, const std::string& fontPath, std::string& error) {
    if (pictures.empty() || columns <= 0 || cellWidth <= 0) {
        error = "nothing to put on the sheet";
        return false;
    }
    std::vector<SurfacePtr> parts;
    for (const std::string& p : pictures) {
        const SurfacePtr s(IMG_Load(p.c_str()));
        SurfacePtr converted(s ? SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ARGB8888, 0) : nullptr);
        if (!converted) {
            error = p + ": " + IMG_GetError();
            return false;
        }
        parts.push_back(std::move(converted));
    }
    // All pictures of one sheet come from one screen size; the first sets the cell's height.
    const int cellHeight = std::max(1, parts[0]->h * cellWidth / std::max(1, parts[0]->w));
    const int label = 28, gap = 8;
    const int n = int(parts.size());
    // Rows round up: 5 pictures in 3 columns take (5 + 2) / 3 = 2 rows. Fewer pictures than
    // columns narrow the sheet.
    const int cols = std::min(columns, n), rows = (n + columns - 1) / columns;
    const SurfacePtr sheet(SDL_CreateRGBSurfaceWithFormat(
        0, cols * (cellWidth + gap) + gap, rows * (cellHeight + label + gap) + gap, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!sheet) {
        error = SDL_GetError();
        return false;
    }
    SDL_FillRect(sheet.get(), nullptr, SDL_MapRGB(sheet->format, 24, 28, 36));

    const FontLibrary ttf;  // before the font, which closes first
    const std::string path = fontPath.empty() ? SystemFontPath() : fontPath;
    // Without a font the sheet is still made, just without names.
    const FontPtr font(ttf.Ok() && !path.empty() ? TTF_OpenFont(path.c_str(), 16) : nullptr);
    for (int i = 0; i < n; ++i) {
        const int x = gap + (i % columns) * (cellWidth + gap), y = gap + (i / columns) * (cellHeight + label + gap);
        SDL_Rect dst{x, y, cellWidth, cellHeight};
        // Copies pixels as they are, alpha included, instead of blending them over the background.
        SDL_SetSurfaceBlendMode(parts[std::size_t(i)].get(), SDL_BLENDMODE_NONE);
        SDL_BlitScaled(parts[std::size_t(i)].get(), nullptr, sheet.get(), &dst);
        // There may be fewer names than pictures; the rest stay unlabelled.
        if (font && std::size_t(i) < names.size()) {
            const SDL_Color ink{230, 235, 245, 255};
            if (const SurfacePtr t{TTF_RenderUTF8_Blended(font.get(), names[std::size_t(i)].c_str(), ink)}) {
                SDL_Rect at{x + 4, y + cellHeight + (label - t->h) / 2, t->w, t->h};
                SDL_BlitSurface(t.get(), nullptr, sheet.get(), &at);
            }
        }
    }
    if (IMG_SavePNG(sheet.get(), out.c_str()) != 0) {
        error = IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace puffkin
