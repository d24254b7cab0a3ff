// Drawing a decoded picture subtitle into a planar YUV 4:2:0 picture, as a disc player shows it. Used by
// the transcoder to burn the chosen subtitle in and by the player to show it, so both look the same.
#pragma once

#include <cstdint>

struct AVSubtitle;

// A palette entry as decoders give it (0xAARRGGBB) in studio-range BT.601 YUV with its alpha
// (0xAAYYUUVV).
uint32_t RgbaToYuva(uint32_t rgba);
// Converts the palettes of the subtitle's bitmap rectangles from RGBA to YUVA, in place.
void ConvertSubtitlePalette(AVSubtitle& subtitle);

// Blends the bitmap rectangles of the subtitle, whose palettes are YUVA already, into the picture
// (planes Y, U, V), each clipped to the picture. Other rectangles are left out.
void BlendSubpicture(uint8_t* const planes[3], const int lineSizes[3], int width, int height,
                     const AVSubtitle& subtitle);
