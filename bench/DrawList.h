/*
 * Widgets draw into a RecordingImage, which appends one DrawOp per primitive to its public ops
 * vector before passing the call to the wrapped image. An SdlReplay is built over that finished
 * vector and keeps only a reference to it, so the list must outlive the replay and stay unchanged
 * while it exists. Its constructor makes one SDL source per distinct source image, and Draw then
 * walks the list in order. Draw sends each op either to a direct surface call or to the queued
 * software renderer. Flush keeps the two paths in list order.
 */
#pragma once
// The draw list of one frame, and its replay with SDL2's software surfaces.
//
// RecordingImage stands in for the screen image as the widgets' draw target:
// every primitive it receives (source image, rectangles, colour, draw mode)
// is written to the list and then handed on unchanged to the screen image,
// so the recorded frame is the real one.
//
// SdlReplay draws such a list into a 1024x768 SDL surface from SDL surfaces
// holding the same source pixels: plain and scaled sprites with
// SDL_BlitSurface and SDL_BlitScaled (the colour and alpha as surface
// modulation, normal or additive blending), and what SDL surfaces cannot
// draw (rotated, matrix-transformed, mirrored, blended fills, lines)
// through SDL's software renderer on the same surface, as SDL_RenderGeometry
// quads and fills. Primitives neither can draw are counted, not drawn.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "graphics/Image.h"
#include "graphics/MemoryImage.h"

namespace BenchDraw {

// The kind picks the replay path in SdlReplay::DrawOne: Fill, Clear and Line need no source, Other
// is only counted, and every other kind needs a source image.
enum class OpKind {
    Fill,
    Clear,
    Line,
    Blit,
    BlitFloat,
    Stretch,
    Rotated,
    Transformed,
    Other,  // spans, coverage spans, polygons, triangles: not replayed
};

// Values outside the listed enumerators, for example from a cast integer, fall through the switch
// to "?".
inline const char* OpKindName(OpKind kind)
{
    switch (kind) {
    case OpKind::Fill: return "fill";
    case OpKind::Clear: return "clear";
    case OpKind::Line: return "line";
    case OpKind::Blit: return "blit";
    case OpKind::BlitFloat: return "blit at float position";
    case OpKind::Stretch: return "stretched blit";
    case OpKind::Rotated: return "rotated blit";
    case OpKind::Transformed: return "matrix blit";
    case OpKind::Other: return "other";
    }
    return "?";
}

// Which fields hold data depends on kind; the rest keep their defaults (kind Other, Normal mode,
// no mirror, zero corners, default rectangles).
struct DrawOp {
    OpKind kind = OpKind::Other;
    Vorn::Image* src = nullptr;
    Vorn::Rect srcRect;
    Vorn::Rect dest;  // fills, integer blits (size of srcRect), stretches
    // Integer blits have no clip argument, so they are always recorded with an empty clip.
    Vorn::Rect clip;  // empty: the whole screen
    Vorn::Color color;
    Vorn::DrawMode mode = Vorn::DrawMode::Normal;
    bool mirror = false;
    // Float blits, rotations and matrix blits: the four destination corners
    // of the source rectangle (top-left, top-right, bottom-left,
    // bottom-right); lines: the two ends in the first two.
    float cornerX[4] = {};
    float cornerY[4] = {};
};

// Each override records first and forwards second, so ops is in drawing order. The target is held
// by reference and must outlive this image. The width and height are copied so callers see the
// target's size.
class RecordingImage : public Vorn::Image {
public:
    std::vector<DrawOp> ops;

    explicit RecordingImage(Vorn::Image& target) : mTarget(target)
    {
        mWidth = target.mWidth;
        mHeight = target.mHeight;
    }

    bool FillPolygon(const Vorn::Point* vertices, int count, const Vorn::Rect& clip, const Vorn::Color& color,
                     Vorn::DrawMode mode, int tx, int ty) override
    {
        Note(OpKind::Other);
        // The target's result is returned unchanged, so recording does not alter polygon drawing.
        return mTarget.FillPolygon(vertices, count, clip, color, mode, tx, ty);
    }
    void FillRect(const Vorn::Rect& rect, const Vorn::Color& color, Vorn::DrawMode mode) override
    {
        DrawOp& op = Note(OpKind::Fill);
        op.dest = rect;
        op.color = color;
        op.mode = mode;
        mTarget.FillRect(rect, color, mode);
    }
    void OutlineRect(const Vorn::Rect& rect, const Vorn::Color& color, Vorn::DrawMode mode) override
    {
        // The base builds outlines from FillRect, through this image.
        Vorn::Image::OutlineRect(rect, color, mode);
    }
    void ClearRect(const Vorn::Rect& rect) override
    {
        Note(OpKind::Clear).dest = rect;
        mTarget.ClearRect(rect);
    }
    void DrawLine(double x1, double y1, double x2, double y2, const Vorn::Color& color, Vorn::DrawMode mode) override
    {
        // Plain and antialiased lines are recorded identically, so the replay cannot tell them
        // apart.
        NoteLine(x1, y1, x2, y2, color, mode);
        mTarget.DrawLine(x1, y1, x2, y2, color, mode);
    }
    void DrawLineAntialiased(double x1, double y1, double x2, double y2, const Vorn::Color& color,
                             Vorn::DrawMode mode) override
    {
        NoteLine(x1, y1, x2, y2, color, mode);
        mTarget.DrawLineAntialiased(x1, y1, x2, y2, color, mode);
    }
    void FillSpans(const Vorn::Span* spans, int count, const Vorn::Color& color, Vorn::DrawMode mode) override
    {
        Note(OpKind::Other);
        mTarget.FillSpans(spans, count, color, mode);
    }
    void FillSpansWithCoverage(const Vorn::Span* spans, int count, const Vorn::Color& color, Vorn::DrawMode mode,
                               const std::uint8_t* coverage, int mapX, int mapY, int mapWidth,
                               int mapHeight) override
    {
        Note(OpKind::Other);
        mTarget.FillSpansWithCoverage(spans, count, color, mode, coverage, mapX, mapY, mapWidth, mapHeight);
    }
    void Blit(Vorn::Image* src, int x, int y, const Vorn::Rect& srcRect, const Vorn::Color& color,
              Vorn::DrawMode mode) override
    {
        NoteBlit(src, x, y, srcRect, color, mode, false);
        mTarget.Blit(src, x, y, srcRect, color, mode);
    }
    void BlitMirrored(Vorn::Image* src, int x, int y, const Vorn::Rect& srcRect, const Vorn::Color& color,
                      Vorn::DrawMode mode) override
    {
        NoteBlit(src, x, y, srcRect, color, mode, true);
        mTarget.BlitMirrored(src, x, y, srcRect, color, mode);
    }
    void BlitFloat(Vorn::Image* src, float x, float y, const Vorn::Rect& srcRect, const Vorn::Rect& clip,
                   const Vorn::Color& color, Vorn::DrawMode mode) override
    {
        // An angle and centre of 0 make the recorded corners the unrotated rectangle at (x, y).
        // For x 10.5, y 3 and a 20x10 source, they are (10.5,3), (30.5,3), (10.5,13) and
        // (30.5,13), and dest becomes (11, 3, 20, 10) after lround.
        NoteRotated(OpKind::BlitFloat, src, x, y, srcRect, clip, color, mode, 0, 0, 0);
        mTarget.BlitFloat(src, x, y, srcRect, clip, color, mode);
    }
    void BlitRotated(Vorn::Image* src, float x, float y, const Vorn::Rect& srcRect, const Vorn::Rect& clip,
                     const Vorn::Color& color, Vorn::DrawMode mode, double angle, float centerX,
                     float centerY) override
    {
        NoteRotated(OpKind::Rotated, src, x, y, srcRect, clip, color, mode, angle, centerX, centerY);
        mTarget.BlitRotated(src, x, y, srcRect, clip, color, mode, angle, centerX, centerY);
    }
    void BlitStretched(Vorn::Image* src, const Vorn::Rect& destRect, const Vorn::Rect& srcRect,
                       const Vorn::Rect& clip, const Vorn::Color& color, Vorn::DrawMode mode, bool fast) override
    {
        // The fast flag is not recorded, so the replay scales the same way either way.
        NoteStretch(src, destRect, srcRect, clip, color, mode, false);
        mTarget.BlitStretched(src, destRect, srcRect, clip, color, mode, fast);
    }
    void BlitStretchedMirrored(Vorn::Image* src, const Vorn::Rect& destRect, const Vorn::Rect& srcRect,
                               const Vorn::Rect& clip, const Vorn::Color& color, Vorn::DrawMode mode,
                               bool fast) override
    {
        NoteStretch(src, destRect, srcRect, clip, color, mode, true);
        mTarget.BlitStretchedMirrored(src, destRect, srcRect, clip, color, mode, fast);
    }
    void BlitTransformed(Vorn::Image* src, float x, float y, const Vorn::Matrix3x3& matrix, const Vorn::Rect& clip,
                         const Vorn::Color& color, Vorn::DrawMode mode, const Vorn::Rect& srcRect,
                         bool bilinear) override
    {
        // Only the corners describe where this op lands; dest stays empty and bilinear is not
        // recorded.
        DrawOp& op = NoteSprite(OpKind::Transformed, src, srcRect, clip, color, mode);
        // The matrix maps offsets from the source rectangle's centre to
        // offsets from (x, y), pixel centres half a pixel in.
        const float w = static_cast<float>(srcRect.width) / 2;
        const float h = static_cast<float>(srcRect.height) / 2;
        // With an identity matrix, a 20x10 source drawn at (50, 40) gives corners (40,35),
        // (60,35), (40,45) and (60,45).
        const float offsets[4][2] = {{-w, -h}, {w, -h}, {-w, h}, {w, h}};
        for (int i = 0; i < 4; ++i) {
            const Vorn::Vector3 r = matrix.TransformVector(Vorn::Vector3(offsets[i][0], offsets[i][1], 1));
            op.cornerX[i] = x + r.x;
            op.cornerY[i] = y + r.y;
        }
        mTarget.BlitTransformed(src, x, y, matrix, clip, color, mode, srcRect, bilinear);
    }
    void BlitTriangles(Vorn::Image* texture, const Vorn::TriVertex (*triangles)[3], int count,
                       const Vorn::Rect& clip, const Vorn::Color& color, Vorn::DrawMode mode, float tx, float ty,
                       bool bilinear) override
    {
        Note(OpKind::Other);
        mTarget.BlitTriangles(texture, triangles, count, clip, color, mode, tx, ty, bilinear);
    }

private:
    // The returned reference points into ops and is invalidated by the next emplace_back, so each
    // caller fills its op before noting another.
    DrawOp& Note(OpKind kind)
    {
        ops.emplace_back();
        ops.back().kind = kind;
        return ops.back();
    }
    DrawOp& NoteSprite(OpKind kind, Vorn::Image* src, const Vorn::Rect& srcRect, const Vorn::Rect& clip,
                       const Vorn::Color& color, Vorn::DrawMode mode)
    {
        DrawOp& op = Note(kind);
        op.src = src;
        op.srcRect = srcRect;
        op.clip = clip;
        op.color = color;
        op.mode = mode;
        return op;
    }
    // Only the first two corner slots are used, narrowed from double to float.
    void NoteLine(double x1, double y1, double x2, double y2, const Vorn::Color& color, Vorn::DrawMode mode)
    {
        DrawOp& op = Note(OpKind::Line);
        op.cornerX[0] = static_cast<float>(x1);
        op.cornerY[0] = static_cast<float>(y1);
        op.cornerX[1] = static_cast<float>(x2);
        op.cornerY[1] = static_cast<float>(y2);
        op.color = color;
        op.mode = mode;
    }
    void NoteBlit(Vorn::Image* src, int x, int y, const Vorn::Rect& srcRect, const Vorn::Color& color,
                  Vorn::DrawMode mode, bool mirror)
    {
        // The destination takes its size from srcRect because integer blits never scale.
        DrawOp& op = NoteSprite(OpKind::Blit, src, srcRect, Vorn::Rect(), color, mode);
        op.dest = Vorn::Rect(x, y, srcRect.width, srcRect.height);
        op.mirror = mirror;
    }
    void NoteStretch(Vorn::Image* src, const Vorn::Rect& destRect, const Vorn::Rect& srcRect, const Vorn::Rect& clip,
                     const Vorn::Color& color, Vorn::DrawMode mode, bool mirror)
    {
        DrawOp& op = NoteSprite(OpKind::Stretch, src, srcRect, clip, color, mode);
        op.dest = destRect;
        op.mirror = mirror;
    }
    // Rounded dest is used when a BlitFloat is replayed as a surface blit. Rotated ops are drawn
    // from the corners instead.
    void NoteRotated(OpKind kind, Vorn::Image* src, float x, float y, const Vorn::Rect& srcRect,
                     const Vorn::Rect& clip, const Vorn::Color& color, Vorn::DrawMode mode, double angle,
                     float centerX, float centerY)
    {
        DrawOp& op = NoteSprite(kind, src, srcRect, clip, color, mode);
        op.dest = Vorn::Rect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), srcRect.width,
                             srcRect.height);
        // The picture turns about (x + centerX, y + centerY).
        const float c = std::cos(static_cast<float>(angle));
        const float s = std::sin(static_cast<float>(angle));
        const float w = static_cast<float>(srcRect.width);
        const float h = static_cast<float>(srcRect.height);
        const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        for (int i = 0; i < 4; ++i) {
            const float dx = corners[i][0] - centerX;
            const float dy = corners[i][1] - centerY;
            // Each corner is turned about the centre by the rotation with cos c and sin s. With
            // angle pi/2, a 10x10 source, centre (5,5) and x = y = 0, the top-left corner has dx =
            // dy = -5, so it lands at (5 + 0 - 5, 5 + 5 + 0) = (0, 10).
            op.cornerX[i] = x + centerX + dx * c + dy * s;
            op.cornerY[i] = y + centerY - dx * s + dy * c;
        }
    }

    Vorn::Image& mTarget;
};

// Straight ARGB words of a software image without changing how it is stored
// (no pixel copy is made where the image keeps only its palette form).
inline bool CopyImagePixels(Vorn::MemoryImage& image, std::vector<std::uint32_t>& out)
{
    // The product is taken in size_t so large images do not overflow int.
    const std::size_t count = static_cast<std::size_t>(image.mWidth) * static_cast<std::size_t>(image.mHeight);
    out.resize(count);
    // Pixels the image already holds are copied first. Next comes the palette form. GetPixels is
    // tried last.
    if (const std::uint32_t* px = image.PixelsIfPresent()) {
        std::copy(px, px + count, out.begin());
        return true;
    }
    // Each index looks up its word in the table, so index 3 yields table[3].
    if (image.HasPalette() && image.GetColorIndices() != nullptr) {
        const std::uint32_t* table = image.GetColorTable();
        const std::uint8_t* indices = image.GetColorIndices();
        for (std::size_t i = 0; i < count; ++i)
            out[i] = table[indices[i]];
        return true;
    }
    const std::uint32_t* px = image.GetPixels();
    // Only this path returns false. out has already been resized to count by then.
    if (px == nullptr)
        return false;
    std::copy(px, px + count, out.begin());
    return true;
}

// The replay owns its screen surface, renderer and the per-image surfaces and textures. All are
// freed in the destructor.
class SdlReplay {
public:
    SdlReplay(const std::vector<DrawOp>& ops, int width, int height) : mOps(ops)
    {
        // RGB888 has no alpha channel, so the screen stays opaque like the benchmarks' screens.
        mScreen = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        // The renderer is created only over an existing screen; Ready reports whether both exist.
        mRenderer = mScreen ? SDL_CreateSoftwareRenderer(mScreen) : nullptr;
        if (mRenderer)
            SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_BLEND);
        // A source is made once per image pointer, even when it fails. The empty Source stays in
        // the map, so DrawOne skips that image's ops.
        for (const DrawOp& op : mOps)
            if (op.src != nullptr && mSources.find(op.src) == mSources.end())
                mSources[op.src] = MakeSource(op.src);
    }
    ~SdlReplay()
    {
        // Textures are destroyed before the renderer that made them, and the renderer before the
        // surface it draws into.
        for (auto& [image, source] : mSources) {
            if (source.texture)
                SDL_DestroyTexture(source.texture);
            if (source.surface)
                SDL_FreeSurface(source.surface);
        }
        if (mRenderer)
            SDL_DestroyRenderer(mRenderer);
        if (mScreen)
            SDL_FreeSurface(mScreen);
    }
    SdlReplay(const SdlReplay&) = delete;
    SdlReplay& operator=(const SdlReplay&) = delete;

    bool Ready() const { return mScreen != nullptr && mRenderer != nullptr; }
    // Primitives of the list that are not drawn (no SDL form, or a source
    // that is not a software image).
    int Skipped() const { return mSkipped; }
    SDL_Surface* Screen() const { return mScreen; }

    void Draw()
    {
        // Resetting the count makes Skipped describe the latest replay only.
        mSkipped = 0;
        for (const DrawOp& op : mOps)
            DrawOne(op);
        // The final flush pushes queued renderer commands into the screen before the caller reads
        // Screen().
        Flush();
    }

private:
    // Blend starts at the mode MakeSource sets. Mod starts at SDL's default white, opaque
    // modulation, so the cache matches the surface from the start.
    struct Source {
        SDL_Surface* surface = nullptr;
        SDL_Texture* texture = nullptr;
        // The modulation and blending last set on the surface.
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        std::uint32_t mod = 0xFFFFFFFF;
    };

    // An empty Source is returned for images that are not MemoryImage, have no area, or yield no
    // pixels.
    Source MakeSource(Vorn::Image* image)
    {
        Source source;
        auto* memory = dynamic_cast<Vorn::MemoryImage*>(image);
        std::vector<std::uint32_t> pixels;
        if (memory == nullptr || image->mWidth <= 0 || image->mHeight <= 0 || !CopyImagePixels(*memory, pixels))
            return source;
        source.surface = SDL_CreateRGBSurfaceWithFormat(0, image->mWidth, image->mHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        if (source.surface == nullptr)
            return source;
        // Rows are copied one at a time because the surface pitch can exceed width times 4.
        for (int y = 0; y < image->mHeight; ++y)
            std::memcpy(static_cast<std::uint8_t*>(source.surface->pixels) + y * source.surface->pitch,
                        pixels.data() + static_cast<std::size_t>(y) * image->mWidth,
                        static_cast<std::size_t>(image->mWidth) * 4);
        SDL_SetSurfaceBlendMode(source.surface, SDL_BLENDMODE_BLEND);
        source.texture = SDL_CreateTextureFromSurface(mRenderer, source.surface);
        return source;
    }

    static SDL_BlendMode BlendOf(Vorn::DrawMode mode)
    {
        // Every mode other than Normal is replayed as additive blending.
        return mode == Vorn::DrawMode::Normal ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_ADD;
    }
    static SDL_Rect ToSdl(const Vorn::Rect& r) { return SDL_Rect{r.x, r.y, r.width, r.height}; }

    // Renderer commands are queued; they go out before the next surface blit.
    void Flush()
    {
        if (mQueued) {
            SDL_RenderFlush(mRenderer);
            mQueued = false;
        }
    }
    // An empty clip is the whole screen.
    template <class Target, class Set>
    static void SetClip(Target* target, const Vorn::Rect& clip, Set set)
    {
        if (clip.width <= 0 || clip.height <= 0) {
            set(target, nullptr);
            return;
        }
        const SDL_Rect r = ToSdl(clip);
        set(target, &r);
    }
    void SetSurfaceClip(const Vorn::Rect& clip) { SetClip(mScreen, clip, SDL_SetClipRect); }
    void SetRenderClip(const Vorn::Rect& clip) { SetClip(mRenderer, clip, SDL_RenderSetClipRect); }
    // Fills and lines through the renderer, blended in the op's mode.
    void SetDrawColour(const DrawOp& op)
    {
        // Fills and lines carry no clip, so any clip left by a previous quad is cleared first.
        SetRenderClip(Vorn::Rect());
        SDL_SetRenderDrawBlendMode(mRenderer, BlendOf(op.mode));
        SDL_SetRenderDrawColor(mRenderer, static_cast<Uint8>(op.color.red), static_cast<Uint8>(op.color.green),
                               static_cast<Uint8>(op.color.blue), static_cast<Uint8>(op.color.alpha));
    }
    void Modulate(Source& source, const DrawOp& op)
    {
        const SDL_BlendMode blend = BlendOf(op.mode);
        if (blend != source.blend) {
            SDL_SetSurfaceBlendMode(source.surface, blend);
            source.blend = blend;
        }
        // The colour is packed into one word to compare against the cache. Opaque white,
        // 0xFFFFFFFF, equals the initial value, so no SDL call is made for it.
        const std::uint32_t mod = static_cast<std::uint32_t>(op.color.alpha) << 24 |
                                  static_cast<std::uint32_t>(op.color.red) << 16 |
                                  static_cast<std::uint32_t>(op.color.green) << 8 |
                                  static_cast<std::uint32_t>(op.color.blue);
        if (mod != source.mod) {
            SDL_SetSurfaceColorMod(source.surface, static_cast<Uint8>(op.color.red), static_cast<Uint8>(op.color.green),
                                   static_cast<Uint8>(op.color.blue));
            SDL_SetSurfaceAlphaMod(source.surface, static_cast<Uint8>(op.color.alpha));
            source.mod = mod;
        }
    }
    // A textured quad through the renderer, tinted by the vertex colour.
    void Quad(Source& source, const DrawOp& op, const float (&x)[4], const float (&y)[4])
    {
        const auto& r = op.srcRect;
        const float iw = static_cast<float>(source.surface->w);
        const float ih = static_cast<float>(source.surface->h);
        float u0 = static_cast<float>(r.x) / iw, u1 = static_cast<float>(r.x + r.width) / iw;
        const float v0 = static_cast<float>(r.y) / ih, v1 = static_cast<float>(r.y + r.height) / ih;
        if (op.mirror)
            std::swap(u0, u1);
        const SDL_Color c{static_cast<Uint8>(op.color.red), static_cast<Uint8>(op.color.green),
                          static_cast<Uint8>(op.color.blue), static_cast<Uint8>(op.color.alpha)};
        const SDL_Vertex v[4] = {{{x[0], y[0]}, c, {u0, v0}},
                                 {{x[1], y[1]}, c, {u1, v0}},
                                 {{x[2], y[2]}, c, {u0, v1}},
                                 {{x[3], y[3]}, c, {u1, v1}}};
        // Two triangles, 0-1-2 and 1-3-2, share the diagonal from top-right to bottom-left, given
        // the corner order top-left, top-right, bottom-left, bottom-right.
        static const int indices[6] = {0, 1, 2, 1, 3, 2};
        SDL_SetTextureBlendMode(source.texture, BlendOf(op.mode));
        SetRenderClip(op.clip);
        SDL_RenderGeometry(mRenderer, source.texture, v, 4, indices, 6);
        // The quad is only queued, so a later surface blit must flush before drawing over it.
        mQueued = true;
    }
    // The corners are written in the same order as DrawOp's corner arrays, so Quad treats both
    // alike.
    static void RectCorners(const Vorn::Rect& d, float (&x)[4], float (&y)[4])
    {
        const float l = static_cast<float>(d.x), t = static_cast<float>(d.y);
        const float r = static_cast<float>(d.x + d.width), b = static_cast<float>(d.y + d.height);
        x[0] = l, y[0] = t, x[1] = r, y[1] = t, x[2] = l, y[2] = b, x[3] = r, y[3] = b;
    }

    void DrawOne(const DrawOp& op)
    {
        switch (op.kind) {
        case OpKind::Clear:
        case OpKind::Fill: {
            const SDL_Rect r = ToSdl(op.dest);
            // Clears and opaque Normal fills go straight to the surface. The flush first puts
            // earlier queued renderer drawing beneath them. Clears write 0, which is black in
            // RGB888.
            if (op.kind == OpKind::Clear || (op.mode == Vorn::DrawMode::Normal && op.color.alpha == 255)) {
                Flush();
                SDL_SetClipRect(mScreen, nullptr);
                const Uint32 c = op.kind == OpKind::Clear
                                     ? 0
                                     : SDL_MapRGB(mScreen->format, static_cast<Uint8>(op.color.red),
                                                  static_cast<Uint8>(op.color.green), static_cast<Uint8>(op.color.blue));
                SDL_FillRect(mScreen, &r, c);
                return;
            }
            // Translucent or additive fills need blending, so they go through the renderer.
            SetDrawColour(op);
            SDL_RenderFillRect(mRenderer, &r);
            mQueued = true;
            return;
        }
        case OpKind::Line:
            SetDrawColour(op);
            SDL_RenderDrawLineF(mRenderer, op.cornerX[0], op.cornerY[0], op.cornerX[1], op.cornerY[1]);
            mQueued = true;
            return;
        case OpKind::Other:
            ++mSkipped;
            return;
        default:
            break;
        }
        auto it = mSources.find(op.src);
        // Ops whose image gave no surface or texture are counted, not drawn.
        if (it == mSources.end() || it->second.surface == nullptr || it->second.texture == nullptr) {
            ++mSkipped;
            return;
        }
        Source& source = it->second;
        // Mirroring, rotation and matrices have no surface-blit form. Mirrored blits and stretches
        // take their quad corners from dest, and the other kinds use the recorded corners.
        if (op.mirror || op.kind == OpKind::Rotated || op.kind == OpKind::Transformed) {
            float x[4], y[4];
            if (op.kind == OpKind::Blit || op.kind == OpKind::Stretch) {
                RectCorners(op.dest, x, y);
            } else {
                std::copy(op.cornerX, op.cornerX + 4, x);
                std::copy(op.cornerY, op.cornerY + 4, y);
            }
            Quad(source, op, x, y);
            return;
        }
        // Flushing before the blit keeps queued renderer drawing beneath it, in list order.
        Flush();
        Modulate(source, op);
        SDL_Rect from = ToSdl(op.srcRect);
        SDL_Rect to = ToSdl(op.dest);
        if (op.kind == OpKind::Stretch) {
            SetSurfaceClip(op.clip);
            SDL_BlitScaled(source.surface, &from, mScreen, &to);
        } else {
            // Integer blits record an empty clip, so they blit unclipped. BlitFloat uses its
            // recorded clip at its rounded destination.
            SetSurfaceClip(op.kind == OpKind::BlitFloat ? op.clip : Vorn::Rect());
            SDL_BlitSurface(source.surface, &from, mScreen, &to);
        }
    }

    const std::vector<DrawOp>& mOps;
    // The map is keyed by image pointer, so repeated ops on one image share a single surface and
    // texture.
    std::map<Vorn::Image*, Source> mSources;
    SDL_Surface* mScreen = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    // Set by every renderer command and cleared by Flush, so SDL_RenderFlush is called only when
    // something is queued.
    bool mQueued = false;
    int mSkipped = 0;
};

}  // namespace BenchDraw
