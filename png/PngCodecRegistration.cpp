/*
 * Sets up and withdraws the codec's registrations. Starting clears earlier registrations before
 * adding its own, so a repeated start does not add to them.
 */
#include "png/PngCodecRegistration.h"

#include <memory>

#include "platform/TPicture.h"
#include "png/ChunkClassRegistry.h"
#include "png/TPNGObject.h"
#include "png/format/Crc32.h"

namespace {

std::unique_ptr<TGraphic> CreatePngObject() {
    return std::make_unique<TPNGObject>();
}

}  // namespace

void StartPngCodec() {
    ReleaseChunkClassRegistry();
    MarkCrcTableNotBuilt();
    RegisterStandardChunkClasses();
    TPicture::UnregisterGraphicClass("TPNGObject");
    TPicture::RegisterFileFormat("PNG", "Portable Network Graphics", "TPNGObject",
                                 &CreatePngObject);
}

void StopPngCodec() {
    // Withdrawn first, so the class is no longer offered once its chunk classes go.
    TPicture::UnregisterGraphicClass("TPNGObject");
    ReleaseChunkClassRegistry();
}
