// Another deflate implementation for the image data, in place of zlib's stream. The encoder
// then gathers the whole filtered image and hands it over at once, which is what fast
// whole-buffer compressors need; the chunks it writes are cut exactly as with zlib. The codec
// itself knows only this interface: whoever sets one on an image owns it, and may set the same
// engine on images saved on several threads at once: one engine then serves them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TDeflateEngine {
public:
    virtual ~TDeflateEngine() = default;

    // One complete zlib stream (RFC 1950) holding the input, for the codec's level 0-9; false
    // when it cannot be made. Called from whichever thread saves an image, by several at the
    // same time when they share the engine, so an implementation keeps any state it needs per
    // thread.
    virtual bool Compress(const uint8_t* input, size_t size, int level,
                          std::vector<uint8_t>& output) = 0;
};
