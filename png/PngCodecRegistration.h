// The codec's part of program start and end: the chunk-class registry is filled and TPNGObject
// is offered to the picture registry for ".png" files; at the end both are withdrawn. The
// executable and the tests use the same object, so nothing depends on the order in which
// static objects are initialised. Start and stop run while no other thread uses the codec
// (before worker threads begin, after they end); between them both registries are only read,
// which any number of threads may do at once.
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
