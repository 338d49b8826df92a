/*
 * Loads PNG pictures as cairo image surfaces and paints them into a draw context. Relative
 * resource names are resolved against a process-wide directory, so setResourceDirectory must run
 * before such bitmaps are built. Decoded surfaces are shared through a mutex-guarded cache keyed
 * by full path; each bitmap holds its own cairo reference and drops it in its destructor.
 */
#include "vstgui/CBitmap.h"

#include "vstgui/CDrawContext.h"

#include <cairo.h>

#include <map>
#include <mutex>

namespace VSTGUI {

namespace {
std::string& resourceDirectory()
{
    static std::string dir;
    return dir;
}

// Decoded pictures by path, kept for the process: every window opened
// after the first shares them instead of decoding the PNGs again. Image
// surfaces are only ever read once decoded.
struct PictureCache
{
    std::mutex lock;
    std::map<std::string, cairo_surface_t*> pictures;
    // Bitmaps still alive hold references of their own.
    ~PictureCache()
    {
        for (auto& entry : pictures)
            cairo_surface_destroy(entry.second);
    }
};

cairo_surface_t* decodedPicture(const std::string& path)
{
    static PictureCache cache;
    std::lock_guard<std::mutex> hold(cache.lock);
    auto& pictures = cache.pictures;
    auto found = pictures.find(path);
    // A hit returns an extra reference, so the cache's own reference outlives every bitmap that
    // uses it.
    if (found != pictures.end())
        return cairo_surface_reference(found->second);
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr; // not kept: the file may appear later
    }
    pictures.emplace(path, s);
    return cairo_surface_reference(s);
}
} // namespace

void setResourceDirectory(const std::string& dir) { resourceDirectory() = dir; }
const std::string& getResourceDirectory() { return resourceDirectory(); }

CBitmap::CBitmap(const CResourceDescription& desc)
{
    if (!desc.name || !*desc.name)
        return;
    std::string path = desc.name;
    const std::string& dir = resourceDirectory();
    // An absolute name is used as given; with no directory set, a relative name stays relative to
    // the working directory.
    if (path[0] != '/' && !dir.empty())
        path = dir + "/" + path;
    surface = decodedPicture(path);
}

CBitmap::CBitmap(cairo_surface_t* s)
{
    if (s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
        surface = cairo_surface_reference(s);
}

CBitmap::~CBitmap()
{
    if (surface)
        cairo_surface_destroy(surface);
}

CCoord CBitmap::getWidth() const { return surface ? cairo_image_surface_get_width(surface) : 0; }
CCoord CBitmap::getHeight() const { return surface ? cairo_image_surface_get_height(surface) : 0; }

void CBitmap::draw(CDrawContext* context, const CRect& destination, const CPoint& offset, float alpha)
{
    // Fails quietly: with no surface, no context or an empty destination, nothing is drawn.
    if (!surface || !context || destination.isEmpty())
        return;
    cairo_t* cr = context->getCairo();
    cairo_save(cr);
    cairo_rectangle(cr, destination.left, destination.top, destination.getWidth(), destination.getHeight());
    cairo_clip(cr);
    // The offset moves the picture against the clip: offset (0,40) with destination top 100 shows
    // picture row 40 at y 100.
    cairo_set_source_surface(cr, surface, destination.left - offset.x, destination.top - offset.y);
    cairo_paint_with_alpha(cr, alpha * context->getGlobalAlpha());
    cairo_restore(cr);
}

} // namespace VSTGUI
