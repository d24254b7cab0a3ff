// The display side of a playback: the display area, the overlays, the refresh that shows each picture at
// its time and drops late ones, the placement by aspect ratio, subtitles and the waveform.
#pragma once

#include "PlayerDisplay.h"

struct AVRational;
struct TPlayback;

// Gives the display area its size (the player's screen size, else the pictures' size, else 640 x 480).
// Unless forced nothing happens when the area already has that size. -1 when the display refuses it.
int OpenDisplay(TPlayback& pb, bool force);
// Makes the overlay of the picture queue entry the decoder waits for.
void AllocatePicture(TPlayback& pb);
// Shows the pictures that are due; consume: take the shown picture off the queue. Then the position update.
void VideoRefresh(TPlayback& pb, bool consume);
// Draws the waveform (sound without video) or the picture at the read index again.
void ShowPicture(TPlayback& pb);

// Where a picture of the size and sample aspect ratio goes in the area. aspectRatio: the player's property
// (0 from the picture, > 0 forced width / height, < 0 the whole area).
TDisplayRect PicturePlacement(float aspectRatio, AVRational sampleAspectRatio, int pictureWidth,
                              int pictureHeight, int areaWidth, int areaHeight);
