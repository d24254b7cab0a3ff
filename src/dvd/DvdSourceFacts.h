// What the "opendvd:" source tells the engine of the streams it serves: their languages and kinds from
// the title's tables, the subpicture colours and the chapters.
#pragma once

#include "DvdRecords.h"
#include "SourceRegistry.h"

// streams: what the plug-in says it serves, or nullptr when it serves only the audio and subtitle of
// served.
TSourceFacts DvdSourceFacts(const TDvdTitleInfo& title, const TDvdParam& served,
                            const TDvdSourceStreams* streams);
