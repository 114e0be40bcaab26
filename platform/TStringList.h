// An ordered list of text lines with Name=Value access, as the settings file uses it. Lines are
// byte strings; names compare without regard to ASCII letter case.
#pragma once

#include <string>
#include <vector>

class TStringList {
public:
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int index) const { return lines_.at(static_cast<size_t>(index)); }
    void Add(const std::string& line) { lines_.push_back(line); }
    void Insert(int index, const std::string& line);
    void Delete(int index);
    void Clear() { lines_.clear(); }

    // Index of the first line whose part before its first "=" equals name (ASCII case folded);
    // -1 when none. Lines without "=" never match.
    int IndexOfName(const std::string& name) const;
    // Everything after the first "=" of the first matching line; empty when none.
    std::string Value(const std::string& name) const;
    // With a non-empty value: replaces the first matching line by name=value, or appends it.
    // With an empty value: deletes the first matching line, if any.
    void SetValue(const std::string& name, const std::string& value);

    // Splits bytes into lines at CR LF, lone CR or lone LF; a NUL byte ends the text.
    void SetText(const std::string& text);
    // Every line followed by CR LF.
    std::string Text() const;

    // Throws EStreamError when the file cannot be read; the list is then unchanged.
    void LoadFromFile(const std::string& path);
    // Writes Text() through the safe writer; throws EStreamError on failure.
    void SaveToFile(const std::string& path) const;

private:
    std::vector<std::string> lines_;
};
