/*
 * Turns arbitrary bytes into text that cannot steer a terminal. Escape does the walk for both
 * public functions, taking one UTF-8 sequence or one invalid byte per step, and reports whether it
 * changed anything. QuotedName uses that answer to decide on quotes, while EscapedText ignores it.
 */
#include "app/cli/NameQuoting.h"

#include "app/cli/Utf8.h"

namespace {

// U+0080-U+009F: terminals may take them as control codes (0xC2 0x9B is CSI).
bool IsC1(std::string_view bytes, size_t i, size_t length) {
    return length == 2 && static_cast<unsigned char>(bytes[i]) == 0xC2 &&
           static_cast<unsigned char>(bytes[i + 1]) < 0xA0;
}

bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

const char* NamedEscape(unsigned char byte) {
    switch (byte) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\v':
            return "\\v";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            return nullptr;
    }
}

// Three digits are written even for small values, so a digit that follows in the name cannot be
// read as part of the escape. Byte 0x1B gives 0, 3, 3, hence \033.
void AppendOctal(unsigned char byte, std::string& out) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

void AppendEscapedByte(unsigned char byte, std::string& out) {
    if (const char* named = NamedEscape(byte)) {
        out += named;
    } else {
        AppendOctal(byte, out);
    }
}

// Walks the text a character at a time; escapes what may not reach a terminal, and, when
// quoting, the quote and the backslash too. Says whether anything needed it.
bool Escape(std::string_view text, bool quoting, std::string& out) {
    bool escaped = false;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8SequenceAt(text, i);
        // An invalid byte is escaped alone and the walk resumes at the next one, so valid text
        // after it is kept. A C1 character has both its bytes escaped: U+009B becomes \302\233.
        if (length == 0 || IsC1(text, i, length)) {
            const size_t count = length == 0 ? 1 : length;
            for (size_t k = 0; k < count; ++k) {
                AppendOctal(static_cast<unsigned char>(text[i + k]), out);
            }
            i += count;
            escaped = true;
            continue;
        }
        if (IsControl(byte)) {
            AppendEscapedByte(byte, out);
            // Controls count as escaped even without quoting; in QuotedName this is what brings
            // the surrounding quotes.
            escaped = true;
        } else if (quoting && (byte == '"' || byte == '\\')) {
            out += '\\';
            out += static_cast<char>(byte);
            escaped = true;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return escaped;
}

}  // namespace

std::string QuotedName(std::string_view name) {
    std::string escaped;
    // Backslashes are escaped too, so a name holding a literal \n comes out as "\\n" in quotes and
    // stays distinct from a real newline.
    if (!Escape(name, true, escaped)) {
        return std::string(name);
    }
    return '"' + escaped + '"';
}

std::string EscapedText(std::string_view text) {
    std::string escaped;
    Escape(text, false, escaped);
    return escaped;
}
