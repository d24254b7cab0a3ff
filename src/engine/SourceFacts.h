// Giving the streams of a just-opened input what its source knows of them: both the transcoder and
// the player call this once the input's streams are probed, so that both decode alike.
#pragma once

struct AVFormatContext;

// For an input opened through OpenInputFile whose source has facts ("opendvd:"): every DVD subpicture
// stream gets the disc's colours as its decoder's palette (in the stream's extradata), and the subtitle
// stream the user chose is made when probing did not meet it yet (its first subpicture may come late), and
// the video streams get the sample aspect that shows them at the display aspect the source states.
// Returns the index of the chosen subtitle stream, or -1 when the source chose none. Plain files are
// left as they are.
int ApplySourceFacts(AVFormatContext* ctx);
