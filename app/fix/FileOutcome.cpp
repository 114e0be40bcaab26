/*
 * Maps an outcome to its wording for a person, its key for reports and whether it fails a run,
 * each from the value alone.
 */
#include "app/fix/FileOutcome.h"

const char* OutcomeText(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Fixed:
            return "fixed";
        case FileOutcome::Recompressed:
            return "recompressed";
        case FileOutcome::Clean:
            return "already clean";
        case FileOutcome::LeftAsDesigned:
            return "left as designed";
        case FileOutcome::Damaged:
            return "damaged";
        case FileOutcome::NotWritten:
            return "not written";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new outcome lacks its text.
    return "?";
}

const char* OutcomeKey(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Fixed:
            return "fixed";
        case FileOutcome::Recompressed:
            return "recompressed";
        case FileOutcome::Clean:
            return "clean";
        case FileOutcome::LeftAsDesigned:
            return "left";
        case FileOutcome::Damaged:
            return "damaged";
        case FileOutcome::NotWritten:
            return "not_written";
    }
    return "?";
}

// Any outcome not named here counts as success, so a new kind of failure must be added.
bool IsFailure(FileOutcome outcome) {
    return outcome == FileOutcome::Damaged || outcome == FileOutcome::NotWritten;
}
