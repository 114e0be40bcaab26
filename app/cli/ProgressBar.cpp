/*
 * Keeps one status line current by returning to its start, writing the new text and erasing what
 * remains of a longer old one. Draw measures the terminal each time, so a resize takes effect at
 * the next call, and Line fits the text to that width and feeds the time estimate as it goes.
 */
#include "app/cli/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "app/cli/NameQuoting.h"

namespace {

constexpr size_t kBarCells = 24;
constexpr size_t kDefaultColumns = 80;

size_t TerminalColumns(std::FILE* out) {
    struct winsize size {};
    // A reported width of 0 also falls back to the default, so Draw can subtract 1 without
    // wrapping around.
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultColumns;
}

// The end of a long path says more than its start; a UTF-8 sequence is not cut in two.
std::string Tail(const std::string& text, size_t room) {
    if (text.size() <= room) {
        return text;
    }
    if (room <= 3) {
        return std::string(room, '.');
    }
    // For 20 bytes and room 10, from is 13: three dots and the last 7 bytes. Skipping continuation
    // bytes can only shorten the result.
    size_t from = text.size() - (room - 3);
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) {
        ++from;
    }
    return "..." + text.substr(from);
}

}  // namespace

std::string FormatDuration(double seconds) {
    // Rounding before the split carries over properly: 59.6 becomes 60 and prints "1:00". Negative
    // input counts as 0.
    const auto total = static_cast<long long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

ProgressBar::ProgressBar(std::FILE* out, size_t total)
    : out_(out), total_(total), start_(std::chrono::steady_clock::now()) {}

std::string ProgressBar::Line(size_t done, const std::string& current, size_t width) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Multiplying first keeps the fraction: 5 of 10 gives 120 / 10 = 12 cells. An empty run shows
    // a full bar, and done must not exceed total_, or the count of dots would wrap around.
    const size_t filled = total_ == 0 ? kBarCells : kBarCells * done / total_;
    std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '.') +
                       "] " + std::to_string(done) + "/" + std::to_string(total_) + "  " +
                       FormatDuration(elapsed);
    timeLeft_.Record(elapsed, done);
    if (const std::optional<double> left = timeLeft_.Estimate(elapsed, done, total_)) {
        line += ", " + FormatDuration(*left) + " left";
    }
    line += "  ";
    if (line.size() < width) {
        line += Tail(QuotedName(current), width - line.size());
    } else {
        line.resize(width);  // the part before the file name is plain ASCII
    }
    return line;
}

void ProgressBar::Draw(size_t done, const std::string& current) {
    // One column is left free: writing the last one makes some terminals wrap.
    const size_t width = TerminalColumns(out_) - 1;
    std::fprintf(out_, "\r%s\x1b[K", Line(done, current, width).c_str());
    std::fflush(out_);
    shown_ = true;
}

void ProgressBar::Clear() {
    // Repeated calls write nothing until the next Draw.
    if (shown_) {
        std::fputs("\r\x1b[K", out_);
        std::fflush(out_);
        shown_ = false;
    }
}
