/*
 * Builds the wording about edge modes for the help text and for usage errors by walking
 * EdgeModeTable anew on each call. A predicate passed to KeywordsOf picks the modes that share a
 * property, and Listed joins their keywords with a separator chosen to suit the sentence. Words
 * therefore follow the table's order, and no state is kept between calls. EdgeModesParagraph alone
 * passes its finished text through WrappedHelp; the other strings come back unwrapped.
 */
#include "app/cli/EdgeModesHelp.h"

#include <algorithm>
#include <vector>

#include "app/fix/EdgeModes.h"
#include "app/fix/FixOptions.h"

namespace {

// The edge modes' paragraph of the footer fills its lines up to 85 columns.
constexpr size_t kFooterWidth = 85;

// "a", "a or b", "a, b or c".
std::string Listed(const std::vector<std::string>& words, const char* last) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            // last replaces the comma before the final word, so two words are joined by it alone
            // and a single word gets no separator.
            text += i + 1 == words.size() ? last : ", ";
        }
        text += words[i];
    }
    return text;
}

template <typename Take>
std::vector<std::string> KeywordsOf(Take take) {
    std::vector<std::string> words;
    for (const EdgeModeEntry& entry : EdgeModeTable()) {
        if (take(entry)) {
            words.emplace_back(entry.Keyword);
        }
    }
    return words;
}

const char* ScalesInWords(SeenScales scales) {
    switch (scales) {
        case SeenScales::FullSize:
            return "full size";
        case SeenScales::MipLevels:
            return "full size and mip levels 1 to 4";
    }
    // Reached only by a value without a case above; its modes would then be listed with nothing
    // after the colon.
    return "";
}

}  // namespace

std::string EdgeModeKeywords() {
    return Listed(KeywordsOf([](const EdgeModeEntry&) { return true; }), " or ");
}

std::string EdgesOptionHelp() {
    // Read from a default-constructed FixOptions, so the "(default)" mark follows that struct's
    // initial value.
    const EdgeMode byDefault = FixOptions{}.Edges;
    std::vector<std::string> words;
    for (const EdgeModeEntry& entry : EdgeModeTable()) {
        words.push_back(std::string(entry.Keyword) + (entry.Mode == byDefault ? " (default)" : ""));
    }
    std::string help = Listed(words, " or ");
    const std::vector<std::string> ignoring =
        KeywordsOf([](const EdgeModeEntry& entry) { return !entry.ReadsFillColor; });
    // With no such mode the clause is dropped whole, since Listed would return an empty subject
    // for the verb.
    if (!ignoring.empty()) {
        help += "; " + Listed(ignoring, " and ") + (ignoring.size() == 1 ? " ignores" : " ignore") +
                " a --fill COLOR";
    }
    return help;
}

std::string EdgeModesParagraph(const std::string& following) {
    std::string text;
    for (const EdgeModeEntry& entry : EdgeModeTable()) {
        text += std::string(text.empty() ? "" : " ") + entry.Help;
    }
    const std::vector<std::string> ignoring =
        KeywordsOf([](const EdgeModeEntry& entry) { return !entry.ReadsFillColor; });
    if (!ignoring.empty()) {
        text += " " + Listed(ignoring, " and ") + (ignoring.size() == 1 ? " has" : " have") +
                " no use for a --fill COLOR, which " +
                (ignoring.size() == 1 ? "it ignores." : "they ignore.");
    }
    // Joined before wrapping, so that the following sentences continue on the paragraph's last
    // line.
    return WrappedHelp(text + " " + following, kFooterWidth);
}

std::string ModesReadingLight() {
    return "--edges " +
           Listed(KeywordsOf([](const EdgeModeEntry& entry) { return entry.ReadsLight; }), " or ");
}

std::string ScalesTheModesServe() {
    // Groups stand in the order their scales first appear in the table, even when the modes
    // sharing them are not neighbours.
    std::vector<SeenScales> groups;
    for (const EdgeModeEntry& entry : EdgeModeTable()) {
        if (std::find(groups.begin(), groups.end(), entry.Serves) == groups.end()) {
            groups.push_back(entry.Serves);
        }
    }
    std::string text;
    for (SeenScales scales : groups) {
        const std::vector<std::string> modes =
            KeywordsOf([&](const EdgeModeEntry& entry) { return entry.Serves == scales; });
        text += (text.empty() ? "" : "; ") + Listed(modes, " and ") + ": " + ScalesInWords(scales);
    }
    return text;
}

std::string WrappedHelp(const std::string& text, size_t width) {
    std::string out;
    size_t lineStart = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word. At width 10, "ring or best" puts "or" at 4+1+2=7 and
        // keeps it, but "best" would reach 7+1+4=12 and starts a new line. The first test stops an
        // overlong word from leaving an empty line ahead of it.
        if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > width) {
            out += '\n';
            lineStart = out.size();
        } else if (out.size() > lineStart) {
            out += ' ';
        }
        out += word;
        start = end + 1;
    }
    return out;
}
