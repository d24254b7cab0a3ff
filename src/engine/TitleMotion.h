// The motion a title's pictures carry (film in 3:2 telecine, interlaced or progressive video, or a mix),
// decided from what its pictures showed, and the rate each kind converts at.
#pragma once

#include "FFmpegApi.h"

#include <string>
#include <vector>

enum TMotionKind {
    mkUnknown,      // nothing to go by (too few pictures, no motion in them)
    mkProgressive,  // one moment per picture
    mkSoftTelecine, // film pictures whose repeat-field flags make the 3:2 cadence
    mkHardTelecine, // film pictures whose fields were woven into 3:2 interlaced frames
    mkInterlaced,   // a moment per field
    mkMixed         // stretches of different kinds
};

// What the pictures of one stretch of a title showed: the flags of their picture headers and the
// libraries' interlace detection (idet) of their fields.
struct TMotionCounts {
    int Pictures = 0;
    int RepeatFlagged = 0;    // repeat the first field
    int InterlaceFlagged = 0; // coded as two fields of one frame (progressive_frame clear)
    int Combed = 0;           // fields of two moments
    int Progressive = 0;      // fields of one moment
    int RepeatedFields = 0;   // a field equal to the one of the picture before
    int CombedTopFirst = 0;   // of the combed, those whose top field is the earlier moment
    TMotionCounts& operator+=(const TMotionCounts& other);
};

// The kind one stretch shows: film by its repeat flags (about every second picture) or by its repeated
// fields among combed pictures, interlaced video by combed pictures, progressive by clean ones; pictures
// too still to tell are of unknown kind.
TMotionKind ClassifyMotion(const TMotionCounts& counts);
// The kind of a title from its stretches: the one they agree on; mkMixed when they differ (a stretch of
// unknown kind counts for none).
TMotionKind CombineMotion(const std::vector<TMotionKind>& stretches);

struct TMotionDecision {
    TMotionKind Kind = mkUnknown;
    AVRational CodedRate{0, 1}; // frames of the stream, from its sequence header
    bool TopFieldFirst = true;
    TMotionCounts Counts; // over all stretches
    int Stretches = 0;
    // "film, soft telecine" and the like; empty for mkUnknown.
    std::string KindText() const;
    // The counts the decision rests on, for the log.
    std::string Evidence() const;
};

// The rate a kind converts at when the output takes the source's rate: the film's 4/5 of the coded rate
// for telecined film, twice the coded rate for interlaced video at one picture per field, else the coded
// rate.
AVRational MotionRate(TMotionKind kind, AVRational codedRate, bool fieldRate);
// "23.976", "29.97", "25": the rate as a status line shows it.
std::string RateText(AVRational rate);
