// Another inflate implementation for the image data, in place of zlib's stream. The decoder
// then gathers every IDAT chunk's data and hands it over at once, which is what fast
// whole-buffer decompressors need. It is only ever a faster way to the same pixels: whenever the
// engine declines, the data is read again through zlib's stream, whose result and messages
// stand. Whoever sets one on an image owns it, and may set the same engine on images loaded on
// several threads at once: one engine then serves them all.
#pragma once

#include <cstddef>
#include <cstdint>

class TInflateEngine {
public:
    virtual ~TInflateEngine() = default;

    // Decompresses one complete zlib stream (RFC 1950) into exactly outputSize bytes. False
    // when the stream is damaged, fails its check, or holds fewer or more bytes. Called from
    // whichever thread loads an image, by several at the same time when they share the engine,
    // so an implementation keeps any state it needs per thread.
    virtual bool Decompress(const uint8_t* input, size_t inputSize, uint8_t* output,
                            size_t outputSize) = 0;
    // The largest image data, in inflated bytes, worth holding twice in memory for the speed;
    // larger images are read through zlib's stream, a row at a time. Any thread may ask.
    virtual size_t MaxInflatedSize() const = 0;
};
