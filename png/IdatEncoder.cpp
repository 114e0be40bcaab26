#include "png/TChunkIDAT.h"

// Until the encoder is in place an image is saved without image data.
bool TChunkIDAT::WriteChunk(TStream&) {
    return true;
}
