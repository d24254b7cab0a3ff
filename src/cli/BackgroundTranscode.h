// Running one transcode through the conversion component in background mode: a progress bar on a
// terminal, and Ctrl+C (or SIGTERM) stops the job cleanly, leaving a finished output.
#pragma once

#include "JobOptions.h"

#include <functional>
#include <string>
#include <vector>

struct TTranscodePlan {
    struct TInput {
        std::string Name;
        std::vector<TOptionPair> Options; // given before the input
        // Run just before the input is opened (for example to choose a disc title); false with the reason.
        std::function<bool(std::string& error)> BeforeOpen;
    };
    std::vector<TInput> Inputs;
    std::string Output;
    std::vector<TOptionPair> OutputOptions; // given before the output name
    std::vector<TOptionPair> AfterOutput;   // given after it: the stream-adding options and theirs
    bool Join = false;
};

// Exit status: 0 when the job reached its end, 1 when it failed, 130 when a stop was requested.
int RunTranscodeInBackground(const TTranscodePlan& plan);
