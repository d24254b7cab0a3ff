// Automatic crop: the black bars (letterbox, pillarbox) a title carries, found on pictures sampled across
// the whole title. A title without bars, or one the pictures leave in doubt, gets no crop.
#pragma once

#include <string>

// Bands cut off a picture, in the title's own pixels.
struct TCropMargins {
    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
    bool Any() const { return Top > 0 || Bottom > 0 || Left > 0 || Right > 0; }
    bool operator==(const TCropMargins&) const = default;
};

struct TCropDetection {
    bool Ok = false;      // false: the source could not be read, ErrorText says why
    TCropMargins Margins; // even, the same on both sides of an axis
    int Width = 0;        // the title's stored picture
    int Height = 0;
    int Samples = 0;     // pictures measured
    int Votes = 0;       // of them, those that were neither black, nearly uniform nor mostly dark
    bool Cached = false; // kept from an earlier detection of the same title
    std::string ErrorText;
};

// Detects the bars of the first video stream of a source (any name OpenInputFile opens: a file,
// "opendvd:" + a disc). titleKey tells apart what the name alone does not (the disc's title the DVD
// plug-in is set to); with a key the result is kept for the process's life and given again for the same
// source and key; an empty key detects afresh every time. The codec libraries must be loaded. Decodes
// one picture at each of up to 16 places, never the whole title.
TCropDetection DetectCrop(const std::string& source, const std::string& titleKey);

// Forgets every kept result.
void ForgetCropDetections();
