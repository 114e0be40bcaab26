/*
 * Defines the end chunk's descriptor; all behaviour comes from TChunk.
 */
#include "png/TChunkIEND.h"

const TChunkClassInfo TChunkIEND::ClassInfo{"TChunkIEND", &TChunk::ClassInfo,
                                            &ConstructChunk<TChunkIEND>};
