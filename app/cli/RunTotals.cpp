/*
 * Folds one file's result into the counts of a run. It takes no lock, so calls on one object must
 * not overlap.
 */
#include "app/cli/RunTotals.h"

void RunTotals::Add(const FileResult& result) {
    ++Files;
    switch (result.Outcome) {
        case FileOutcome::Fixed:
            ++Fixed;
            break;
        case FileOutcome::Recompressed:
            ++Recompressed;
            break;
        case FileOutcome::Clean:
            ++Clean;
            break;
        case FileOutcome::LeftAsDesigned:
            ++Left;
            break;
        case FileOutcome::Damaged:
            ++Damaged;
            break;
        case FileOutcome::NotWritten:
            ++NotWritten;
            break;
    }
    // Counted beside the outcome: a Fixed result with a flush failure raises Files, Fixed and
    // NotDurable.
    if (!result.NotDurable.empty()) {
        ++NotDurable;
    }
    PixelsChanged += result.PixelsChanged;
    BytesBefore += result.BytesBefore;
    BytesAfter += result.BytesAfter;
}
