/*
 * Stores settings text as a plain vector of lines and searches it afresh for each name, so the
 * order of lines and those without "=" survive an edit. Loading goes through a memory stream and
 * SetText, saving through Text and the safe file writer; line ends of any kind therefore come back
 * as CR LF.
 */
#include "platform/TStringList.h"

#include <algorithm>

#include "core/Exception.h"
#include "durable/SafeFileWriter.h"
#include "platform/TMemoryStream.h"
#include "platform/TextUtils.h"

namespace {

// The limit itself is allowed: Insert passes Count() so that it can append, Delete passes Count()
// - 1, so an empty list refuses every index.
void CheckIndex(int index, int limit) {
    if (index < 0 || index > limit) {
        throw Exception("List index out of bounds (" + IntToStr(index) + ")");
    }
}

}  // namespace

void TStringList::Insert(int index, const std::string& line) {
    CheckIndex(index, Count());
    lines_.insert(lines_.begin() + index, line);
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count() - 1);
    lines_.erase(lines_.begin() + index);
}

int TStringList::IndexOfName(const std::string& name) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        std::string::size_type equals = line.find('=');
        // The name is taken up to the "=" without trimming, so a line "Key =1" has the name "Key "
        // with its space.
        if (equals != std::string::npos && SameTextAscii(line.substr(0, equals), name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string TStringList::Value(const std::string& name) const {
    int index = IndexOfName(name);
    if (index < 0) {
        return std::string();
    }
    const std::string& line = lines_[static_cast<size_t>(index)];
    // IndexOfName matched this line, so it contains "=". Only the first one splits: "a=b=c" gives
    // "b=c" for the name "a".
    return line.substr(line.find('=') + 1);
}

void TStringList::SetValue(const std::string& name, const std::string& value) {
    int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0) {
            Delete(index);
        }
        return;
    }
    // The whole line is rewritten, so the key takes the caller's spelling even when the file
    // spelled it in another letter case.
    std::string line = name + "=" + value;
    if (index >= 0) {
        lines_[static_cast<size_t>(index)] = std::move(line);
    } else {
        lines_.push_back(std::move(line));
    }
}

void TStringList::SetText(const std::string& text) {
    std::vector<std::string> lines;
    // The text is taken as a C string: whatever follows a NUL byte is not part of it.
    const std::string::size_type end = std::min(text.find('\0'), text.size());
    std::string::size_type start = 0;
    // Each pass takes one line and its terminator. "a\r\n\nb" gives "a", "" and "b"; a terminator
    // at the very end adds no empty line after it.
    while (start < end) {
        std::string::size_type stop = start;
        while (stop < end && text[stop] != '\r' && text[stop] != '\n') {
            ++stop;
        }
        lines.push_back(text.substr(start, stop - start));
        // CR LF has to be consumed as a pair, or the LF would count as a second, empty line.
        if (stop < end && text[stop] == '\r') {
            ++stop;
            if (stop < end && text[stop] == '\n') {
                ++stop;
            }
        } else if (stop < end) {
            ++stop;
        }
        start = stop;
    }
    // The old lines are replaced only once the new list is complete, so a failed allocation while
    // splitting leaves them as they were.
    lines_ = std::move(lines);
}

std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStringList::LoadFromFile(const std::string& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path);
    std::string text;
    if (stream.Size() > 0) {
        text.assign(reinterpret_cast<const char*>(stream.Memory()),
                    static_cast<size_t>(stream.Size()));
    }
    SetText(text);
}

void TStringList::SaveToFile(const std::string& path) const {
    const std::string text = Text();
    if (!ReplaceFileContents(path, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        throw EStreamError("Cannot write file \"" + path + "\"");
    }
}
