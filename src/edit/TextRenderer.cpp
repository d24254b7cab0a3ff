/*
 * Renders one line of UTF-8 text with FreeType into an 8-bit coverage mask, and blends such masks
 * into 24-bit bitmaps. fontconfig resolves a TWmFont to a file, which is opened, sized once and
 * cached per renderer. Render lays glyphs out with kerning along a 26.6 pen, sizes the mask from
 * ascent, descent and the farthest ink or advance, copies the coverage and adds underline and
 * strike-out bands. DrawTextMask then uses the mask as alpha for a solid colour.
 */
#include "TextRenderer.h"

#include "Bitmap.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace {

// Sizes are points at 96 dpi, so 12 points become 16 pixels per em.
constexpr int dotsPerInch = 96;
constexpr int largestPointSize = 1000;
constexpr char defaultFamily[] = "sans-serif";

// A function-local mutex shared by every renderer, so matchFont's fontconfig calls run one at a
// time across threads.
std::mutex& fontconfigLock() {
    static std::mutex lock;
    return lock;
}

// 26.6 fixed point to whole pixels.
int floorPixels(FT_Pos value) {
    // Values are 64ths of a pixel: -200 floors to -4, and 200 ceils to 4 (from 3.125).
    return static_cast<int>(std::floor(value / 64.0));
}
int ceilPixels(FT_Pos value) {
    return static_cast<int>(std::ceil(value / 64.0));
}

// UTF-8 to code points; a malformed sequence becomes U+FFFD.
std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> points;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte fixes the length (1 to 4). A bad lead, a cut-off sequence or a
        // non-continuation byte gives U+FFFD and resumes at the next byte; "é" as C3 A9 decodes to
        // 0xE9.
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
        bool good = length > 0 && i + length <= text.size();
        for (int k = 1; good && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            good = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        points.push_back(good ? point : 0xFFFD);
        i += good ? length : 1;
    }
    return points;
}

struct TFontFile {
    std::string Path;
    int Index = 0;
    bool SynthesizeBold = false;
    bool SynthesizeItalic = false;
};

TFontFile matchFont(const TWmFont& font) {
    std::lock_guard lock(fontconfigLock());
    // Uses "sans-serif" for an empty name and asks only for scalable fonts.
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) throw std::runtime_error("fontconfig: out of memory");
    const std::string family = font.Name.empty() ? defaultFamily : font.Name;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* path = nullptr;
    if (!match || FcPatternGetString(match, FC_FILE, 0, &path) != FcResultMatch) {
        if (match) FcPatternDestroy(match);
        throw std::runtime_error("no font found for \"" + family + "\"");
    }
    TFontFile file;
    file.Path = reinterpret_cast<const char*>(path);
    FcPatternGetInteger(match, FC_INDEX, 0, &file.Index);
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // Bold is faked on a face lighter than demibold; italic is faked only on an upright roman
    // match, so an oblique match is used as it is.
    file.SynthesizeBold = font.Bold && weight < FC_WEIGHT_DEMIBOLD;
    file.SynthesizeItalic = font.Italic && slant == FC_SLANT_ROMAN;
    FcPatternDestroy(match);
    return file;
}

// A horizontal band of the mask filled fully: [top, top + thickness) over [0, width).
void fillBand(TTextMask& mask, int top, int thickness, int width) {
    // Clipped to the mask on both axes, so a band wholly outside it draws nothing.
    for (int y = std::max(top, 0); y < std::min(top + thickness, mask.Height); ++y)
        std::fill_n(mask.Coverage.begin() + static_cast<ptrdiff_t>(y) * mask.Width,
                    std::min(width, mask.Width), uint8_t{255});
}

} // namespace

// Owns the FreeType library and every face it opened; faces are freed only in the destructor, so
// the cache grows with each distinct font.
struct TTextRenderer::TImpl {
    struct TFace {
        FT_Face Face = nullptr;
        bool SynthesizeBold = false;
        bool SynthesizeItalic = false;
    };
    using TKey = std::tuple<std::string, int, bool, bool>;

    FT_Library Library = nullptr;
    std::map<TKey, TFace> Faces;

    TImpl() {
        if (FT_Init_FreeType(&Library) != 0) throw std::runtime_error("FreeType cannot be initialised");
    }
    ~TImpl() {
        for (auto& [key, face] : Faces)
            FT_Done_Face(face.Face);
        FT_Done_FreeType(Library);
    }

    TFace& FaceOf(const TWmFont& font) {
        // Sizes are clamped to 1..1000 before keying, so sizes 0 and 1 share one face.
        const int points = std::clamp(font.Size, 1, largestPointSize);
        // The key holds font.Name as given, so an empty name and "sans-serif" are cached apart.
        const TKey key{font.Name, points, font.Bold, font.Italic};
        if (auto found = Faces.find(key); found != Faces.end()) return found->second;
        const TFontFile file = matchFont(font);
        TFace face{nullptr, file.SynthesizeBold, file.SynthesizeItalic};
        if (FT_New_Face(Library, file.Path.c_str(), file.Index, &face.Face) != 0)
            throw std::runtime_error("the font file " + file.Path + " cannot be opened");
        if (FT_Set_Char_Size(face.Face, 0, points * 64, dotsPerInch, dotsPerInch) != 0) {
            // The face is closed here because it has not entered the cache yet.
            FT_Done_Face(face.Face);
            throw std::runtime_error("the font " + file.Path + " has no size " + std::to_string(points));
        }
        return Faces.emplace(key, face).first->second;
    }
};

TTextRenderer::TTextRenderer() : impl_(std::make_unique<TImpl>()) {}

TTextRenderer::~TTextRenderer() = default;

TTextMask TTextRenderer::Render(const std::string& text, const TWmFont& font) {
    TTextMask mask;
    const std::vector<char32_t> points = codePoints(text);
    if (points.empty()) return mask;
    TImpl::TFace& entry = impl_->FaceOf(font);
    FT_Face face = entry.Face;
    const FT_Size_Metrics& metrics = face->size->metrics;
    // The baseline sits at the rounded-up ascent; the height adds the descent below it, with at
    // least one row.
    const int baseline = ceilPixels(metrics.ascender);
    mask.Height = std::max(baseline - floorPixels(metrics.descender), 1);

    // First pass: the glyphs' coverage and places; the width follows from them.
    struct TGlyph {
        int Left, Top, Width, Rows, Pitch;
        std::vector<uint8_t> Pixels;
    };
    std::vector<TGlyph> glyphs;
    FT_Pos pen = 0;
    int inkRight = 0;
    FT_UInt previous = 0;
    for (char32_t point : points) {
        const FT_UInt index = FT_Get_Char_Index(face, point);
        // Kerning between the previous glyph and this one moves the pen first; a missing glyph
        // (index 0) gets none.
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector kerning{};
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning) == 0) pen += kerning.x;
        }
        previous = index;
        // A glyph that fails to load or render adds no advance.
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        if (entry.SynthesizeBold) FT_GlyphSlot_Embolden(slot);
        if (entry.SynthesizeItalic) FT_GlyphSlot_Oblique(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_Bitmap& bitmap = slot->bitmap;
        TGlyph glyph{floorPixels(pen) + slot->bitmap_left,
                     baseline - slot->bitmap_top,
                     static_cast<int>(bitmap.width),
                     static_cast<int>(bitmap.rows),
                     bitmap.pitch,
                     {}};
        // Only grayscale bitmaps with ink are kept; a space renders empty but still advances the
        // pen.
        if (glyph.Width > 0 && glyph.Rows > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            glyph.Pixels.resize(static_cast<size_t>(glyph.Width) * glyph.Rows);
            for (int row = 0; row < glyph.Rows; ++row) {
                // With a negative pitch the rows are stored bottom-up, so they are read in reverse
                // to copy top-down.
                const int from = bitmap.pitch >= 0 ? row : glyph.Rows - 1 - row;
                std::copy_n(bitmap.buffer + static_cast<ptrdiff_t>(from) * std::abs(bitmap.pitch),
                            glyph.Width, glyph.Pixels.begin() + static_cast<ptrdiff_t>(row) * glyph.Width);
            }
            inkRight = std::max(inkRight, glyph.Left + glyph.Width);
            glyphs.push_back(std::move(glyph));
        }
        pen += slot->advance.x;
    }
    const int advance = ceilPixels(pen);
    // Covers both the final pen advance and ink that overhangs it, such as an italic last letter;
    // at least 1.
    mask.Width = std::max({advance, inkRight, 1});
    mask.Coverage.assign(static_cast<size_t>(mask.Width) * mask.Height, 0);

    for (const TGlyph& glyph : glyphs)
        for (int row = 0; row < glyph.Rows; ++row) {
            const int y = glyph.Top + row;
            if (y < 0 || y >= mask.Height) continue;
            for (int column = 0; column < glyph.Width; ++column) {
                const int x = glyph.Left + column;
                if (x < 0 || x >= mask.Width) continue;
                uint8_t& target = mask.Coverage[static_cast<size_t>(y) * mask.Width + x];
                // Overlapping glyphs keep the larger coverage per pixel instead of adding their
                // coverage.
                target = std::max(target, glyph.Pixels[static_cast<size_t>(row) * glyph.Width + column]);
            }
        }

    // Lines of underline and strike-out, from the font's own measures where it has them.
    const int pixelSize = std::max(static_cast<int>(metrics.y_ppem), 1);
    // The font's underline thickness scaled to pixels, or one fourteenth of the pixel size when
    // the font gives none, so 28-pixel text gets 2.
    int thickness = std::max(ceilPixels(FT_MulFix(face->underline_thickness, metrics.y_scale)), 1);
    if (face->underline_thickness <= 0) thickness = std::max(pixelSize / 14, 1);
    if (font.Underline) {
        // underline_position is negative below the baseline, so negating it counts rows downward.
        // A font with 0 gets half the descent, at least 1, and the band is centred on that row.
        int position = -floorPixels(FT_MulFix(face->underline_position, metrics.y_scale));
        if (face->underline_position == 0) position = std::max(-floorPixels(metrics.descender) / 2, 1);
        fillBand(mask, baseline + position - thickness / 2, thickness, advance);
    }
    if (font.StrikeOut) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // Without an OS/2 strike-out position, the line sits a quarter of the ascent above the
        // baseline.
        int position = ceilPixels(metrics.ascender) / 4;
        int strikeThickness = thickness;
        if (os2 && os2->yStrikeoutPosition > 0) {
            position = ceilPixels(FT_MulFix(os2->yStrikeoutPosition, metrics.y_scale));
            strikeThickness = std::max(ceilPixels(FT_MulFix(os2->yStrikeoutSize, metrics.y_scale)), 1);
        }
        fillBand(mask, baseline - position, strikeThickness, advance);
    }
    return mask;
}

void DrawTextMask(TBitmap& bitmap, int x, int y, const TTextMask& mask, TWmColor color) {
    // Clips the mask to the bitmap, so negative or off-edge positions draw only the overlapping
    // part.
    const int left = std::max(x, 0);
    const int right = std::min(x + mask.Width, bitmap.Width());
    const int top = std::max(y, 0);
    const int bottom = std::min(y + mask.Height, bitmap.Height());
    // Pixel bytes 0, 1 and 2 take blue, green and red.
    const uint8_t colour[3] = {color.B, color.G, color.R};
    for (int row = top; row < bottom; ++row) {
        const uint8_t* coverage =
            mask.Coverage.data() + static_cast<size_t>(row - y) * mask.Width + (left - x);
        uint8_t* pixel = bitmap.ScanLine(row) + left * 3;
        for (int column = left; column < right; ++column, ++coverage, pixel += 3) {
            const int a = *coverage;
            if (a == 0) continue;
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uint8_t>((pixel[c] * (255 - a) + colour[c] * a + 127) / 255);
        }
    }
}
