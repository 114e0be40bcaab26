// The codec's part of program start and end: the chunk-class registry is filled and TPNGObject
// is offered to the picture registry for ".png" files; at the end both are withdrawn. The
// executable and the tests use the same object, so nothing depends on the order in which
// static objects are initialised.
#pragma once

void StartPngCodec();
void StopPngCodec();

// Starts the codec for its lifetime.
class TPngCodecRegistration {
public:
    TPngCodecRegistration() { StartPngCodec(); }
    ~TPngCodecRegistration() { StopPngCodec(); }
    TPngCodecRegistration(const TPngCodecRegistration&) = delete;
    TPngCodecRegistration& operator=(const TPngCodecRegistration&) = delete;
};
