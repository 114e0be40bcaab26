#include "platform/GdiObjects.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "core/AllocationLimits.h"
#include "core/CheckedSize.h"
#include "platform/GdiDibView.h"
#include "platform/MaskedChannel.h"

namespace {

// Every handle of the process lives in this one table, as on the platform the layer stands in
// for, so a handle made on one thread may be used, handed on or deleted on another. The lock
// guards the table, not the objects in it: an object is used by one thread at a time, the one
// holding its handle (each file of a batch makes its own bitmaps and contexts), and a pointer a
// lookup hands out stays valid until its handle is deleted. The screen's context is the one
// object every thread shares; it is made once under the lock, never gets a bitmap, and its
// colours and mode are only set under the lock and only read through a selected bitmap.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::unique_ptr<GdiObject>> objects;
    uintptr_t next = 0x10000;
    uintptr_t screen = 0;

    // The members below expect the lock to be held.
    uintptr_t Add(std::unique_ptr<GdiObject> object) {
        uintptr_t handle = next;
        next += 16;
        objects.emplace(handle, std::move(object));
        return handle;
    }
    GdiObject* Find(const void* handle) const {
        auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
        return it == objects.end() ? nullptr : it->second.get();
    }
    template <class T>
    T* FindAs(const void* handle) const {
        return dynamic_cast<T*>(Find(handle));
    }
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

std::unique_lock<std::mutex> LockTable() {
    return std::unique_lock<std::mutex>(Table().mutex);
}

template <class T>
T* LookupAs(const void* handle) {
    auto lock = LockTable();
    return Table().FindAs<T>(handle);
}

uintptr_t AddToTable(std::unique_ptr<GdiObject> object) {
    auto lock = LockTable();
    return Table().Add(std::move(object));
}

// Under the lock: the bitmap and the context it is selected into forget each other.
void UnlinkFromContext(const HandleTable& table, GdiBitmap& bitmap) {
    if (GdiDC* dc = table.FindAs<GdiDC>(bitmap.selectedInto)) {
        dc->selected = nullptr;
    }
    bitmap.selectedInto = nullptr;
}

}  // namespace

bool DibRowStride(uint32_t width, uint32_t bitsPerPixel, size_t& stride) {
    uint64_t bits = static_cast<uint64_t>(width) * bitsPerPixel;
    uint64_t bytes = ((bits + 31) / 32) * 4;
    if (bytes > std::numeric_limits<size_t>::max()) {
        return false;
    }
    stride = static_cast<size_t>(bytes);
    return true;
}

std::unique_ptr<GdiBitmap> MakeGdiBitmap(int32_t width, int32_t height, uint16_t bitCount,
                                         bool topDown, BitmapMemory memory) {
    if (width <= 0 || height <= 0 || !IsDibBitCount(bitCount)) {
        return nullptr;
    }
    auto bitmap = std::make_unique<GdiBitmap>();
    if (!DibRowStride(static_cast<uint32_t>(width), bitCount, bitmap->stride)) {
        return nullptr;
    }
    uint64_t total = 0;
    if (!CheckedMul(bitmap->stride, static_cast<uint64_t>(height), total) ||
        !AllocationFits(total)) {
        return nullptr;
    }
    bitmap->bits = AllocatePixelMemory(static_cast<size_t>(total), memory);
    if (!bitmap->bits) {
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitCount = bitCount;
    bitmap->topDown = topDown;
    bitmap->colorCount = bitCount <= 8 ? (1u << bitCount) : 0;
    if (bitCount == 1) {
        // A new monochrome bitmap has black and white, like the platform's.
        bitmap->colors[1] = RGBQUAD{255, 255, 255, 0};
    }
    return bitmap;
}

HBITMAP RegisterBitmap(std::unique_ptr<GdiBitmap> bitmap) {
    if (!bitmap) {
        return nullptr;
    }
    return reinterpret_cast<HBITMAP>(AddToTable(std::move(bitmap)));
}

GdiBitmap* LookupBitmap(HGDIOBJ handle) {
    return LookupAs<GdiBitmap>(handle);
}

std::unique_ptr<GdiBitmap> TakeBitmap(HBITMAP handle) {
    auto lock = LockTable();
    HandleTable& table = Table();
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end() || !dynamic_cast<GdiBitmap*>(it->second.get())) {
        return nullptr;
    }
    std::unique_ptr<GdiBitmap> bitmap(static_cast<GdiBitmap*>(it->second.release()));
    table.objects.erase(it);
    UnlinkFromContext(table, *bitmap);
    return bitmap;
}

GdiDC* LookupDC(HDC handle) {
    return LookupAs<GdiDC>(handle);
}

bool IsUsableContext(HDC handle) {
    return handle == nullptr || LookupDC(handle) != nullptr;
}

void DeselectBitmap(HDC handle) {
    auto lock = LockTable();
    const HandleTable& table = Table();
    GdiDC* dc = table.FindAs<GdiDC>(handle);
    if (!dc || dc->isScreen) {
        return;  // the screen never holds a bitmap, and other threads read it
    }
    if (GdiBitmap* bitmap = table.FindAs<GdiBitmap>(dc->selected)) {
        bitmap->selectedInto = nullptr;
    }
    dc->selected = nullptr;
}

GdiPalette* LookupPalette(HGDIOBJ handle) {
    return LookupAs<GdiPalette>(handle);
}

HPALETTE RegisterPalette(std::unique_ptr<GdiPalette> palette) {
    if (!palette) {
        return nullptr;
    }
    return reinterpret_cast<HPALETTE>(AddToTable(std::move(palette)));
}

size_t LiveGdiObjectCount() {
    auto lock = LockTable();
    // The screen's context lives for the whole process and is not counted.
    return Table().objects.size() - (Table().screen ? 1 : 0);
}

HDC GetDC(HWND) {
    auto lock = LockTable();
    HandleTable& table = Table();
    if (!table.screen) {
        auto screen = std::make_unique<GdiDC>();
        screen->isScreen = true;
        table.screen = table.Add(std::move(screen));
    }
    return reinterpret_cast<HDC>(table.screen);
}

int ReleaseDC(HWND, HDC dc) {
    return LookupDC(dc) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC dc) {
    if (!IsUsableContext(dc)) {
        return nullptr;
    }
    return reinterpret_cast<HDC>(AddToTable(std::make_unique<GdiDC>()));
}

bool DeleteDC(HDC handle) {
    std::unique_ptr<GdiObject> gone;  // freed once the lock is given back
    auto lock = LockTable();
    HandleTable& table = Table();
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    auto* dc = it == table.objects.end() ? nullptr : dynamic_cast<GdiDC*>(it->second.get());
    if (!dc || dc->isScreen) {
        return false;
    }
    if (GdiBitmap* bitmap = table.FindAs<GdiBitmap>(dc->selected)) {
        bitmap->selectedInto = nullptr;
    }
    gone = std::move(it->second);
    table.objects.erase(it);
    return true;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    auto lock = LockTable();
    const HandleTable& table = Table();
    GdiDC* dc = table.FindAs<GdiDC>(handle);
    GdiBitmap* bitmap = table.FindAs<GdiBitmap>(object);
    if (!dc || !bitmap || dc->isScreen) {
        return nullptr;
    }
    HBITMAP previous = dc->selected;
    if (GdiBitmap* old = table.FindAs<GdiBitmap>(previous)) {
        old->selectedInto = nullptr;
    }
    if (GdiDC* other = table.FindAs<GdiDC>(bitmap->selectedInto); other && other != dc) {
        other->selected = nullptr;  // a bitmap lives in one context at a time
    }
    dc->selected = static_cast<HBITMAP>(object);
    bitmap->selectedInto = handle;
    // Windows hands back the context's stock bitmap; a context that had none gives the new
    // one back so that a restoring SelectObject stays harmless.
    return previous ? static_cast<HGDIOBJ>(previous) : object;
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
    auto lock = LockTable();
    GdiDC* dc = Table().FindAs<GdiDC>(handle);
    if (!dc) {
        return 0xFFFFFFFF;
    }
    COLORREF old = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return old;
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
    auto lock = LockTable();
    GdiDC* dc = Table().FindAs<GdiDC>(handle);
    if (!dc) {
        return 0xFFFFFFFF;
    }
    COLORREF old = dc->textColor;
    dc->textColor = color & 0xFFFFFF;
    return old;
}

int SetStretchBltMode(HDC handle, int mode) {
    auto lock = LockTable();
    GdiDC* dc = Table().FindAs<GdiDC>(handle);
    if (!dc || mode < BLACKONWHITE || mode > 4) {
        return 0;
    }
    int old = dc->stretchMode;
    dc->stretchMode = mode;
    return old;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, uint32_t usage, void** bits, HANDLE,
                         uint32_t) {
    if (bits) {
        *bits = nullptr;
    }
    DibView layout;
    if (!IsUsableContext(dc) || !info || usage != DIB_RGB_COLORS ||
        !ViewOfDescription(*info, nullptr, layout)) {
        return nullptr;
    }
    auto bitmap = MakeGdiBitmap(layout.width, layout.height, layout.bitCount, layout.topDown);
    if (!bitmap) {
        return nullptr;
    }
    bitmap->isSection = true;
    bitmap->compression = info->bmiHeader.biCompression;
    if (bitmap->compression == BI_BITFIELDS) {
        bitmap->masks = layout.masks;
    }
    if (layout.IsIndexed()) {
        bitmap->colorCount = layout.colorCount;
        std::memcpy(bitmap->colors.data(), layout.colors, sizeof(RGBQUAD) * layout.colorCount);
    }
    void* memory = bitmap->bits.get();
    HBITMAP handle = RegisterBitmap(std::move(bitmap));
    if (bits) {
        *bits = memory;
    }
    return handle;
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
    GdiBitmap* bitmap = LookupBitmap(object);
    if (!bitmap || !out || size < static_cast<int>(sizeof(BITMAP))) {
        return 0;
    }
    BITMAP record{};
    record.bmType = 0;
    record.bmWidth = bitmap->width;
    record.bmHeight = bitmap->topDown ? -bitmap->height : bitmap->height;
    record.bmWidthBytes = static_cast<int32_t>(bitmap->stride);
    record.bmPlanes = 1;
    record.bmBitsPixel = bitmap->bitCount;
    record.bmBits = bitmap->isSection ? bitmap->bits.get() : nullptr;
    std::memcpy(out, &record, sizeof(record));
    return static_cast<int>(sizeof(record));
}

bool DeleteObject(HGDIOBJ object) {
    std::unique_ptr<GdiObject> gone;  // freed once the lock is given back
    auto lock = LockTable();
    HandleTable& table = Table();
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(object));
    if (it == table.objects.end() || dynamic_cast<GdiDC*>(it->second.get())) {
        return false;
    }
    if (auto* bitmap = dynamic_cast<GdiBitmap*>(it->second.get())) {
        UnlinkFromContext(table, *bitmap);
    }
    gone = std::move(it->second);
    table.objects.erase(it);
    return true;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0 ||
        palette->palNumEntries > 256) {
        return nullptr;
    }
    auto object = std::make_unique<GdiPalette>();
    object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return RegisterPalette(std::move(object));
}

uint32_t GetNearestPaletteIndex(HPALETTE handle, COLORREF color) {
    GdiPalette* palette = LookupPalette(handle);
    if (!palette) {
        return 0xFFFFFFFF;
    }
    int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    uint32_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < palette->entries.size(); ++i) {
        const PALETTEENTRY& e = palette->entries[i];
        int dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint32_t>(i);
        }
    }
    return best;
}

COLORREF ColorToRGB(TColor color) {
    if (color >= 0) {
        return static_cast<COLORREF>(color);
    }
    // The classic desktop scheme's system colours, by index.
    static const COLORREF kSystemColors[] = {
        RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
        RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
        RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
        RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
        RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
        RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};
    uint32_t index = static_cast<uint32_t>(color) & 0xFF;
    if (index < sizeof(kSystemColors) / sizeof(kSystemColors[0])) {
        return kSystemColors[index];
    }
    return 0;
}
