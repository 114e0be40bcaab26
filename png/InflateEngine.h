// Another inflate implementation for the image data, in place of zlib's stream. The decoder
// then gathers every IDAT chunk's data and hands it over at once, which is what fast
// whole-buffer decompressors need. It is only ever a faster way to the same pixels: whenever the
// engine declines, the data is read again through zlib's stream, whose result and messages
// stand. Whoever sets one on an image owns it.
#pragma once

#include <cstddef>
#include <cstdint>

class TInflateEngine {
public:
    virtual ~TInflateEngine() = default;

    // Decompresses one complete zlib stream (RFC 1950) into exactly outputSize bytes. False
    // when the stream is damaged, fails its check, or holds fewer or more bytes. Called from
    // the thread that loads the image.
    virtual bool Decompress(const uint8_t* input, size_t inputSize, uint8_t* output,
                            size_t outputSize) = 0;
    // The largest image data, in inflated bytes, worth holding twice in memory for the speed;
    // larger images are read through zlib's stream, a row at a time.
    virtual size_t MaxInflatedSize() const = 0;
};
