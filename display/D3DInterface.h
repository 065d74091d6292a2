#pragma once
// The Direct3D renderer: draws images, lines, rectangles, polygons and
// textured triangles onto the display's draw surface through the 3D device
// when the display runs with 3D on (the "3D screen"). Images are drawn as
// textured quads from their texture pieces (TextureData.h).
//
// Where things live: device set-up, scenes, states, error reports and the
// untextured draws in D3DInterface.cpp; textures, their pieces and the
// textured draws in D3DTextures.cpp; polygon clipping in D3DPolygonClip.cpp.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Matrix3x3.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "graphics/TriVertex.h"
#include "display/TextureData.h"
#include "platform/Device3DTypes.h"

namespace Vorn {

class DDInterface;
class MemoryImage;
class Display3DHost;

namespace Plat {
class Device3D;
class Direct3D;
class DrawDevice;
class Surface;
}

// Every failure reported by CheckDXError since the last clear, one after
// another; a draw failure makes the display's next present give up 3D.
extern std::string D3DErrorText;
// The last SetRenderTarget of PreDraw failed (read and reset by the application).
extern bool D3DDeviceLost;
// The filter last set on texture stage 0: false point, true linear.
extern bool LinearFilterState;

class D3DInterface {
public:
    D3DInterface();
    virtual ~D3DInterface();
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;

    // --- Lifecycle and services
    bool Init(DDInterface* display);
    bool InitD3D();
    // Opens the scene when needed; false: draw nothing (minimised, target lost).
    bool PreDraw();
    void Flush();
    void Cleanup();
    // True for a failed result: appended to D3DErrorText and written to the
    // settings as "Test3D\RuntimeError" (each distinct message once).
    bool CheckDXError(const char* label, int32_t result);
    void SetDrawMode(DrawMode mode);
    void SetLinearFilter(bool linear);

    // --- Drawing
    void Blit(MemoryImage* image, float x, float y, const Rect& src, const Color& color, DrawMode mode, bool linear);
    void BlitMirrored(MemoryImage* image, float x, float y, const Rect& src, const Color& color, DrawMode mode);
    void BlitFloat(MemoryImage* image, float x, float y, const Rect& src, const Rect& clip, const Color& color,
                   DrawMode mode);
    void BlitStretched(MemoryImage* image, const Rect& dest, const Rect& src, const Rect& clip, const Color& color,
                       DrawMode mode, bool fast, bool mirror);
    void BlitRotated(MemoryImage* image, float x, float y, const Rect& clip, const Color& color, DrawMode mode,
                     float centreX, float centreY, const Rect& src, double angle);
    void BlitTransformed(MemoryImage* image, const Rect* clip, const Color& color, DrawMode mode, const Rect& src,
                         const Matrix3x3& matrix, bool linear, float x, float y, bool centred);
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode);
    void FillRect(const Rect& rect, const Color& color, DrawMode mode);
    void FillPolygon(const Point* points, int count, const Rect* clip, const Color& color, DrawMode mode, int offsetX,
                     int offsetY);
    void BlitTriangles(const TriVertex (*triangles)[3], int count, const Color& color, DrawMode mode,
                       MemoryImage* texture, float x, float y, bool linear);

    // --- Textures (D3DTextures.cpp)
    bool PrepareImageTexture(MemoryImage* image);
    // Copies the textures back into width x height pixels; false when the
    // image has none current.
    bool ReadTexturesIntoImage(MemoryImage* image, std::uint32_t* pixels);
    void RemoveImageTexture(MemoryImage* image);
    void RefreshTextures(TextureData* data, MemoryImage* image);
    void CreateTextures(MemoryImage* image, TextureData* data);
    void CreatePieces(TextureData* data, MemoryImage* image);
    std::shared_ptr<Plat::Surface> CreateTextureSurface(int width, int height, TextureType type);
    void UploadPiece(Plat::Surface* texture, int x, int y, int width, int height, TextureType type, MemoryImage* image);
    // The piece holding (x, y), and the part of width x height from there
    // that lies in it with its texture coordinates.
    const std::shared_ptr<Plat::Surface>& GetPieceTexture(TextureData* data, int x, int y, int& width, int& height,
                                                          float& u0, float& v0, float& u1, float& v1);
    void BlitPieces(TextureData* data, float x, float y, const Rect& src, const Color& color);
    void BlitPiecesTransformed(const Color& color, TextureData* data, const Matrix3x3& matrix, const Rect& src,
                               const Rect* clip, float x, float y, bool centred);
    void DrawTexturedTriangles(TextureData* data, const TriVertex (*triangles)[3], int count, const Color& color,
                               float x, float y);

    // --- State
    Plat::Device3D* GetDevice() const { return mDevice.get(); }
    bool SceneOpen() const { return mSceneOpen; }
    const Plat::D3DViewport& Viewport() const { return mViewport; }
    std::size_t TexturedImageCount() const { return mTexturedImages.size(); }

private:
    // Opens the scene for an untextured draw: blend factors, no texture.
    bool BeginUntextured(DrawMode mode);
    template <class Part>
    void ForEachPart(TextureData* data, const Rect& src, float x0, float y0, Part&& part);
    Display3DHost& Host() const;

    DDInterface* mDisplay = nullptr;
    std::shared_ptr<Plat::DrawDevice> mDD;
    std::shared_ptr<Plat::Surface> mDrawSurface;
    std::shared_ptr<Plat::Direct3D> mD3D;
    std::shared_ptr<Plat::Device3D> mDevice;
    Plat::D3DViewport mViewport;
    bool mSceneOpen = false;
    std::set<MemoryImage*> mTexturedImages;
    std::string mLastWrittenError;
};

}  // namespace Vorn
