/*
 * Judges the motion of a title's pictures from counts gathered per stretch. ClassifyMotion turns
 * one stretch's counts into a kind by share thresholds, and CombineMotion merges the stretch kinds
 * into the title's kind. Counts of several stretches add up through +=. MotionRate converts the
 * chosen kind and coded rate into an output rate, and KindText, Evidence and RateText turn the
 * decision into text for the log and status line.
 */
#include "TitleMotion.h"

#include "FFmpegUtils.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int MinPictures = 10;
// 3:2 soft telecine flags two of every four film pictures; a field repeats in two of every five
// hard-telecined frames.
constexpr double SoftRepeatLow = 0.3;
constexpr double SoftRepeatHigh = 0.6;
constexpr double HardRepeatLow = 0.2;
constexpr double HardRepeatHigh = 0.6;
// Shares of combed pictures among those idet could tell.
constexpr double CombedFew = 0.15;
constexpr double CombedMost = 0.5;

// An empty whole gives 0 instead of dividing by zero.
double share(int part, int whole) {
    return whole > 0 ? static_cast<double>(part) / whole : 0.0;
}

} // namespace

TMotionCounts& TMotionCounts::operator+=(const TMotionCounts& o) {
    Pictures += o.Pictures;
    RepeatFlagged += o.RepeatFlagged;
    InterlaceFlagged += o.InterlaceFlagged;
    Combed += o.Combed;
    CombedTopFirst += o.CombedTopFirst;
    Progressive += o.Progressive;
    RepeatedFields += o.RepeatedFields;
    return *this;
}

TMotionKind ClassifyMotion(const TMotionCounts& c) {
    if (c.Pictures < MinPictures) return mkUnknown;
    const double repeatFlags = share(c.RepeatFlagged, c.Pictures);
    // Soft telecine is decided from the flags alone, before the interlace detection counts are
    // looked at. For example, 40 flagged out of 100 pictures gives 0.4, which is soft telecine.
    if (repeatFlags >= SoftRepeatLow && repeatFlags <= SoftRepeatHigh) return mkSoftTelecine;
    const int told = c.Combed + c.Progressive;
    // If detection could tell fewer than a quarter of the pictures, the stretch is unknown. For
    // example, 20 told out of 100 is below 25.
    if (told < c.Pictures / 4) return mkUnknown;
    const double combed = share(c.Combed, told);
    const double repeated = share(c.RepeatedFields, c.Pictures);
    // With 80 told and 20 combed, the combed share is 0.25. If 30 of 100 pictures also have a
    // repeated field (0.3), the stretch is hard telecine. With 50 of 80 combed (0.625) and no
    // repeats, it is interlaced. A combed share between 0.15 and 0.5 without repeats falls through
    // to mixed.
    if (combed > CombedFew && repeated >= HardRepeatLow && repeated <= HardRepeatHigh) return mkHardTelecine;
    if (combed >= CombedMost) return mkInterlaced;
    if (combed <= CombedFew) return mkProgressive;
    return mkMixed;
}

TMotionKind CombineMotion(const std::vector<TMotionKind>& stretches) {
    TMotionKind kind = mkUnknown;
    for (TMotionKind k : stretches) {
        // Unknown stretches are ignored, and the first known kind sets the result. Any later kind
        // that differs returns mixed at once. An empty list, or one with only unknown stretches,
        // gives unknown.
        if (k == mkUnknown) continue;
        if (kind == mkUnknown)
            kind = k;
        else if (k != kind)
            return mkMixed;
    }
    return kind;
}

std::string TMotionDecision::KindText() const {
    switch (Kind) {
    case mkProgressive:
        return "progressive video";
    case mkSoftTelecine:
        return "film, soft telecine";
    case mkHardTelecine:
        return "film, hard telecine";
    case mkInterlaced:
        return "interlaced video";
    case mkMixed:
        return "film and video mixed";
    default:
        return {};
    }
}

std::string TMotionDecision::Evidence() const {
    const TMotionCounts& c = Counts;
    return FormatText("%d pictures in %d %s: %d repeat a field by their flags, %d are coded as "
                      "fields; interlace detection: %d combed, %d clean, %d with a repeated field",
                      c.Pictures, Stretches, Stretches == 1 ? "stretch" : "stretches", c.RepeatFlagged,
                      c.InterlaceFlagged, c.Combed, c.Progressive, c.RepeatedFields);
}

AVRational MotionRate(TMotionKind kind, AVRational codedRate, bool fieldRate) {
    // A rate with a non-positive part is returned as it is.
    if (codedRate.num <= 0 || codedRate.den <= 0) return codedRate;
    int64_t num = codedRate.num;
    int64_t den = codedRate.den;
    if (kind == mkSoftTelecine || kind == mkHardTelecine) {
        // Telecined film runs at 4/5 of the coded rate, reduced by the gcd. For example,
        // 30000/1001 becomes 120000/5005, which reduces to 24000/1001.
        num *= 4;
        den *= 5;
    } else if (kind == mkInterlaced && fieldRate) {
        // For interlaced video at one picture per field, the numerator doubles: 25/1 becomes 50/1.
        num *= 2;
    }
    const int64_t divisor = std::gcd(num, den);
    return AVRational{static_cast<int>(num / divisor), static_cast<int>(den / divisor)};
}

std::string RateText(AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0) return "?";
    const double value = av_q2d(rate);
    // The value is rounded to three decimals, then trailing zeros and a bare point are stripped.
    // 29.97003 becomes "29.970" and then "29.97"; 25 becomes "25.000" and then "25".
    const double rounded = std::round(value * 1000) / 1000;
    std::string text = FormatText("%.3f", rounded);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}
