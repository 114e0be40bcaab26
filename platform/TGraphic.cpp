/*
 * Passes files through a memory stream, so the file is replaced only after WriteToStream has
 * finished without throwing.
 */
#include "platform/TGraphic.h"

#include "platform/TMemoryStream.h"

void TGraphic::ReadFromFile(const std::string& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path);
    ReadFromStream(stream);
}

void TGraphic::WriteToFile(const std::string& path) {
    TMemoryStream stream;
    WriteToStream(stream);
    stream.SaveToFile(path);
}
