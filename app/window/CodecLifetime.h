// The image codecs' start-up and shut-down, held for the whole run of the program: the codecs
// make their registrations before the window opens and withdraw them after it has closed.
#pragma once

class CodecLifetime {
public:
    CodecLifetime();
    ~CodecLifetime();
    CodecLifetime(const CodecLifetime&) = delete;
    CodecLifetime& operator=(const CodecLifetime&) = delete;
};
